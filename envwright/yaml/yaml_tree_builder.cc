// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_tree_builder.h"

#include <string>
#include <utility>

#include "envwright/yaml/yaml_error.h"

namespace envwright {

namespace {

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool IsCollection(YamlNode::Kind kind) { return kind == YamlNode::Kind::kSequence || kind == YamlNode::Kind::kMapping; }

}  // namespace

YamlTreeBuilder::YamlTreeBuilder(YamlSchema schema, std::size_t input_size, std::uint64_t node_budget,
                                 std::uint64_t byte_budget)
    : schema_(schema), node_budget_(node_budget), byte_budget_(byte_budget) {
  tree_.store_.Reserve(2 * input_size);
}

kit::Status YamlTreeBuilder::Add(const YamlEvent& e) {
  switch (e.kind) {
    case YamlEvent::Kind::kScalar: Scalar(e); return {};
    case YamlEvent::Kind::kAlias: return Alias(e);
    case YamlEvent::Kind::kSequenceStart: return Open(YamlNode::Kind::kSequence, e);
    case YamlEvent::Kind::kMappingStart: return Open(YamlNode::Kind::kMapping, e);
    case YamlEvent::Kind::kCollectionEnd: Close(); return {};
    case YamlEvent::Kind::kEnd: break;
  }
  return {};
}

kit::Result<YamlTree> YamlTreeBuilder::Build(YamlEventReader& events) && {
  for (;;) {
    kit::Result<YamlEvent> event = events.Next();
    if (!event) return kit::Fail(std::move(event.error()));
    if (event->kind == YamlEvent::Kind::kEnd) return std::move(tree_);
    kit::Status added = Add(*event);
    if (!added) return kit::Fail(std::move(added.error()));
  }
}

void YamlTreeBuilder::Scalar(const YamlEvent& e) {
  Role place = PlaceRole();
  Role value = place.kind == Role::kKey ? RoleAfterKey(place.section, e.text, e.tag, e.plain) : Role{};
  bool reachable = place.kind == Role::kKey ? value.kind != Role::kUnread : place.kind != Role::kUnread;
  if (reachable || !e.anchor.empty()) {
    Stored(tree_.store_.AddScalar(e.line, e.text, e.tag, e.plain, reachable, e.anchor), reachable, !e.anchor.empty());
  }
  Finished(YamlNodeStore::Totals{1, SaturatingAdd(e.text.size(), kYamlAliasNodeBytes)}, value);
}

kit::Status YamlTreeBuilder::Alias(const YamlEvent& e) {
  kit::Result<std::optional<YamlNodeId>> found = FindAnchor(e.text);
  if (!found) return kit::Fail(std::move(found.error()));
  std::optional<YamlNodeId> target = *found;
  if (!target) {
    return kit::Fail(
        YamlDocumentError(e.line, "alias *" + std::string(e.text) + " refers to an anchor that is not defined"));
  }
  YamlNodeStore::Record r = tree_.store_.Read(*target);
  YamlNodeStore::Totals repeated = TotalsOf(r);
  if (repeated.nodes == 0) {
    return kit::Fail(
        YamlDocumentError(e.line, "alias *" + std::string(e.text) + " refers to the anchored node that contains it"));
  }
  alias_nodes_ = SaturatingAdd(alias_nodes_, repeated.nodes);
  if (alias_nodes_ > node_budget_) {
    return kit::Fail(YamlDocumentError(
        e.line, "aliases expand the document by more than " + std::to_string(node_budget_) + " nodes"));
  }
  alias_bytes_ = SaturatingAdd(alias_bytes_, repeated.bytes);
  if (alias_bytes_ > byte_budget_) {
    return kit::Fail(YamlDocumentError(
        e.line, "aliases expand the document by more than " + std::to_string(byte_budget_) + " bytes"));
  }
  Role place = PlaceRole();
  Role value;
  bool reachable = place.kind != Role::kUnread;
  if (place.kind == Role::kKey) {
    // An alias as a key names the field its scalar names.
    if (r.node.kind == YamlNode::Kind::kScalar) {
      value = RoleAfterKey(place.section, r.node.text, r.node.tag, r.node.plain);
    }
    reachable = value.kind != Role::kUnread;
  }
  if (reachable) Stored(tree_.store_.AddAlias(e.line, *target), true, false);
  Finished(repeated, value);
  return {};
}

kit::Status YamlTreeBuilder::Open(YamlNode::Kind kind, const YamlEvent& e) {
  if (open_.size() == kMaxDepth) {
    return kit::Fail(
        YamlDocumentError(e.line, "collections nested deeper than " + std::to_string(kMaxDepth) + " levels"));
  }
  // A collection as a key names no field.
  Role place = PlaceRole();
  bool reachable = place.kind != Role::kUnread && place.kind != Role::kKey;
  OpenCollection top;
  top.mapping = kind == YamlNode::Kind::kMapping;
  if (reachable || !e.anchor.empty()) {
    top.stored = true;
    top.id = tree_.store_.OpenCollection(kind, e.line, reachable, e.anchor);
    Stored(top.id, reachable, !e.anchor.empty());
    // Whatever an alias may put elsewhere later is read there as anything.
    Role role = e.anchor.empty() ? place : Role{Role::kAny};
    top.next = top.mapping ? KeyRole(role) : EntryRole(role);
    top.keys = top.next;
  }
  open_.push_back(top);
  return {};
}

void YamlTreeBuilder::Close() {
  OpenCollection top = open_.back();
  open_.pop_back();
  if (top.stored) tree_.store_.CloseCollection(top.id, top.totals);
  Finished(top.totals, Role{});
}

YamlTreeBuilder::Role YamlTreeBuilder::PlaceRole() const {
  if (open_.empty()) return Role{Role::kSection, 0};
  return open_.back().next;
}

// The role of a mapping's keys when the mapping stands in `role`.
YamlTreeBuilder::Role YamlTreeBuilder::KeyRole(Role role) {
  switch (role.kind) {
    case Role::kAny: return Role{Role::kKey, kAnySection};
    case Role::kSection:
    case Role::kMerge:
    case Role::kMergeEntry: return Role{Role::kKey, role.section};
    default: return Role{};
  }
}

// The role of a sequence's entries when the sequence stands in `role`.
YamlTreeBuilder::Role YamlTreeBuilder::EntryRole(Role role) {
  switch (role.kind) {
    case Role::kAny: return role;
    case Role::kMerge: return Role{Role::kMergeEntry, role.section};
    case Role::kTextList: return Role{Role::kText};
    default: return Role{};
  }
}

// The role of the value behind a key of a mapping read as `section`; a key
// that names nothing leaves its value unread.
YamlTreeBuilder::Role YamlTreeBuilder::RoleAfterKey(std::size_t section, std::string_view key, YamlTag tag,
                                                    bool plain) const {
  bool merge = IsYamlMergeKey(tag, plain, key);
  if (section == kAnySection) {
    if (merge) return Role{Role::kAny};
    for (const YamlSection& fields : schema_) {
      for (const YamlField& field : fields) {
        if (field.key == key) return Role{Role::kAny};
      }
    }
    return Role{};
  }
  if (section >= schema_.size()) return Role{};
  if (merge) return Role{Role::kMerge, section};
  for (const YamlField& field : schema_[section]) {
    if (field.key != key) continue;
    switch (field.kind) {
      case ConfigKind::kText: return Role{Role::kText};
      case ConfigKind::kTextList: return Role{Role::kTextList};
      case ConfigKind::kSection: return Role{Role::kSection, field.section};
    }
  }
  return Role{};
}

// Notes a record just written: a held one at the top is the root, and an
// anchored one is listed for aliases at the next alias. The anchor names
// the node from its start on, so that an alias inside the node's own value
// is caught as a loop; a later anchor of the same name replaces it.
void YamlTreeBuilder::Stored(YamlNodeId id, bool held, bool anchored) {
  if (open_.empty() && held) tree_.root_ = id;
  if (anchored) ++unlisted_anchors_;
}

// Counts a finished node into its parent, and moves a mapping on from key
// to value or from value to the next key; `value` is the role a key gives
// its value.
void YamlTreeBuilder::Finished(YamlNodeStore::Totals totals, Role value) {
  if (open_.empty()) return;
  OpenCollection& parent = open_.back();
  parent.totals.nodes = SaturatingAdd(parent.totals.nodes, totals.nodes);
  parent.totals.bytes = SaturatingAdd(parent.totals.bytes, totals.bytes);
  if (parent.next.kind == Role::kKey) {
    parent.next = value;
  } else if (parent.keys.kind == Role::kKey) {
    parent.next = parent.keys;
  }
}

// What an alias to the anchored node `r` repeats; nodes is 0 while a
// collection is still open.
YamlNodeStore::Totals YamlTreeBuilder::TotalsOf(const YamlNodeStore::Record& r) const {
  if (r.node.kind == YamlNode::Kind::kScalar) {
    return YamlNodeStore::Totals{1, SaturatingAdd(r.node.text.size(), kYamlAliasNodeBytes)};
  }
  return r.totals;
}

// Anchors enter the table only when an alias asks for one: most are never
// asked for, and a table of many misses the cache on every entry. The
// table's key is drawn then too, so that a file without aliases costs no
// system call.
kit::Result<std::optional<YamlNodeId>> YamlTreeBuilder::FindAnchor(std::string_view name) {
  if (!anchors_) {
    kit::Result<HashKey> key = RandomHashKey();
    if (!key) return kit::Fail(std::move(key.error()));
    anchors_.emplace(*key, [this](std::size_t place) { return tree_.store_.Read(place).anchor; });
  }
  ListNewAnchors();
  return anchors_->Find(name);
}

// Puts the anchored records stored since the last alias into the table, in
// the order of the document. The store itself lists them: every record is
// followed by its first child or its successor.
void YamlTreeBuilder::ListNewAnchors() {
  if (unlisted_anchors_ == 0) return;
  anchors_->Reserve(unlisted_anchors_);
  const YamlNodeStore& store = tree_.store_;
  for (std::size_t pos = listed_up_to_; pos < store.size();) {
    YamlNodeStore::Record r = store.Read(pos);
    if (r.anchored) anchors_->Insert(r.anchor, pos);
    pos = IsCollection(r.node.kind) ? r.first : r.end;
  }
  listed_up_to_ = store.size();
  unlisted_anchors_ = 0;
}

}  // namespace envwright
