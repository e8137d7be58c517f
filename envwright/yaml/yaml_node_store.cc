// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_node_store.h"

#include "common/huge_pages.h"

namespace envwright {

// How a record is written. The first byte holds the kind (bits 0-1), the
// tag (bits 2-4), whether the scalar is plain (bit 5), whether the node is
// detached (bit 6), and whether it is anchored (bit 7). Then follow the
// line and, for an anchored node, its anchor's name, both counted in
// variable-length integers. A scalar ends with its text, counted; an alias
// with the distance back to its target; a collection with the fixed-width
// length of its record and descendants, and when anchored the nodes and
// bytes its aliases would repeat, then its children. The fixed widths are
// written when the collection closes, once they are known.

namespace {

constexpr unsigned kPlainBit = 1u << 5;
constexpr unsigned kDetachedBit = 1u << 6;
constexpr unsigned kAnchoredBit = 1u << 7;
constexpr std::size_t kFixedWidth = 8;

void PutVarint(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

std::uint64_t GetVarint(std::string_view in, std::size_t& pos) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(in[pos++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

void PatchFixed(std::string& out, std::size_t pos, std::uint64_t value) {
  for (std::size_t i = 0; i < kFixedWidth; ++i) out[pos + i] = static_cast<char>(value >> (8 * i));
}

std::uint64_t GetFixed(std::string_view in, std::size_t pos) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kFixedWidth; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
  }
  return value;
}

}  // namespace

void YamlNodeStore::Reserve(std::size_t bytes) {
  store_.reserve(bytes);
  kit::PreferHugePages(store_.data(), store_.capacity());
}

YamlNodeId YamlNodeStore::StartRecord(YamlNode::Kind kind, std::size_t line, bool held, std::string_view anchor,
                                      YamlTag tag, bool plain) {
  YamlNodeId id = store_.size();
  unsigned head = static_cast<unsigned>(kind) | static_cast<unsigned>(tag) << 2 | (plain ? kPlainBit : 0u);
  if (!held) head |= kDetachedBit;
  if (!anchor.empty()) head |= kAnchoredBit;
  store_ += static_cast<char>(head);
  PutVarint(store_, line);
  if (!anchor.empty()) {
    PutVarint(store_, anchor.size());
    store_.append(anchor);
  }
  return id;
}

YamlNodeId YamlNodeStore::AddScalar(std::size_t line, std::string_view text, YamlTag tag, bool plain, bool held,
                                    std::string_view anchor) {
  YamlNodeId id = StartRecord(YamlNode::Kind::kScalar, line, held, anchor, tag, plain);
  PutVarint(store_, text.size());
  store_.append(text);
  return id;
}

YamlNodeId YamlNodeStore::AddAlias(std::size_t line, YamlNodeId target) {
  YamlNodeId id = StartRecord(YamlNode::Kind::kAlias, line, true, {}, YamlTag::kUntagged, false);
  // The distance back is smaller than the place, so it takes fewer bytes.
  PutVarint(store_, id - target);
  return id;
}

YamlNodeId YamlNodeStore::OpenCollection(YamlNode::Kind kind, std::size_t line, bool held, std::string_view anchor) {
  YamlNodeId id = StartRecord(kind, line, held, anchor, YamlTag::kUntagged, false);
  // Zero totals tell an alias inside the collection that it is still open.
  store_.append(anchor.empty() ? kFixedWidth : 3 * kFixedWidth, '\0');
  return id;
}

void YamlNodeStore::CloseCollection(YamlNodeId id, Totals totals) {
  Record r = Read(id);
  std::size_t length_at = r.first - (r.anchored ? 3 : 1) * kFixedWidth;
  PatchFixed(store_, length_at, store_.size() - id);
  if (r.anchored) {
    PatchFixed(store_, length_at + kFixedWidth, totals.nodes);
    PatchFixed(store_, length_at + 2 * kFixedWidth, totals.bytes);
  }
}

YamlNodeStore::Record YamlNodeStore::Read(YamlNodeId id) const {
  Record r;
  auto head = static_cast<unsigned char>(store_[id]);
  r.node.kind = static_cast<YamlNode::Kind>(head & 3);
  r.node.tag = static_cast<YamlTag>((head >> 2) & 7);
  r.node.plain = (head & kPlainBit) != 0;
  r.detached = (head & kDetachedBit) != 0;
  r.anchored = (head & kAnchoredBit) != 0;
  std::size_t pos = id + 1;
  r.node.line = GetVarint(store_, pos);
  if (r.anchored) {
    std::size_t length = GetVarint(store_, pos);
    r.anchor = std::string_view(store_).substr(pos, length);
    pos += length;
  }
  switch (r.node.kind) {
    case YamlNode::Kind::kScalar: {
      std::size_t length = GetVarint(store_, pos);
      r.node.text = std::string_view(store_).substr(pos, length);
      r.end = pos + length;
      break;
    }
    case YamlNode::Kind::kAlias:
      r.target = id - GetVarint(store_, pos);
      r.end = pos;
      break;
    default:
      r.end = id + GetFixed(store_, pos);
      pos += kFixedWidth;
      if (r.anchored) {
        r.totals = Totals{GetFixed(store_, pos), GetFixed(store_, pos + kFixedWidth)};
        pos += 2 * kFixedWidth;
      }
      r.first = pos;
      break;
  }
  return r;
}

std::size_t YamlNodeStore::End(YamlNodeId id) const { return Read(id).end; }

std::size_t YamlNodeStore::SkipDetached(std::size_t pos, std::size_t end) const {
  while (pos < end && (static_cast<unsigned char>(store_[pos]) & kDetachedBit) != 0) pos = End(pos);
  return pos;
}

YamlNodeStore::Children YamlNodeStore::children(YamlNodeId id) const {
  Record r = Read(id);
  if (r.node.kind != YamlNode::Kind::kSequence && r.node.kind != YamlNode::Kind::kMapping) {
    return Children(this, r.end, r.end);
  }
  return Children(this, r.first, r.end);
}

YamlNodeStore::Children::Iterator& YamlNodeStore::Children::Iterator::operator++() {
  pos_ = store_->SkipDetached(store_->End(pos_), end_);
  return *this;
}

YamlNodeStore::Children::Iterator YamlNodeStore::Children::Iterator::operator++(int) {
  Iterator before = *this;
  ++*this;
  return before;
}

YamlNodeStore::Children::Iterator YamlNodeStore::Children::begin() const {
  return Iterator(store_, store_->SkipDetached(first_, end_), end_);
}

}  // namespace envwright
