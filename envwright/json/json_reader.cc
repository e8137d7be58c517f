// SPDX-License-Identifier: Apache-2.0
#include "envwright/json/json_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "envwright/json/case_fold.h"
#include "envwright/json/json_parser.h"

namespace envwright {
namespace {

// The places a value can go to.
enum class Place : uint8_t {
  kNowhere,  // under a key the configuration does not name
  kRoot,     // the document's value, the root section
  kKey,      // the value of `key`
  kEntry,    // one entry of the list `key`
};

// Where the next value goes. `index` counts the entries of a list.
struct Target {
  Place place = Place::kNowhere;
  const ConfigKey* key = nullptr;
  size_t index = 0;
};

// The kind of value a target takes; none under a key the configuration
// does not name.
std::optional<ConfigKind> KindOf(Target target) {
  switch (target.place) {
    case Place::kNowhere: return std::nullopt;
    case Place::kRoot: return ConfigKind::kSection;
    case Place::kEntry: return ConfigKind::kText;
    case Place::kKey: break;
  }
  return target.key->kind;
}

// The kind as named in mismatch errors.
std::string_view KindName(ConfigKind kind) {
  switch (kind) {
    case ConfigKind::kSection: return "section";
    case ConfigKind::kTextList: return "list of text";
    case ConfigKind::kText: break;
  }
  return "text";
}

// Decodes the parts of a document into a Config as they arrive. Keys are
// matched against the keys of the innermost open section; repeated keys
// are applied in turn, so the last occurrence of a text wins and a later
// section adds to the record the earlier one made.
class Decoder final : public JsonEvents {
 public:
  explicit Decoder(Config& config) : config_(config) {}

  // The first mismatch met, if any.
  const std::optional<std::string>& mismatch() const { return mismatch_; }

  void Null() override;
  void Boolean(bool) override { Scalar("boolean"); }
  void Number(std::string_view) override { Scalar("number"); }
  void String(std::string& text) override;
  void StartObject() override;
  void Key(std::string& key) override;
  void EndObject() override { Close(); }
  void StartArray() override;
  void EndArray() override { Close(); }

 private:
  // The containers of the document that the decoder is inside of. kSkipped
  // is any container whose content is not decoded: under a key the
  // configuration does not name, or of the wrong kind for its place.
  enum class Scope : uint8_t { kDocument, kSection, kList, kSkipped };
  struct Frame {
    Scope scope;
    // kSection: the section; the others leave it at the root.
    ConfigSection section = ConfigSection::kRoot;
    // kSection and kList: the key that opened it, none for the root.
    const ConfigKey* key = nullptr;
    size_t count = 0;  // kList: entries so far; kSkipped: containers still open
  };

  Scope scope() const { return frames_.back().scope; }
  // Claims the place of the value that is arriving.
  Target Next();
  void Scalar(std::string_view kind);
  void Skip() { frames_.push_back({Scope::kSkipped, ConfigSection::kRoot, nullptr, 1}); }
  void Close();
  void Mismatch(std::string_view kind, Target target);
  std::string PathOf(Target target) const;

  Config& config_;
  std::vector<Frame> frames_ = {{Scope::kDocument}};
  Target pending_;  // the place named by the last key read
  // While a list is read: the list an earlier occurrence of its key left,
  // whose entries show through where the new list has null.
  TextList earlier_list_;
  std::optional<std::string> mismatch_;
};

Target Decoder::Next() {
  switch (scope()) {
    case Scope::kDocument: return {Place::kRoot};
    case Scope::kList: {
      // Entries are written over the earlier list in place: an entry that
      // is not text keeps what stood at its index, or is empty when nothing
      // did. A string then replaces it.
      const ConfigKey* key = frames_.back().key;
      const size_t index = frames_.back().count++;
      key->list(config_)->push_back(index < earlier_list_.size() ? earlier_list_[index] : std::string_view());
      return {Place::kEntry, key, index};
    }
    default: return pending_;
  }
}

void Decoder::Null() {
  if (scope() == Scope::kSkipped) return;
  const Target target = Next();
  const std::optional<ConfigKind> kind = KindOf(target);
  if (!kind) return;
  switch (*kind) {
    case ConfigKind::kSection:
      if (target.place == Place::kRoot) {
        config_ = Config{};
      } else {
        target.key->clear(config_);
      }
      break;
    case ConfigKind::kTextList: target.key->list(config_).reset(); break;
    case ConfigKind::kText: break;  // a null text leaves the field as it was
  }
}

void Decoder::Scalar(std::string_view kind) {
  if (scope() == Scope::kSkipped) return;
  const Target target = Next();
  if (KindOf(target)) Mismatch(kind, target);
}

void Decoder::String(std::string& text) {
  if (scope() == Scope::kSkipped) return;
  const Target target = Next();
  const std::optional<ConfigKind> kind = KindOf(target);
  if (!kind) return;
  switch (*kind) {
    case ConfigKind::kText:
      if (target.place == Place::kEntry) {
        target.key->list(config_)->replace_back(text);
      } else {
        target.key->text(config_) = std::move(text);
      }
      break;
    case ConfigKind::kSection:
    case ConfigKind::kTextList: Mismatch("string", target); break;
  }
}

void Decoder::StartObject() {
  if (scope() == Scope::kSkipped) {
    ++frames_.back().count;
    return;
  }
  const Target target = Next();
  const std::optional<ConfigKind> kind = KindOf(target);
  if (kind == ConfigKind::kSection) {
    if (target.place == Place::kRoot) {
      frames_.push_back({Scope::kSection, ConfigSection::kRoot});
    } else {
      target.key->open(config_);
      frames_.push_back({Scope::kSection, target.key->child, target.key});
    }
    return;
  }
  if (kind) Mismatch("object", target);
  Skip();
}

void Decoder::StartArray() {
  if (scope() == Scope::kSkipped) {
    ++frames_.back().count;
    return;
  }
  const Target target = Next();
  const std::optional<ConfigKind> kind = KindOf(target);
  if (kind == ConfigKind::kTextList) {
    std::optional<TextList>& list = target.key->list(config_);
    earlier_list_ = list ? std::move(*list) : TextList();
    list.emplace();
    frames_.push_back({Scope::kList, ConfigSection::kRoot, target.key});
    return;
  }
  if (kind) Mismatch("array", target);
  Skip();
}

void Decoder::Key(std::string& key) {
  if (scope() == Scope::kSkipped) return;
  pending_ = {};
  for (const ConfigKey& candidate : KeysOf(frames_.back().section)) {
    if (FoldedEquals(key, candidate.name)) {
      pending_ = {Place::kKey, &candidate};
      return;
    }
  }
}

void Decoder::Close() {
  Frame& frame = frames_.back();
  if (frame.scope == Scope::kSkipped && --frame.count > 0) return;
  // The new list has taken from the earlier one what shows through its
  // nulls; the earlier entries past its end are dropped with the rest.
  if (frame.scope == Scope::kList) earlier_list_ = TextList();
  frames_.pop_back();
}

void Decoder::Mismatch(std::string_view kind, Target target) {
  if (mismatch_) return;
  mismatch_ = "cannot decode " + std::string(kind) + " into " + PathOf(target) + ": expected " +
              std::string(KindName(*KindOf(target)));
}

// The path names the configuration's keys, not their spelling in the file.
std::string Decoder::PathOf(Target target) const {
  if (target.place == Place::kRoot) return "the configuration";
  std::string path;
  for (const Frame& frame : frames_) {
    if (frame.scope != Scope::kSection || frame.key == nullptr) continue;
    path += frame.key->name;
    path += '.';
  }
  path += target.key->name;
  if (target.place == Place::kEntry) {
    path += '[';
    path += std::to_string(target.index);
    path += ']';
  }
  return path;
}

}  // namespace

kit::Status DecodeJson(std::string_view bytes, Config& config) {
  // Decode aside, so that a syntax error late in the file leaves nothing
  // decoded from its well-formed beginning.
  Config decoded;
  Decoder decoder(decoded);
  if (kit::Status parsed = ParseJson(bytes, decoder); !parsed) return parsed;
  config = std::move(decoded);
  if (decoder.mismatch()) return kit::Fail(*decoder.mismatch());
  return {};
}

}  // namespace envwright
