// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/yaml_events.h"

#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "common/utf8.h"
#include "envwright/yaml/yaml_error.h"

namespace envwright {

namespace {

// The characters libyaml's reader lets through: tab, the line breaks, and
// the printable ones.
bool IsYamlPrintable(std::uint32_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 || (c >= 0xA0 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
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

YamlTag TagOf(const yaml_char_t* tag) {
  if (tag == nullptr) return YamlTag::kUntagged;
  std::string_view t(reinterpret_cast<const char*>(tag));
  if (t == "tag:yaml.org,2002:null") return YamlTag::kNull;
  if (t == "tag:yaml.org,2002:binary") return YamlTag::kBinary;
  if (t == "tag:yaml.org,2002:merge") return YamlTag::kMerge;
  return YamlTag::kOther;
}

std::string_view Text(const yaml_char_t* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// `event` in this kit's terms, its texts pointing into it; nullopt for the
// starts of the stream and the document, which say nothing the tree keeps.
std::optional<YamlEvent> Translate(const yaml_event_t& event) {
  YamlEvent e;
  e.line = YamlMarkLine(event.start_mark);
  switch (event.type) {
    case YAML_STREAM_END_EVENT:
    case YAML_DOCUMENT_END_EVENT: e.kind = YamlEvent::Kind::kEnd; return e;
    case YAML_SCALAR_EVENT: {
      const auto& s = event.data.scalar;
      e.kind = YamlEvent::Kind::kScalar;
      e.text = std::string_view(reinterpret_cast<const char*>(s.value), s.length);
      e.anchor = Text(s.anchor);
      e.tag = TagOf(s.tag);
      e.plain = s.style == YAML_PLAIN_SCALAR_STYLE;
      return e;
    }
    case YAML_ALIAS_EVENT:
      e.kind = YamlEvent::Kind::kAlias;
      e.text = Text(event.data.alias.anchor);
      return e;
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      bool sequence = event.type == YAML_SEQUENCE_START_EVENT;
      e.kind = sequence ? YamlEvent::Kind::kSequenceStart : YamlEvent::Kind::kMappingStart;
      e.anchor = Text(sequence ? event.data.sequence_start.anchor : event.data.mapping_start.anchor);
      return e;
    }
    case YAML_SEQUENCE_END_EVENT:
    case YAML_MAPPING_END_EVENT: e.kind = YamlEvent::Kind::kCollectionEnd; return e;
    default: return std::nullopt;
  }
}

}  // namespace

// The parser, the input it reads from and the event it filled in last,
// which the YamlEvent handed out points into.
class YamlEventReader::State {
 public:
  explicit State(std::string_view bytes) : bytes_(bytes), feed_(bytes) {
    if (yaml_parser_initialize(&parser_) == 0) throw std::bad_alloc();
    yaml_parser_set_input(&parser_, &Feed::Read, &feed_);
    std::memset(&event_, 0, sizeof event_);
  }
  ~State() {
    yaml_event_delete(&event_);
    yaml_parser_delete(&parser_);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  kit::Result<YamlEvent> Next() {
    while (!ended_) {
      // The last event's texts are no longer needed: they were copied, or
      // passed over, before this call.
      yaml_event_delete(&event_);
      if (yaml_parser_parse(&parser_, &event_) == 0) return kit::Fail(YamlSyntaxError(parser_, bytes_));
      std::optional<YamlEvent> e = Translate(event_);
      if (!e) continue;
      // Whatever follows the first document stays unread.
      ended_ = e->kind == YamlEvent::Kind::kEnd;
      return *e;
    }
    return YamlEvent{};
  }

 private:
  std::string_view bytes_;
  Feed feed_;
  yaml_parser_t parser_;
  yaml_event_t event_;
  bool ended_ = false;
};

YamlEventReader::YamlEventReader(std::string_view bytes) : state_(std::make_unique<State>(bytes)) {}

YamlEventReader::~YamlEventReader() = default;

kit::Result<YamlEvent> YamlEventReader::Next() { return state_->Next(); }

}  // namespace envwright
