// SPDX-License-Identifier: Apache-2.0
// The anchors of a YAML document being read, by name. Names come from the
// document, so whoever writes it chooses them: the table hashes them under
// a key the writer cannot know, so that no choice of names makes its
// look-ups slower than those of ordinary names.
#ifndef KIT_ENVWRIGHT_YAML_ANCHOR_TABLE_H_
#define KIT_ENVWRIGHT_YAML_ANCHOR_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/status.h"

namespace envwright {

// 128 bits that select one hash function of the family.
using HashKey = std::array<std::uint64_t, 2>;

// SipHash-2-4 of `bytes` under `key`, whose first word is bytes 0-7 of the
// key as written in the published test vectors, read little-endian.
std::uint64_t SipHash24(const HashKey& key, std::string_view bytes);

// A key drawn from the kernel's random source, fresh for each call.
kit::Result<HashKey> RandomHashKey();

// Maps names to node places. The names themselves are not copied: the
// table asks `name_of` for the name of a place when two hashes agree.
class AnchorTable {
 public:
  using NameOf = std::function<std::string_view(std::size_t place)>;

  AnchorTable(const HashKey& key, NameOf name_of) : key_(key), name_of_(std::move(name_of)) {}

  // Makes room for `more` names beyond those held, at once rather than by
  // doubling step by step.
  void Reserve(std::size_t more);
  // Maps `name` to `place`, replacing the place it had.
  void Insert(std::string_view name, std::size_t place);
  std::optional<std::size_t> Find(std::string_view name) const;

  std::size_t size() const { return count_; }
  // The slots Insert and Find have looked at so far; for tests, which hold
  // it near a few per name whatever the names.
  std::uint64_t probes() const { return probes_; }

 private:
  std::uint32_t HashOf(std::string_view name) const;
  // The slot that holds `name`, or the free slot where it belongs.
  std::size_t SlotOf(std::string_view name, std::uint32_t hash) const;
  void Grow(std::size_t capacity);

  HashKey key_;
  NameOf name_of_;
  // Open addressing with linear probing; beside each place 32 bits of its
  // name's hash, never 0, which marks a free slot.
  std::vector<std::size_t> places_;
  std::vector<std::uint32_t> hashes_;
  std::size_t count_ = 0;
  mutable std::uint64_t probes_ = 0;
};

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_YAML_ANCHOR_TABLE_H_
