// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "common/huge_pages.h"
#include "common/utf8.h"
#include "envwright/anchor_table.h"

namespace envwright {

// How a node is written in the store. The first byte holds the kind (bits
// 0-1), the tag (bits 2-4), whether the scalar is plain (bit 5), whether
// the node stands outside its parent's children because only its anchor
// keeps it (bit 6), and whether it is anchored (bit 7). Then follow the
// line and, for an anchored node, its anchor's name, both counted in
// variable-length integers. A scalar ends with its text, counted; an alias
// with the distance back to its target; a collection with the fixed-width
// length of its record and descendants, and when anchored the nodes and
// bytes its aliases would repeat, then its children.
struct YamlTree::Record {
  YamlNode node;
  bool detached = false;
  bool anchored = false;
  std::string_view anchor;
  YamlNodeId target = 0;    // aliases
  std::size_t first = 0;    // collections: the first child's place
  std::size_t end = 0;      // where the node with its descendants ends
  std::size_t totals = 0;   // anchored collections: where their totals stand
};

namespace {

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

YamlTree::Record YamlTree::Read(YamlNodeId id) const {
  Record r;
  auto head = static_cast<unsigned char>(store_[id]);
  r.node.kind = static_cast<YamlNode::Kind>(head & 3);
  r.node.tag = static_cast<YamlTag>((head >> 2) & 7);
  r.node.plain = (head & (1u << 5)) != 0;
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
        r.totals = pos;
        pos += 2 * kFixedWidth;
      }
      r.first = pos;
      break;
  }
  return r;
}

std::size_t YamlTree::End(YamlNodeId id) const { return Read(id).end; }

std::size_t YamlTree::SkipDetached(std::size_t pos, std::size_t end) const {
  while (pos < end && (static_cast<unsigned char>(store_[pos]) & kDetachedBit) != 0) pos = End(pos);
  return pos;
}

YamlTree::Children::Iterator& YamlTree::Children::Iterator::operator++() {
  pos_ = tree_->SkipDetached(tree_->End(pos_), end_);
  return *this;
}

YamlTree::Children::Iterator YamlTree::Children::Iterator::operator++(int) {
  Iterator before = *this;
  ++*this;
  return before;
}

YamlTree::Children::Iterator YamlTree::Children::begin() const {
  return Iterator(tree_, tree_->SkipDetached(first_, end_), end_);
}

YamlNode YamlTree::node(YamlNodeId id) const { return Read(id).node; }

YamlTree::Children YamlTree::children(YamlNodeId id) const {
  Record r = Read(id);
  if (r.node.kind != YamlNode::Kind::kSequence && r.node.kind != YamlNode::Kind::kMapping) {
    return Children(this, r.end, r.end);
  }
  return Children(this, r.first, r.end);
}

std::string_view YamlTree::text(YamlNodeId id) const { return ResolvedNode(id).text; }

YamlNodeId YamlTree::Resolve(YamlNodeId id) const {
  // Aliases never point at aliases: anchors stand only on scalars and
  // collections.
  Record r = Read(id);
  return r.node.kind == YamlNode::Kind::kAlias ? r.target : id;
}

YamlNode YamlTree::ResolvedNode(YamlNodeId id) const {
  Record r = Read(id);
  return r.node.kind == YamlNode::Kind::kAlias ? node(r.target) : r.node;
}

// Works on the node as given, so an alias node yields false even when its target is null; the
// overload taking an id resolves first.
bool YamlTree::IsNull(const YamlNode& n) {
  if (n.kind != YamlNode::Kind::kScalar) return false;
  if (n.tag == YamlTag::kNull) return true;
  // Quoting makes a scalar text: "null" or "" in quotes is not null, while a plain null or an
  // empty plain value is.
  if (n.tag != YamlTag::kUntagged || !n.plain) return false;
  return n.text.empty() || n.text == "~" || n.text == "null" || n.text == "Null" || n.text == "NULL";
}

bool YamlTree::IsMergeKey(const YamlNode& n) {
  if (n.kind != YamlNode::Kind::kScalar) return false;
  if (n.tag == YamlTag::kMerge) return true;
  // YamlTreeBuilder::RoleAfterKey makes this same test to decide which values to keep, so the two
  // must change together.
  return n.tag == YamlTag::kUntagged && n.plain && n.text == "<<";
}

namespace {

std::string LineText(std::size_t line) { return "on line " + std::to_string(line); }

YamlTag ClassifyTag(const yaml_char_t* tag) {
  if (tag == nullptr) return YamlTag::kUntagged;
  std::string_view t(reinterpret_cast<const char*>(tag));
  if (t == "tag:yaml.org,2002:null") return YamlTag::kNull;
  if (t == "tag:yaml.org,2002:binary") return YamlTag::kBinary;
  if (t == "tag:yaml.org,2002:merge") return YamlTag::kMerge;
  return YamlTag::kOther;
}

std::string_view AnchorName(const yaml_char_t* anchor) {
  return anchor == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(anchor));
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Owns one libyaml parser.
class Parser {
 public:
  Parser() : ok_(yaml_parser_initialize(&parser_) != 0) {}
  ~Parser() {
    if (ok_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &parser_; }

 private:
  yaml_parser_t parser_;
  bool ok_;
};

// Owns one event that the parser filled in.
class Event {
 public:
  Event() { std::memset(&event_, 0, sizeof event_); }
  ~Event() { yaml_event_delete(&event_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  yaml_event_t* get() { return &event_; }
  const yaml_event_t& operator*() const { return event_; }
  const yaml_event_t* operator->() const { return &event_; }

 private:
  yaml_event_t event_;
};

// The characters libyaml's reader lets through: tab, the line breaks, and
// the printable ones.
bool IsYamlPrintable(std::uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 ||
         (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsPrintableAscii(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || c == '\n' || c == '\t' || c == '\r'; }

// Hands the input to libyaml in large pieces as far as every character is
// certainly one it accepts, and one byte per call from the first doubtful
// character on. libyaml checks the encoding of every byte it is handed:
// given the whole input, it would fail a file for an invalid byte behind a
// sound first document, while byte by byte it decodes no further than its
// scanner looks ahead.
class Feed {
 public:
  explicit Feed(std::string_view bytes) : bytes_(bytes) {}

  static int Read(void* data, unsigned char* buffer, std::size_t size, std::size_t* size_read) {
    auto* feed = static_cast<Feed*>(data);
    std::size_t n = feed->Next(size);
    if (n != 0) std::memcpy(buffer, feed->bytes_.data() + feed->pos_, n);
    feed->pos_ += n;
    *size_read = n;
    return 1;
  }

 private:
  // Characters checked ahead at a time, so that the check keeps pace with
  // the reads without running over the whole input first.
  static constexpr std::size_t kCheckAhead = 1 << 16;

  std::size_t Next(std::size_t size) {
    if (pos_ == sound_ && !doubtful_) CheckAhead();
    std::size_t n = pos_ < sound_ ? sound_ - pos_ : 1;
    return std::min({n, size, bytes_.size() - pos_});
  }

  // Moves `sound_` over the characters ahead that libyaml will accept,
  // seeing the encoding the way libyaml does: a UTF-16 byte-order mark
  // selects UTF-16, anything else is UTF-8.
  void CheckAhead() {
    if (sound_ == 0 && bytes_.size() >= 2) {
      std::string_view mark = bytes_.substr(0, 2);
      if (mark == "\xFF\xFE" || mark == "\xFE\xFF") {
        utf16_ = true;
        big_endian_ = mark == "\xFE\xFF";
        sound_ = 2;
      }
    }
    std::size_t limit = std::min(bytes_.size(), sound_ + kCheckAhead);
    while (sound_ < limit) {
      // Most of a configuration is printable ASCII, passed at a glance.
      if (!utf16_) {
        while (sound_ < limit && IsPrintableAscii(static_cast<unsigned char>(bytes_[sound_]))) ++sound_;
        if (sound_ == limit) break;
      }
      std::size_t n = utf16_ ? SoundUtf16At(sound_) : SoundUtf8At(sound_);
      if (n == 0) {
        doubtful_ = true;
        return;
      }
      sound_ += n;
    }
  }

  // The length of the well-formed, printable character at `pos`, or 0.
  std::size_t SoundUtf8At(std::size_t pos) const {
    auto lead = static_cast<unsigned char>(bytes_[pos]);
    if (lead < 0x80) return IsYamlPrintable(lead) ? 1 : 0;
    std::size_t n = kit::Utf8SequenceLength(bytes_.substr(pos, 4));
    if (n == 0) return 0;
    std::uint32_t c = lead & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) c = c << 6 | (static_cast<unsigned char>(bytes_[pos + i]) & 0x3F);
    return IsYamlPrintable(c) ? n : 0;
  }

  std::size_t SoundUtf16At(std::size_t pos) const {
    if (bytes_.size() - pos < 2) return 0;
    std::uint32_t unit = Unit(pos);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (bytes_.size() - pos < 4) return 0;
      std::uint32_t low = Unit(pos + 2);
      return low >= 0xDC00 && low <= 0xDFFF ? 4 : 0;
    }
    // A low surrogate without its high one is no printable character.
    return IsYamlPrintable(unit) ? 2 : 0;
  }

  std::uint32_t Unit(std::size_t pos) const {
    auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[i])); };
    return big_endian_ ? b(pos) << 8 | b(pos + 1) : b(pos) | b(pos + 1) << 8;
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
  // Every byte before `sound_` belongs to a character libyaml accepts.
  std::size_t sound_ = 0;
  bool doubtful_ = false;
  bool utf16_ = false;
  bool big_endian_ = false;
};

// The 1-based line of the byte at `offset`, counting line breaks the way the
// scanner does: LF, CR LF, CR, and NEL, LS and PS.
std::size_t LineAtOffset(std::string_view bytes, std::size_t offset, yaml_encoding_t encoding) {
  offset = std::min(offset, bytes.size());
  const bool utf16 = encoding == YAML_UTF16LE_ENCODING || encoding == YAML_UTF16BE_ENCODING;
  const std::size_t width = utf16 ? 2 : 1;
  auto unit = [&](std::size_t i) -> unsigned {
    auto b = [&](std::size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])); };
    if (!utf16) return b(i);
    return encoding == YAML_UTF16LE_ENCODING ? b(i) | b(i + 1) << 8 : b(i) << 8 | b(i + 1);
  };
  std::size_t line = 1;
  for (std::size_t i = 0; i + width <= offset; i += width) {
    unsigned u = unit(i);
    bool lf_follows = i + 2 * width <= offset && unit(i + width) == '\n';
    if (u == '\n' || (u == '\r' && !lf_follows)) {
      ++line;
    } else if (utf16 && (u == 0x85 || u == 0x2028 || u == 0x2029)) {
      ++line;
    } else if (!utf16 && u == 0xC2 && i + 1 < offset && unit(i + 1) == 0x85) {
      ++line;
    } else if (!utf16 && u == 0xE2 && i + 2 < offset && unit(i + 1) == 0x80 &&
               (unit(i + 2) == 0xA8 || unit(i + 2) == 0xA9)) {
      ++line;
    }
  }
  return line;
}

kit::Error SyntaxError(const yaml_parser_t& p, std::string_view bytes) {
  std::string problem = p.problem != nullptr ? p.problem : "unknown problem";
  switch (p.error) {
    case YAML_MEMORY_ERROR:
      // Like any failed allocation of ours: the caller knows which file
      // could not be held.
      throw std::bad_alloc();
    case YAML_READER_ERROR: {
      std::string text = "YAML syntax error " + LineText(LineAtOffset(bytes, p.problem_offset, p.encoding)) +
                         ": " + problem;
      if (p.problem_value != -1) {
        char value[32];
        std::snprintf(value, sizeof value, " (0x%02X)", static_cast<unsigned>(p.problem_value));
        text += value;
      }
      return kit::Error{std::move(text)};
    }
    default: {
      std::string text = "YAML syntax error " + LineText(p.problem_mark.line + 1) + ": " + problem;
      if (p.context != nullptr) {
        text += " (" + std::string(p.context) + " from line " + std::to_string(p.context_mark.line + 1) + ")";
      }
      return kit::Error{std::move(text)};
    }
  }
}

}  // namespace

// Turns the event stream of one document into a YamlTree, keeping only the
// nodes a reader of the schema can reach and the anchored ones, since an
// alias may later put those anywhere.
class YamlTreeBuilder {
 public:
  // `input_size` sizes the store: a list of one-letter names kept whole
  // takes about 1.4 bytes of store per byte of input, so at twice the input
  // the store is seldom copied as it grows, and the pages it never writes
  // cost nothing.
  YamlTreeBuilder(YamlSchema schema, std::size_t input_size, std::uint64_t node_budget, std::uint64_t byte_budget)
      : schema_(schema), node_budget_(node_budget), byte_budget_(byte_budget) {
    tree_.store_.reserve(2 * input_size);
    kit::PreferHugePages(tree_.store_.data(), tree_.store_.capacity());
  }

  void Scalar(const yaml_event_t& e) {
    const auto& s = e.data.scalar;
    std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
    YamlTag tag = ClassifyTag(s.tag);
    bool plain = s.style == YAML_PLAIN_SCALAR_STYLE;
    Role place = PlaceRole();
    Role value = place.kind == Role::kKey ? RoleAfterKey(place.section, text, tag, plain) : Role{};
    bool reachable = place.kind == Role::kKey ? value.kind != Role::kUnread : place.kind != Role::kUnread;
    std::string_view anchor = AnchorName(s.anchor);
    if (reachable || !anchor.empty()) {
      StartRecord(YamlNode::Kind::kScalar, e, reachable, anchor, tag, plain);
      PutVarint(tree_.store_, text.size());
      tree_.store_.append(text);
      if (!anchor.empty()) DefineAnchor();
    }
    Finished(1, SaturatingAdd(text.size(), kYamlAliasNodeBytes), value);
  }

  kit::Status Alias(const yaml_event_t& e) {
    std::string_view name = AnchorName(e.data.alias.anchor);
    std::size_t line = e.start_mark.line + 1;
    kit::Result<std::optional<YamlNodeId>> found = FindAnchor(name);
    if (!found) return kit::Fail(std::move(found.error()));
    std::optional<YamlNodeId> target = *found;
    if (!target) {
      return kit::Fail("YAML error " + LineText(line) + ": alias *" + std::string(name) +
                       " refers to an anchor that is not defined");
    }
    YamlTree::Record r = tree_.Read(*target);
    Totals repeated = TotalsOf(r);
    if (repeated.nodes == 0) {
      return kit::Fail("YAML error " + LineText(line) + ": alias *" + std::string(name) +
                       " refers to the anchored node that contains it");
    }
    alias_nodes_ = SaturatingAdd(alias_nodes_, repeated.nodes);
    if (alias_nodes_ > node_budget_) {
      return kit::Fail("YAML error " + LineText(line) + ": aliases expand the document by more than " +
                       std::to_string(node_budget_) + " nodes");
    }
    alias_bytes_ = SaturatingAdd(alias_bytes_, repeated.bytes);
    if (alias_bytes_ > byte_budget_) {
      return kit::Fail("YAML error " + LineText(line) + ": aliases expand the document by more than " +
                       std::to_string(byte_budget_) + " bytes");
    }
    Role place = PlaceRole();
    Role value;
    bool reachable = place.kind != Role::kUnread;
    if (place.kind == Role::kKey) {
      if (r.node.kind == YamlNode::Kind::kScalar) {
        value = RoleAfterKey(place.section, r.node.text, r.node.tag, r.node.plain);
      }
      reachable = value.kind != Role::kUnread;
    }
    if (reachable) {
      YamlNodeId id = StartRecord(YamlNode::Kind::kAlias, e, true, {}, YamlTag::kUntagged, false);
      PutVarint(tree_.store_, id - *target);
    }
    Finished(repeated.nodes, repeated.bytes, value);
    return {};
  }

  kit::Status Open(YamlNode::Kind kind, const yaml_event_t& e, const yaml_char_t* anchor_name) {
    if (open_.size() == kMaxDepth) {
      return kit::Fail("YAML error " + LineText(e.start_mark.line + 1) + ": collections nested deeper than " +
                       std::to_string(kMaxDepth) + " levels");
    }
    // A collection as a key names no field.
    Role place = PlaceRole();
    bool reachable = place.kind != Role::kUnread && place.kind != Role::kKey;
    std::string_view anchor = AnchorName(anchor_name);
    OpenCollection top;
    top.mapping = kind == YamlNode::Kind::kMapping;
    if (reachable || !anchor.empty()) {
      top.stored = true;
      top.id = StartRecord(kind, e, reachable, anchor, YamlTag::kUntagged, false);
      tree_.store_.append(anchor.empty() ? kFixedWidth : 3 * kFixedWidth, '\0');
      if (!anchor.empty()) DefineAnchor();
      // Whatever an alias may put elsewhere later is read there as anything.
      Role role = anchor.empty() ? place : Role{Role::kAny};
      top.next = top.mapping ? KeysOf(role) : EntriesOf(role);
      top.keys = top.next;
    }
    open_.push_back(top);
    return {};
  }

  void Close() {
    OpenCollection top = open_.back();
    open_.pop_back();
    if (top.stored) {
      std::string& store = tree_.store_;
      YamlTree::Record r = tree_.Read(top.id);
      PatchFixed(store, r.first - (r.anchored ? 3 : 1) * kFixedWidth, store.size() - top.id);
      if (r.anchored) {
        PatchFixed(store, r.totals, top.totals.nodes);
        PatchFixed(store, r.totals + kFixedWidth, top.totals.bytes);
      }
    }
    Finished(top.totals.nodes, top.totals.bytes, Role{});
  }

  YamlTree Finish() && { return std::move(tree_); }

 private:
  // No configuration comes near this, and libyaml's scanner slows down
  // with the square of the nesting of flow collections.
  static constexpr std::size_t kMaxDepth = 1000;
  // A section index that stands for every section of the schema.
  static constexpr std::size_t kAnySection = std::numeric_limits<std::size_t>::max();

  // What a reader of the schema may look for at one place of the document.
  struct Role {
    enum Kind : unsigned char {
      kUnread,      // nothing: not kept
      kAny,         // anything, since an alias may put it anywhere
      kSection,     // a mapping read as `section`
      kMerge,       // a mapping, or a list of mappings, merged into `section`
      kMergeEntry,  // one mapping of such a list
      kText,        // a scalar
      kTextList,    // a list of scalars
      kKey,         // a key of a mapping read as `section`
    };
    Kind kind = kUnread;
    std::size_t section = 0;
  };

  // The nodes and bytes a node stands for once its aliases are expanded.
  struct Totals {
    std::uint64_t nodes = 1;
    std::uint64_t bytes = kYamlAliasNodeBytes;
  };

  // A collection whose end has not come yet.
  struct OpenCollection {
    bool stored = false;
    bool mapping = false;
    YamlNodeId id = 0;
    // The role of the next child; mappings alternate between `keys` and
    // the role the key gives its value.
    Role next;
    Role keys;
    Totals totals;
  };

  Role PlaceRole() const {
    if (open_.empty()) return Role{Role::kSection, 0};
    return open_.back().next;
  }

  // The role of a mapping's keys when the mapping stands in `role`.
  static Role KeysOf(Role role) {
    switch (role.kind) {
      case Role::kAny:
        return Role{Role::kKey, kAnySection};
      case Role::kSection:
      case Role::kMerge:
      case Role::kMergeEntry:
        return Role{Role::kKey, role.section};
      default:
        return Role{};
    }
  }

  // The role of a sequence's entries when the sequence stands in `role`.
  static Role EntriesOf(Role role) {
    switch (role.kind) {
      case Role::kAny:
        return role;
      case Role::kMerge:
        return Role{Role::kMergeEntry, role.section};
      case Role::kTextList:
        return Role{Role::kText};
      default:
        return Role{};
    }
  }

  // The role of the value behind a key of a mapping read as `section`; a
  // key that names nothing leaves its value unread.
  Role RoleAfterKey(std::size_t section, std::string_view key, YamlTag tag, bool plain) const {
    bool merge = tag == YamlTag::kMerge || (tag == YamlTag::kUntagged && plain && key == "<<");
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
        case YamlField::Kind::kText:
          return Role{Role::kText};
        case YamlField::Kind::kTextList:
          return Role{Role::kTextList};
        case YamlField::Kind::kSection:
          return Role{Role::kSection, field.section};
      }
    }
    return Role{};
  }

  // Writes the fields every node record starts with; the caller adds the
  // rest. A node that its parent does not hold is detached.
  YamlNodeId StartRecord(YamlNode::Kind kind, const yaml_event_t& e, bool held, std::string_view anchor, YamlTag tag,
                         bool plain) {
    std::string& store = tree_.store_;
    YamlNodeId id = store.size();
    unsigned head = static_cast<unsigned>(kind) | static_cast<unsigned>(tag) << 2 | (plain ? 1u << 5 : 0u);
    if (!held) head |= kDetachedBit;
    if (!anchor.empty()) head |= kAnchoredBit;
    store += static_cast<char>(head);
    PutVarint(store, e.start_mark.line + 1);
    if (!anchor.empty()) {
      PutVarint(store, anchor.size());
      store.append(anchor);
    }
    if (open_.empty() && held) tree_.root_ = id;
    return id;
  }

  // Counts a finished node into its parent, and moves a mapping on from
  // key to value or from value to the next key; `value` is the role a key
  // gives its value.
  void Finished(std::uint64_t nodes, std::uint64_t bytes, Role value) {
    if (open_.empty()) return;
    OpenCollection& parent = open_.back();
    parent.totals.nodes = SaturatingAdd(parent.totals.nodes, nodes);
    parent.totals.bytes = SaturatingAdd(parent.totals.bytes, bytes);
    if (parent.next.kind == Role::kKey) {
      parent.next = value;
    } else if (parent.keys.kind == Role::kKey) {
      parent.next = parent.keys;
    }
  }

  // What an alias to the anchored node `r` repeats; nodes is 0 while a
  // collection is still open.
  Totals TotalsOf(const YamlTree::Record& r) const {
    if (r.node.kind == YamlNode::Kind::kScalar) {
      return Totals{1, SaturatingAdd(r.node.text.size(), kYamlAliasNodeBytes)};
    }
    return Totals{GetFixed(tree_.store_, r.totals), GetFixed(tree_.store_, r.totals + kFixedWidth)};
  }

  // Anchors enter the table only when an alias asks for one: most are
  // never asked for, and a table of many misses the cache on every entry.
  // The table's key is drawn then too, so that a file without aliases
  // costs no system call.
  kit::Result<std::optional<YamlNodeId>> FindAnchor(std::string_view name) {
    if (!anchors_) {
      kit::Result<HashKey> key = RandomHashKey();
      if (!key) return kit::Fail(std::move(key.error()));
      anchors_.emplace(*key, [this](std::size_t place) { return tree_.Read(place).anchor; });
    }
    ListNewAnchors();
    return anchors_->Find(name);
  }

  // The anchor names the node from its start on, so that an alias inside
  // the node's own value is caught as a loop; a later anchor of the same
  // name replaces it.
  void DefineAnchor() { ++unlisted_anchors_; }

  // Puts the anchored records stored since the last alias into the table,
  // in the order of the document. The store itself lists them: every
  // record is followed by its first child or its successor.
  void ListNewAnchors() {
    if (unlisted_anchors_ == 0) return;
    anchors_->Reserve(unlisted_anchors_);
    const std::string& store = tree_.store_;
    for (std::size_t pos = listed_up_to_; pos < store.size();) {
      YamlTree::Record r = tree_.Read(pos);
      if (r.anchored) anchors_->Insert(r.anchor, pos);
      bool collection = r.node.kind == YamlNode::Kind::kSequence || r.node.kind == YamlNode::Kind::kMapping;
      pos = collection ? r.first : r.end;
    }
    listed_up_to_ = store.size();
    unlisted_anchors_ = 0;
  }

  YamlSchema schema_;
  YamlTree tree_;
  std::vector<OpenCollection> open_;
  // Anchored records stored from `listed_up_to_` on, not yet in the table.
  std::size_t unlisted_anchors_ = 0;
  std::size_t listed_up_to_ = 0;
  std::optional<AnchorTable> anchors_;
  std::uint64_t alias_nodes_ = 0;
  std::uint64_t alias_bytes_ = 0;
  std::uint64_t node_budget_;
  std::uint64_t byte_budget_;
};

kit::Result<YamlTree> ParseFirstYamlDocument(std::string_view bytes, YamlSchema schema, YamlAliasLimits limits) {
  Parser parser;
  if (!parser.ok()) throw std::bad_alloc();
  Feed feed(bytes);
  yaml_parser_set_input(parser.get(), &Feed::Read, &feed);

  YamlTreeBuilder builder(schema, bytes.size(), std::max<std::uint64_t>(limits.min_nodes, bytes.size()),
                          std::max<std::uint64_t>(limits.min_bytes, bytes.size()));
  for (;;) {
    Event event;
    if (yaml_parser_parse(parser.get(), event.get()) == 0) return kit::Fail(SyntaxError(*parser.get(), bytes));
    kit::Status status;
    switch (event->type) {
      case YAML_STREAM_END_EVENT:
      case YAML_DOCUMENT_END_EVENT:
        // Whatever follows the first document stays unread.
        return std::move(builder).Finish();
      case YAML_SCALAR_EVENT:
        builder.Scalar(*event);
        break;
      case YAML_ALIAS_EVENT:
        status = builder.Alias(*event);
        break;
      case YAML_SEQUENCE_START_EVENT:
        status = builder.Open(YamlNode::Kind::kSequence, *event, event->data.sequence_start.anchor);
        break;
      case YAML_MAPPING_START_EVENT:
        status = builder.Open(YamlNode::Kind::kMapping, *event, event->data.mapping_start.anchor);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        builder.Close();
        break;
      default:
        break;
    }
    if (!status) return kit::Fail(std::move(status.error()));
  }
}

}  // namespace envwright
