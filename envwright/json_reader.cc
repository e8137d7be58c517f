// SPDX-License-Identifier: Apache-2.0
#include "envwright/json_reader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "envwright/case_fold.h"
#include "envwright/json_parser.h"

namespace envwright {
namespace {

// The containers of the configuration that a JSON container can stand for.
// kSkipped is any container whose content is not decoded: under a key the
// schema does not name, or of the wrong kind for its place.
enum class Scope : uint8_t { kDocument, kConfig, kEnterprise, kTheme, kCustom, kSuperAdmins, kSkipped };

// The places a single value can go to.
enum class Field : uint8_t {
  kUnknown,
  kRoot,
  kEnterprise,
  kTheme,
  kLogo,
  kSuperAdmins,
  kAdmin,  // one entry of super_admins
  kCustom,
  kColour,  // one of kThemeColours
};

struct SchemaKey {
  Scope scope;
  Field field;
  std::string_view name;
};

constexpr std::array kSchema = {
    SchemaKey{Scope::kConfig, Field::kEnterprise, "enterprise"},
    SchemaKey{Scope::kEnterprise, Field::kTheme, "theme"},
    SchemaKey{Scope::kEnterprise, Field::kLogo, "logo"},
    SchemaKey{Scope::kEnterprise, Field::kSuperAdmins, "super_admins"},
    SchemaKey{Scope::kTheme, Field::kCustom, "custom"},
    // The keys of the custom theme are the colours of kThemeColours.
};

// The kind of value a field takes, as named in mismatch errors.
enum class Want : uint8_t { kNothing, kSection, kText, kList };

Want WantOf(Field field) {
  switch (field) {
    case Field::kUnknown: return Want::kNothing;
    case Field::kRoot:
    case Field::kEnterprise:
    case Field::kTheme:
    case Field::kCustom: return Want::kSection;
    case Field::kSuperAdmins: return Want::kList;
    default: return Want::kText;
  }
}

std::string_view WantName(Want want) {
  switch (want) {
    case Want::kSection: return "section";
    case Want::kList: return "list of text";
    default: return "text";
  }
}

// Where the next value goes. `index` counts entries of super_admins, or
// picks the colour in kThemeColours.
struct Target {
  Field field;
  size_t index = 0;
};

std::string_view NameOf(Target target) {
  if (target.field == Field::kColour) return kThemeColours[target.index].key;
  for (const SchemaKey& key : kSchema) {
    if (key.field == target.field) return key.name;
  }
  return "";
}

// Decodes the parts of a document into a Config as they arrive. Keys are
// matched against the schema of the innermost open section; repeated keys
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
  struct Frame {
    Scope scope;
    size_t count = 0;  // kSuperAdmins: entries so far; kSkipped: containers still open
  };

  Scope scope() const { return frames_.back().scope; }
  // Claims the place of the value that is arriving.
  Target Next();
  void Scalar(std::string_view kind);
  void Skip() { frames_.push_back({Scope::kSkipped, 1}); }
  void Close();
  void Mismatch(std::string_view kind, Target target);
  std::string PathOf(Target target) const;

  Enterprise& enterprise() { return *config_.Enterprise; }
  envwright::Theme& theme() { return *enterprise().Theme; }
  ThemeImpl& custom() { return *theme().Custom; }
  TextList& admins() { return *enterprise().SuperAdmins; }
  std::string& Text(Target target);
  void OpenSection(Field field);
  void ClearSection(Field field);

  Config& config_;
  std::vector<Frame> frames_ = {{Scope::kDocument}};
  Target pending_{Field::kUnknown};  // the field named by the last key read
  // While a super_admins list is read: the list an earlier occurrence of
  // the key left, whose entries show through where the new list has null.
  TextList earlier_admins_;
  std::optional<std::string> mismatch_;
};

Target Decoder::Next() {
  switch (scope()) {
    case Scope::kDocument: return {Field::kRoot};
    case Scope::kSuperAdmins: {
      // Entries are written over the earlier list in place: an entry that
      // is not text keeps what stood at its index, or is empty when nothing
      // did. A string then replaces it.
      const size_t index = frames_.back().count++;
      admins().push_back(index < earlier_admins_.size() ? earlier_admins_[index] : std::string_view());
      return {Field::kAdmin, index};
    }
    default: return pending_;
  }
}

void Decoder::Null() {
  if (scope() == Scope::kSkipped) return;
  const Target target = Next();
  switch (WantOf(target.field)) {
    case Want::kSection: ClearSection(target.field); break;
    case Want::kList: enterprise().SuperAdmins.reset(); break;
    case Want::kText:     // a null text leaves the field as it was
    case Want::kNothing: break;
  }
}

void Decoder::Scalar(std::string_view kind) {
  if (scope() == Scope::kSkipped) return;
  const Target target = Next();
  if (WantOf(target.field) != Want::kNothing) Mismatch(kind, target);
}

void Decoder::String(std::string& text) {
  if (scope() == Scope::kSkipped) return;
  const Target target = Next();
  switch (WantOf(target.field)) {
    case Want::kText:
      if (target.field == Field::kAdmin) {
        admins().replace_back(text);
      } else {
        Text(target) = std::move(text);
      }
      break;
    case Want::kSection:
    case Want::kList: Mismatch("string", target); break;
    case Want::kNothing: break;
  }
}

void Decoder::StartObject() {
  if (scope() == Scope::kSkipped) {
    ++frames_.back().count;
    return;
  }
  const Target target = Next();
  const Want want = WantOf(target.field);
  if (want == Want::kSection) {
    OpenSection(target.field);
    return;
  }
  if (want != Want::kNothing) Mismatch("object", target);
  Skip();
}

void Decoder::StartArray() {
  if (scope() == Scope::kSkipped) {
    ++frames_.back().count;
    return;
  }
  const Target target = Next();
  const Want want = WantOf(target.field);
  if (want == Want::kList) {
    earlier_admins_ = enterprise().SuperAdmins ? std::move(*enterprise().SuperAdmins) : TextList();
    enterprise().SuperAdmins.emplace();
    frames_.push_back({Scope::kSuperAdmins});
    return;
  }
  if (want != Want::kNothing) Mismatch("array", target);
  Skip();
}

void Decoder::Key(std::string& key) {
  if (scope() == Scope::kSkipped) return;
  pending_ = {Field::kUnknown};
  for (const SchemaKey& candidate : kSchema) {
    if (candidate.scope == scope() && FoldedEquals(key, candidate.name)) {
      pending_ = {candidate.field};
      return;
    }
  }
  if (scope() != Scope::kCustom) return;
  for (size_t i = 0; i < std::size(kThemeColours); ++i) {
    if (FoldedEquals(key, kThemeColours[i].key)) {
      pending_ = {Field::kColour, i};
      return;
    }
  }
}

void Decoder::Close() {
  Frame& frame = frames_.back();
  if (frame.scope == Scope::kSkipped && --frame.count > 0) return;
  // The new list has taken from the earlier one what shows through its
  // nulls; the earlier entries past its end are dropped with the rest.
  if (frame.scope == Scope::kSuperAdmins) earlier_admins_ = TextList();
  frames_.pop_back();
}

// The text fields besides a super_admins entry, which a TextList holds.
std::string& Decoder::Text(Target target) {
  if (target.field == Field::kLogo) return enterprise().Logo;
  return custom().*kThemeColours[target.index].field;
}

void Decoder::OpenSection(Field field) {
  switch (field) {
    case Field::kRoot:
      frames_.push_back({Scope::kConfig});
      return;
    case Field::kEnterprise:
      if (!config_.Enterprise) config_.Enterprise.emplace();
      frames_.push_back({Scope::kEnterprise});
      return;
    case Field::kTheme:
      if (!enterprise().Theme) enterprise().Theme.emplace();
      frames_.push_back({Scope::kTheme});
      return;
    default:
      if (!theme().Custom) theme().Custom.emplace();
      frames_.push_back({Scope::kCustom});
      return;
  }
}

void Decoder::ClearSection(Field field) {
  switch (field) {
    case Field::kRoot: config_ = Config{}; return;
    case Field::kEnterprise: config_.Enterprise.reset(); return;
    case Field::kTheme: enterprise().Theme.reset(); return;
    default: theme().Custom.reset(); return;
  }
}

void Decoder::Mismatch(std::string_view kind, Target target) {
  if (mismatch_) return;
  mismatch_ = "cannot decode " + std::string(kind) + " into " + PathOf(target) + ": expected " +
              std::string(WantName(WantOf(target.field)));
}

std::string Decoder::PathOf(Target target) const {
  if (target.field == Field::kRoot) return "the configuration";
  if (target.field == Field::kAdmin) return "enterprise.super_admins[" + std::to_string(target.index) + "]";
  std::string path;
  for (const Frame& frame : frames_) {
    switch (frame.scope) {
      case Scope::kEnterprise: path += "enterprise."; break;
      case Scope::kTheme: path += "theme."; break;
      case Scope::kCustom: path += "custom."; break;
      default: break;
    }
  }
  return path += NameOf(target);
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
