// SPDX-License-Identifier: Apache-2.0
// The nodes of a YAML document written one after another into one string,
// each followed by its descendants. A tree of a million nodes then costs no
// allocation per node, and a reader steps over a node it does not want
// without touching what lies inside it.
#ifndef KIT_ENVWRIGHT_YAML_YAML_NODE_STORE_H_
#define KIT_ENVWRIGHT_YAML_YAML_NODE_STORE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "envwright/yaml/yaml_node.h"

namespace envwright {

class YamlNodeStore {
 public:
  class Children;

  // What an alias to an anchored collection repeats once expanded.
  struct Totals {
    std::uint64_t nodes = 0;
    std::uint64_t bytes = 0;
  };

  // One record as read back from the store.
  struct Record {
    YamlNode node;
    // Kept only for its anchor: its parent's children pass over it.
    bool detached = false;
    bool anchored = false;
    std::string_view anchor;
    // Aliases only: the node the alias refers to.
    YamlNodeId target = 0;
    // Collections only: where the first child stands, or `end` when there
    // is none.
    std::size_t first = 0;
    // Where the node with its descendants ends.
    std::size_t end = 0;
    // Anchored collections only: what CloseCollection recorded, or all 0
    // while the collection is still open.
    Totals totals;
  };

  // Sets aside room for `bytes` of records, so that the store is seldom
  // copied as it grows; pages that are never written cost nothing.
  void Reserve(std::size_t bytes);

  // Each Add and OpenCollection writes one record at the end of the store
  // and returns its id. A record that is not `held` is detached: it stays
  // only so that an alias can find it by its anchor, and its parent's
  // children do not list it. An empty `anchor` means none.
  YamlNodeId AddScalar(std::size_t line, std::string_view text, YamlTag tag, bool plain, bool held,
                       std::string_view anchor);
  // An alias to `target`, an earlier anchored record; aliases carry no
  // anchor and are always held.
  YamlNodeId AddAlias(std::size_t line, YamlNodeId target);
  // A sequence or mapping whose children are the records written until
  // CloseCollection(id).
  YamlNodeId OpenCollection(YamlNode::Kind kind, std::size_t line, bool held, std::string_view anchor);
  // Ends the collection `id`, the innermost one still open, after the
  // records written since it was opened. An anchored one keeps `totals`.
  void CloseCollection(YamlNodeId id, Totals totals);

  // `id` must be the id of a record, as Add, OpenCollection or the
  // children of another record gave it.
  Record Read(YamlNodeId id) const;
  // Where the record at `id`, descendants included, ends.
  std::size_t End(YamlNodeId id) const;
  // The children of a collection that its records hold; empty for scalars
  // and aliases. A mapping holds key, value, key, value, ...
  Children children(YamlNodeId id) const;

  // The bytes the records take; the next record's id.
  std::size_t size() const { return store_.size(); }

 private:
  // The first record at or after `pos` and before `end` that is not
  // detached, or `end`.
  std::size_t SkipDetached(std::size_t pos, std::size_t end) const;
  YamlNodeId StartRecord(YamlNode::Kind kind, std::size_t line, bool held, std::string_view anchor, YamlTag tag,
                         bool plain);

  std::string store_;
};

// The children of one collection, in document order.
class YamlNodeStore::Children {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = YamlNodeId;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    YamlNodeId operator*() const { return pos_; }
    Iterator& operator++();
    Iterator operator++(int);
    bool operator==(const Iterator& other) const { return pos_ == other.pos_; }

   private:
    friend class Children;
    Iterator(const YamlNodeStore* store, std::size_t pos, std::size_t end) : store_(store), pos_(pos), end_(end) {}

    const YamlNodeStore* store_ = nullptr;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
  };

  Iterator begin() const;
  Iterator end() const { return Iterator(store_, end_, end_); }

 private:
  friend class YamlNodeStore;
  Children(const YamlNodeStore* store, std::size_t first, std::size_t end) : store_(store), first_(first), end_(end) {}

  const YamlNodeStore* store_;
  std::size_t first_;
  std::size_t end_;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_YAML_NODE_STORE_H_
