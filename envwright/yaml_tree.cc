#include "envwright/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>

namespace envwright {

std::span<const YamlNodeId> YamlTree::children(YamlNodeId id) const {
  const YamlNode& n = nodes_[id];
  if (n.kind != YamlNode::Kind::kSequence && n.kind != YamlNode::Kind::kMapping) return {};
  return std::span<const YamlNodeId>(children_).subspan(n.first, n.count);
}

std::string_view YamlTree::text(YamlNodeId id) const {
  const YamlNode& n = nodes_[Resolve(id)];
  if (n.kind != YamlNode::Kind::kScalar) return {};
  return std::string_view(texts_).substr(n.first, n.count);
}

YamlNodeId YamlTree::Resolve(YamlNodeId id) const {
  // Aliases never point at aliases: anchors stand only on scalars and
  // collections.
  return nodes_[id].kind == YamlNode::Kind::kAlias ? nodes_[id].first : id;
}

bool YamlTree::IsNull(YamlNodeId id) const {
  const YamlNode& n = nodes_[Resolve(id)];
  if (n.kind != YamlNode::Kind::kScalar) return false;
  if (n.tag == YamlTag::kNull) return true;
  if (n.tag != YamlTag::kUntagged || !n.plain) return false;
  std::string_view t = text(id);
  return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

bool YamlTree::IsMergeKey(YamlNodeId id) const {
  const YamlNode& n = nodes_[Resolve(id)];
  if (n.kind != YamlNode::Kind::kScalar) return false;
  if (n.tag == YamlTag::kMerge) return true;
  return n.tag == YamlTag::kUntagged && n.plain && text(id) == "<<";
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

// Hands the input to libyaml one byte per call, so that it decodes no
// further than its scanner looks ahead. libyaml checks the encoding of every
// byte it is handed: given the whole input, it would fail a file for an
// invalid byte behind a sound first document.
class ByteFeed {
 public:
  explicit ByteFeed(std::string_view bytes) : bytes_(bytes) {}

  static int Read(void* data, unsigned char* buffer, std::size_t size, std::size_t* size_read) {
    auto* feed = static_cast<ByteFeed*>(data);
    std::size_t n = std::min({size, kChunk, feed->bytes_.size() - feed->pos_});
    if (n != 0) std::memcpy(buffer, feed->bytes_.data() + feed->pos_, n);
    feed->pos_ += n;
    *size_read = n;
    return 1;
  }

 private:
  static constexpr std::size_t kChunk = 1;

  std::string_view bytes_;
  std::size_t pos_ = 0;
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
      return kit::Error{"YAML reader: out of memory"};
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

// Turns the event stream of one document into a YamlTree.
class YamlTreeBuilder {
 public:
  explicit YamlTreeBuilder(std::uint64_t alias_budget) : alias_budget_(alias_budget) {}

  void Scalar(const yaml_event_t& e) {
    YamlNodeId id = Add(YamlNode::Kind::kScalar, e);
    YamlNode& n = tree_.nodes_[id];
    n.tag = ClassifyTag(e.data.scalar.tag);
    n.plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
    n.first = tree_.texts_.size();
    n.count = e.data.scalar.length;
    tree_.texts_.append(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
    expanded_[id] = 1;
    DefineAnchor(e.data.scalar.anchor, id);
  }

  kit::Status Alias(const yaml_event_t& e) {
    std::string_view name = AnchorName(e.data.alias.anchor);
    std::size_t line = e.start_mark.line + 1;
    auto it = anchors_.find(std::string(name));
    if (it == anchors_.end()) {
      return kit::Fail("YAML error " + LineText(line) + ": alias *" + std::string(name) +
                       " refers to an anchor that is not defined");
    }
    YamlNodeId target = it->second;
    if (expanded_[target] == 0) {
      return kit::Fail("YAML error " + LineText(line) + ": alias *" + std::string(name) +
                       " refers to the anchored node that contains it");
    }
    alias_expansion_ = SaturatingAdd(alias_expansion_, expanded_[target]);
    if (alias_expansion_ > alias_budget_) {
      return kit::Fail("YAML error " + LineText(line) + ": aliases expand the document by more than " +
                       std::to_string(alias_budget_) + " nodes");
    }
    YamlNodeId id = Add(YamlNode::Kind::kAlias, e);
    tree_.nodes_[id].first = target;
    expanded_[id] = expanded_[target];
    return {};
  }

  kit::Status Open(YamlNode::Kind kind, const yaml_event_t& e, const yaml_char_t* anchor) {
    if (open_.size() == kMaxDepth) {
      return kit::Fail("YAML error " + LineText(e.start_mark.line + 1) + ": collections nested deeper than " +
                       std::to_string(kMaxDepth) + " levels");
    }
    YamlNodeId id = Add(kind, e);
    DefineAnchor(anchor, id);
    open_.push_back(OpenCollection{id, pending_children_.size()});
    return {};
  }

  void Close() {
    OpenCollection top = open_.back();
    open_.pop_back();
    auto children = std::span<const YamlNodeId>(pending_children_).subspan(top.first_pending);
    YamlNode& n = tree_.nodes_[top.id];
    n.first = tree_.children_.size();
    n.count = children.size();
    std::uint64_t size = 1;
    for (YamlNodeId child : children) size = SaturatingAdd(size, expanded_[child]);
    expanded_[top.id] = size;
    tree_.children_.insert(tree_.children_.end(), children.begin(), children.end());
    pending_children_.resize(top.first_pending);
  }

  YamlTree Finish() && { return std::move(tree_); }

 private:
  // No configuration comes near this, and libyaml's scanner slows down
  // with the square of the nesting of flow collections.
  static constexpr std::size_t kMaxDepth = 1000;

  // A collection whose end has not come yet; its children so far are
  // pending_children_ from `first_pending` on.
  struct OpenCollection {
    YamlNodeId id;
    std::size_t first_pending;
  };

  YamlNodeId Add(YamlNode::Kind kind, const yaml_event_t& e) {
    YamlNodeId id = tree_.nodes_.size();
    YamlNode& n = tree_.nodes_.emplace_back();
    n.kind = kind;
    n.line = e.start_mark.line + 1;
    expanded_.push_back(0);
    if (open_.empty()) {
      tree_.root_ = id;
    } else {
      pending_children_.push_back(id);
    }
    return id;
  }

  // The anchor names the node from its start on, so that an alias inside
  // the node's own value is caught as a loop; a later anchor of the same
  // name replaces it.
  void DefineAnchor(const yaml_char_t* anchor, YamlNodeId id) {
    if (anchor != nullptr) anchors_[std::string(AnchorName(anchor))] = id;
  }

  YamlTree tree_;
  std::vector<OpenCollection> open_;
  std::vector<YamlNodeId> pending_children_;
  std::unordered_map<std::string, YamlNodeId> anchors_;
  // Nodes each node stands for once its aliases are expanded; 0 while a
  // collection is still open.
  std::vector<std::uint64_t> expanded_;
  std::uint64_t alias_expansion_ = 0;
  std::uint64_t alias_budget_;
};

kit::Result<YamlTree> ParseFirstYamlDocument(std::string_view bytes, std::uint64_t min_alias_budget) {
  Parser parser;
  if (!parser.ok()) return kit::Fail("YAML reader: out of memory");
  ByteFeed feed(bytes);
  yaml_parser_set_input(parser.get(), &ByteFeed::Read, &feed);

  YamlTreeBuilder builder(std::max<std::uint64_t>(min_alias_budget, bytes.size()));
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
