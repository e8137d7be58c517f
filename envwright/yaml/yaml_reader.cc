// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_reader.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "common/printable.h"
#include "envwright/yaml/yaml_tree.h"

namespace envwright {
namespace {

// What the tree keeps: the sections of kConfigKeys, numbered as
// ConfigSection numbers them.
template <std::size_t kSection>
constexpr auto YamlFieldsOf() {
  constexpr std::span<const ConfigKey> keys = KeysOf(static_cast<ConfigSection>(kSection));
  std::array<YamlField, keys.size()> fields{};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    fields[i] = {keys[i].name, keys[i].kind, static_cast<std::size_t>(keys[i].child)};
  }
  return fields;
}

template <std::size_t kSection>
constexpr auto kYamlFields = YamlFieldsOf<kSection>();

constexpr auto kSections = []<std::size_t... kSection>(std::index_sequence<kSection...>) {
  return std::array<YamlSection, sizeof...(kSection)>{YamlSection(kYamlFields<kSection>)...};
}(std::make_index_sequence<kConfigSectionCount>());

// Characters of a scalar quoted in a mismatch line; enough to recognise the
// value without flooding the terminal.
constexpr std::size_t kExcerptLength = 32;

// Mismatches an error lists one per line. More than a few wrong values
// means a file of the wrong kind rather than a list to work through.
constexpr std::size_t kListedMismatches = 100;

// The field a value is decoded into, as the chain of keys from the root;
// only rendered when a mismatch is reported.
struct FieldPath {
  const FieldPath* parent = nullptr;
  std::string_view key;
  std::size_t entry = 0;  // 1-based list entry, 0 for a keyed field

  std::string Render() const {
    if (parent == nullptr) return "document root";
    std::string out = parent->parent == nullptr ? std::string() : parent->Render();
    if (entry != 0) return out + " entry " + std::to_string(entry);
    return out.empty() ? std::string(key) : out + "." + std::string(key);
  }
};

// `text` shortened and with control characters escaped, so that one
// mismatch stays one line of the error.
std::string Excerpt(std::string_view text) {
  std::string out = "`";
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool starts_char = (c & 0xC0) != 0x80;
    if (starts_char && chars++ == kExcerptLength) {
      out += "...";
      break;
    }
    char escaped[8];
    bool c1_control = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (c < 0x20 || c == 0x7F) {
      kit::AppendPrintable(out, text.substr(i, 1));
    } else if (c1_control) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned char>(text[++i]));
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "`";
}

// The bytes a !!binary scalar stands for. Folding a plain or folded scalar
// turns its line breaks into blanks, which base64 text ignores like the
// breaks themselves.
std::optional<std::string> DecodeBinary(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != ' ' && c != '\t') compact += c;
  }
  return kit::DecodeBase64(compact);
}

// Walks the tree along the sections of kConfigKeys. Values of the wrong
// kind are noted and skipped so that one run reports all of them.
class Decoder {
 public:
  Decoder(const YamlTree& tree, Config& config) : tree_(tree), config_(config) {}

  void DecodeRoot() {
    const FieldPath root;
    if (!tree_.root() || tree_.IsNull(*tree_.root())) return;
    if (!IsKind(*tree_.root(), YamlNode::Kind::kMapping)) return Mismatch(*tree_.root(), "a mapping", root);
    DecodeFields(tree_.Resolve(*tree_.root()), ConfigSection::kRoot, root);
  }

  // One error listing the first kListedMismatches mismatches in the order
  // of the document, then how many more there were.
  kit::Status Finish() {
    if (reported_ == 0) return {};
    // Decoding visits a section's own keys before merged ones and follows
    // aliases back to earlier nodes; the tree numbers its nodes in the
    // order of the document, which puts the mismatches back in order.
    std::sort_heap(listed_.begin(), listed_.end(), Earlier);
    std::string text = "decoding the YAML configuration failed:";
    for (const Problem& m : listed_) text += "\n  line " + std::to_string(m.line) + ": " + m.text;
    if (reported_ > listed_.size()) {
      std::size_t more = reported_ - listed_.size();
      text += "\n  ... and " + std::to_string(more) + (more == 1 ? " more error" : " more errors");
    }
    return kit::Fail(std::move(text));
  }

 private:
  // Where a mismatch stands in the document, and among mismatches at the
  // same node, the order in which they were found.
  struct Order {
    YamlNodeId node;
    std::size_t found;
    auto operator<=>(const Order&) const = default;
  };
  struct Problem {
    Order order;
    std::size_t line;
    std::string text;
  };
  struct Pair {
    YamlNodeId key;
    YamlNodeId value;
  };

  static bool Earlier(const Problem& a, const Problem& b) { return a.order < b.order; }

  bool IsKind(YamlNodeId id, YamlNode::Kind kind) const { return tree_.ResolvedNode(id).kind == kind; }

  std::string Describe(YamlNodeId id) const {
    const YamlNode n = tree_.ResolvedNode(id);
    switch (n.kind) {
      case YamlNode::Kind::kSequence: return "a list";
      case YamlNode::Kind::kMapping: return "a mapping";
      default: return tree_.IsNull(id) ? "null" : "text " + Excerpt(tree_.text(id));
    }
  }

  // The line is the one where `id` is written, which for an alias is the
  // alias rather than its anchor: that is where the value was put.
  void Mismatch(YamlNodeId id, std::string_view expected, const FieldPath& path) {
    if (!Admit(id)) return;
    Report(id, path.Render() + ": found " + Describe(id) + " where " + std::string(expected) + " is expected");
  }

  // Counts the mismatch at `id` and says whether it is among the first
  // kListedMismatches in document order so far. Only those are worded: a
  // file can hold a wrong value every two bytes, and the error it gets
  // must not grow with them.
  bool Admit(YamlNodeId id) {
    Order order{id, reported_++};
    return listed_.size() < kListedMismatches || order < listed_.front().order;
  }

  // Lists the mismatch that Admit just let in, dropping the latest one in
  // document order when the list is full. `listed_` is a heap with that
  // latest one on top.
  void Report(YamlNodeId id, std::string text) {
    listed_.push_back({{id, reported_ - 1}, tree_.node(id).line, std::move(text)});
    std::push_heap(listed_.begin(), listed_.end(), Earlier);
    if (listed_.size() > kListedMismatches) {
      std::pop_heap(listed_.begin(), listed_.end(), Earlier);
      listed_.pop_back();
    }
  }

  // The key/value pairs that decode into the section `mapping`: its own,
  // then those merged in through "<<", depth first in the order written. A
  // key set by an earlier mapping hides the same key in every later one;
  // within one mapping repeated keys all stay and decode in turn.
  std::vector<Pair> EffectivePairs(YamlNodeId mapping, const FieldPath& path) {
    std::vector<Pair> pairs;
    std::unordered_set<std::string_view> taken;
    // A mapping merged twice adds nothing the first time did not.
    std::unordered_set<YamlNodeId> visited;
    std::vector<YamlNodeId> pending = {mapping};
    const FieldPath merge_path{&path, "<<"};
    while (!pending.empty()) {
      YamlNodeId id = pending.back();
      pending.pop_back();
      if (!visited.insert(id).second) continue;
      std::vector<std::string_view> introduced;
      std::vector<YamlNodeId> sources;
      auto kids = tree_.children(id);
      for (auto it = kids.begin(); it != kids.end();) {
        YamlNodeId key = *it++;
        if (it == kids.end()) break;
        YamlNodeId value = *it++;
        if (tree_.IsMergeKey(key)) {
          CollectMergeSources(value, sources, merge_path);
          continue;
        }
        // Only scalar keys can name a field.
        if (!IsKind(key, YamlNode::Kind::kScalar)) continue;
        std::string_view name = tree_.text(key);
        if (taken.contains(name)) continue;
        pairs.push_back({key, value});
        introduced.push_back(name);
      }
      taken.insert(introduced.begin(), introduced.end());
      pending.insert(pending.end(), sources.rbegin(), sources.rend());
    }
    return pairs;
  }

  void CollectMergeSources(YamlNodeId value, std::vector<YamlNodeId>& sources, const FieldPath& path) {
    if (IsKind(value, YamlNode::Kind::kMapping)) {
      sources.push_back(tree_.Resolve(value));
      return;
    }
    if (!IsKind(value, YamlNode::Kind::kSequence)) {
      return Mismatch(value, "a mapping or a list of mappings to merge", path);
    }
    std::size_t number = 0;
    for (YamlNodeId entry : tree_.children(tree_.Resolve(value))) {
      ++number;
      if (IsKind(entry, YamlNode::Kind::kMapping)) {
        sources.push_back(tree_.Resolve(entry));
      } else {
        Mismatch(entry, "a mapping to merge", FieldPath{&path, {}, number});
      }
    }
  }

  // Keys are matched as written; a key the section does not read is
  // skipped with its value.
  void DecodeFields(YamlNodeId mapping, ConfigSection section, const FieldPath& path) {
    for (const Pair& p : EffectivePairs(mapping, path)) {
      std::string_view name = tree_.text(p.key);
      for (const ConfigKey& key : KeysOf(section)) {
        if (key.name == name) {
          DecodeField(key, p.value, FieldPath{&path, name});
          break;
        }
      }
    }
  }

  void DecodeField(const ConfigKey& key, YamlNodeId value, const FieldPath& path) {
    switch (key.kind) {
      case ConfigKind::kText: return DecodeText(value, key.text(config_), path);
      case ConfigKind::kTextList: return DecodeList(value, key.list(config_), path);
      case ConfigKind::kSection: return DecodeSection(key, value, path);
    }
  }

  // A repeated section decodes into the record the earlier one made; null
  // removes it.
  void DecodeSection(const ConfigKey& key, YamlNodeId value, const FieldPath& path) {
    if (tree_.IsNull(value)) {
      key.clear(config_);
      return;
    }
    if (!IsKind(value, YamlNode::Kind::kMapping)) return Mismatch(value, "a mapping", path);
    key.open(config_);
    DecodeFields(tree_.Resolve(value), key.child, path);
  }

  // The text `value` stands for: any scalar as written, the empty text for
  // null, and the decoded bytes of !!binary, which are kept in `binary`.
  // Anything else is noted as a mismatch and gives nullopt.
  std::optional<std::string_view> TextOf(YamlNodeId value, const FieldPath& path, std::string& binary) {
    const YamlNode n = tree_.ResolvedNode(value);
    if (YamlTree::IsNull(n)) return std::string_view();
    if (n.kind != YamlNode::Kind::kScalar) {
      Mismatch(value, "text", path);
      return std::nullopt;
    }
    if (n.tag != YamlTag::kBinary) return n.text;
    std::optional<std::string> bytes = DecodeBinary(n.text);
    if (!bytes) {
      if (Admit(value)) {
        Report(value, path.Render() + ": found !!binary text " + Excerpt(n.text) + " that is not valid base64");
      }
      return std::nullopt;
    }
    binary = std::move(*bytes);
    return binary;
  }

  // A text field keeps what it held when its value is of the wrong kind.
  void DecodeText(YamlNodeId value, std::string& text, const FieldPath& path) {
    std::string binary;
    if (std::optional<std::string_view> decoded = TextOf(value, path, binary)) text = *decoded;
  }

  // An entry of the wrong kind stays in the list as an empty text.
  void DecodeList(YamlNodeId value, std::optional<TextList>& list, const FieldPath& path) {
    if (tree_.IsNull(value)) {
      list.reset();
      return;
    }
    if (!IsKind(value, YamlNode::Kind::kSequence)) return Mismatch(value, "a list of text", path);
    auto entries = tree_.children(tree_.Resolve(value));
    // The offsets, eight bytes per entry against a name's few, are sized
    // once: a long list would otherwise pass through copies of them as it
    // grows.
    TextList texts;
    texts.reserve(static_cast<std::size_t>(std::distance(entries.begin(), entries.end())));
    std::string binary;
    std::size_t number = 0;
    for (YamlNodeId entry : entries) {
      ++number;
      texts.push_back(TextOf(entry, FieldPath{&path, {}, number}, binary).value_or(std::string_view()));
    }
    list = std::move(texts);
  }

  const YamlTree& tree_;
  Config& config_;
  std::vector<Problem> listed_;
  std::size_t reported_ = 0;
};

}  // namespace

kit::Status DecodeYaml(std::string_view bytes, Config& config) {
  kit::Result<YamlTree> tree = ParseFirstYamlDocument(bytes, kSections);
  if (!tree) return kit::Fail(std::move(tree.error()));
  Decoder decoder(*tree, config);
  decoder.DecodeRoot();
  return decoder.Finish();
}

}  // namespace envwright
