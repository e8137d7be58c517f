// SPDX-License-Identifier: Apache-2.0
#include "envwright/json/json_parser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8.h"

namespace envwright {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The code point of a well-formed sequence of `length` bytes.
uint32_t DecodeUtf8(std::string_view s, size_t length) {
  // Payload bits of the lead byte, indexed by sequence length; entry 0 only keeps the index equal
  // to the length. For E2 84 AA, length 3, the lead gives 2, and the two later bytes add six bits
  // each: 2, then 0x84, then 0x212A.
  static constexpr uint32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t code_point = static_cast<unsigned char>(s[0]) & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) code_point = code_point << 6 | (static_cast<unsigned char>(s[i]) & 0x3Fu);
  return code_point;
}

// Picks the shortest form that holds the code point. 0x20AC falls in the three-byte range and
// splits into 2, 2 and 0x2C, written as E2 82 AC. UnicodeEscape never returns a surrogate half, so
// what is appended here stays valid UTF-8.
void AppendUtf8(std::string& out, uint32_t code_point) {
  const auto put = [&out](uint32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | code_point >> 6);
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | code_point >> 12);
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | code_point >> 18);
    put(0x80 | (code_point >> 12 & 0x3F));
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

// Fills from the right, so short values are padded with zeros: 9 in four digits gives 0009.
std::string Hex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xF];
  return out;
}

std::optional<uint32_t> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one document. Containers are tracked on an explicit stack rather
// than by recursion, so no nesting depth can exhaust the call stack.
class Parser {
 public:
  Parser(std::string_view in, JsonEvents& events) : in_(in), events_(events) {}

  // Meant for one call per Parser, since the position and the stack are not reset.
  kit::Status Run();

 private:
  enum class Open : uint8_t { kObject, kArray };

  bool AtEnd() const { return pos_ >= in_.size(); }
  bool At(char c) const { return !AtEnd() && in_[pos_] == c; }
  bool AtDigit() const { return !AtEnd() && IsDigit(in_[pos_]); }
  void SkipSpace();

  // Reads a value. Returns true when it opened a container with content;
  // then its first element, or the value of its first member, follows.
  kit::Result<bool> Value();
  // Closes the containers that a complete value completes. Returns true
  // when another element or member value follows, false at the end of the
  // document.
  kit::Result<bool> AfterValue();
  // Reads a key and the colon behind it.
  kit::Status MemberKey();
  kit::Status Literal(std::string_view word);
  kit::Status Number();
  kit::Status String(std::string& out);
  kit::Status Escape(std::string& out);
  kit::Result<uint32_t> UnicodeEscape();
  // Does not move pos_, so a caller can look ahead and still leave the digits unread.
  std::optional<uint32_t> HexQuad(size_t at) const;

  std::unexpected<kit::Error> SyntaxError(size_t at, std::string_view problem) const;
  // Names what stands at `at`, for "found ..." in an error.
  std::string Found(size_t at) const;

  // A view, not a copy: the input must outlive the parser, and errors are located by reading it
  // again.
  std::string_view in_;
  JsonEvents& events_;
  // Only ever moves forward; looking ahead is done with separate offsets.
  size_t pos_ = 0;
  // Innermost container last. Empty containers are reported by Value and never get here.
  std::vector<Open> open_;
  std::string text_;  // reused for every string and key
};

// Alternates between starting a value and finishing one. For {"a":[1]} Value opens the object and
// reads the key, opens the array, then reads 1; AfterValue then closes both containers and finds
// the end of the input.
kit::Status Parser::Run() {
  for (;;) {
    SkipSpace();
    const kit::Result<bool> opened = Value();
    if (!opened) return kit::Fail(opened.error());
    if (*opened) continue;
    const kit::Result<bool> more = AfterValue();
    if (!more) return kit::Fail(more.error());
    if (!*more) return {};
  }
}

kit::Result<bool> Parser::AfterValue() {
  for (;;) {
    SkipSpace();
    // Must come before open_.back(), which has no meaning on an empty stack. With nothing open the
    // document's one value is complete, so only the end of input may follow.
    if (open_.empty()) {
      if (!AtEnd()) return SyntaxError(pos_, "expected end of input, found " + Found(pos_));
      return false;
    }
    const bool in_array = open_.back() == Open::kArray;
    if (At(',')) {
      ++pos_;
      // The key is read here so that Value always starts at a value, in objects as in arrays. A
      // comma promises another item: in [1,] the next Value call meets the bracket and reports it.
      if (!in_array) {
        if (auto key = MemberKey(); !key) return kit::Fail(key.error());
      }
      return true;
    }
    if (!At(in_array ? ']' : '}')) {
      return SyntaxError(pos_, in_array ? "expected ',' or ']' after an array element, found " + Found(pos_)
                                        : "expected ',' or '}' after an object member, found " + Found(pos_));
    }
    ++pos_;
    open_.pop_back();
    // No return here: the closed container is itself a complete value, so the loop goes on to see
    // what follows it in its parent.
    in_array ? events_.EndArray() : events_.EndObject();
  }
}

void Parser::SkipSpace() {
  while (!AtEnd()) {
    const char c = in_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++pos_;
  }
}

kit::Result<bool> Parser::Value() {
  // Guards the read of in_[pos_] in the switch below.
  if (AtEnd()) return SyntaxError(pos_, "expected a value, found " + Found(pos_));
  kit::Status status;
  switch (in_[pos_]) {
    case '{':
      ++pos_;
      // Reported before the content is looked at, so after a syntax error the receiver may have
      // seen a start without its end.
      events_.StartObject();
      SkipSpace();
      // An empty object is finished here, because MemberKey insists on a key. Returning false
      // sends it to AfterValue like any scalar.
      if (At('}')) {
        ++pos_;
        events_.EndObject();
        return false;
      }
      open_.push_back(Open::kObject);
      if (auto key = MemberKey(); !key) return kit::Fail(key.error());
      return true;
    case '[':
      ++pos_;
      events_.StartArray();
      SkipSpace();
      if (At(']')) {
        ++pos_;
        events_.EndArray();
        return false;
      }
      // The first element is left to the next Value call from Run, which is what keeps nesting off
      // the call stack.
      open_.push_back(Open::kArray);
      return true;
    case '"':
      // The receiver may move from text_; String clears it before each use, so whatever is left in
      // it does no harm.
      status = String(text_);
      if (status) events_.String(text_);
      break;
    case 't':
      status = Literal("true");
      if (status) events_.Boolean(true);
      break;
    case 'f':
      status = Literal("false");
      if (status) events_.Boolean(false);
      break;
    case 'n':
      status = Literal("null");
      if (status) events_.Null();
      break;
    default:
      if (!At('-') && !AtDigit()) return SyntaxError(pos_, "expected a value, found " + Found(pos_));
      status = Number();
  }
  if (!status) return kit::Fail(status.error());
  return false;
}

kit::Status Parser::MemberKey() {
  SkipSpace();
  if (!At('"')) return SyntaxError(pos_, "expected an object key, found " + Found(pos_));
  if (auto key = String(text_); !key) return key;
  // Sent before the colon is checked, so a key may be the last thing reported before an error. The
  // value may reuse the same buffer, so a receiver that needs the key later has to take it during
  // this call.
  events_.Key(text_);
  SkipSpace();
  if (!At(':')) return SyntaxError(pos_, "expected ':' after an object key, found " + Found(pos_));
  ++pos_;
  return {};
}

kit::Status Parser::Literal(std::string_view word) {
  // Does not look past the word. In "trueish" the literal is accepted and reported, and AfterValue
  // then rejects the i.
  for (const char c : word) {
    if (!At(c)) {
      return SyntaxError(pos_, "invalid literal: expected '" + std::string(word) + "', found " + Found(pos_));
    }
    ++pos_;
  }
  return {};
}

kit::Status Parser::Number() {
  // Taken before the sign, so that the reported text includes it.
  const size_t start = pos_;
  if (At('-')) {
    ++pos_;
    if (!AtDigit()) return SyntaxError(pos_, "invalid number: expected a digit after '-', found " + Found(pos_));
  }
  // After a lone zero the digit loop below finds nothing to read, and a fraction or exponent may
  // still follow, as in 0.5 or 0e1.
  if (At('0')) {
    ++pos_;
    // JSON has no octal; a leading zero is far more likely a typo than two
    // values, so say so rather than complain about the next digit.
    if (AtDigit()) return SyntaxError(pos_ - 1, "invalid number: leading zeros are not allowed");
  }
  while (AtDigit()) ++pos_;
  if (At('.')) {
    ++pos_;
    if (!AtDigit()) return SyntaxError(pos_, "invalid number: expected a digit after '.', found " + Found(pos_));
    while (AtDigit()) ++pos_;
  }
  if (At('e') || At('E')) {
    ++pos_;
    if (At('+') || At('-')) ++pos_;
    if (!AtDigit()) return SyntaxError(pos_, "invalid number: expected a digit in the exponent, found " + Found(pos_));
    while (AtDigit()) ++pos_;
  }
  // A view into the input, not into text_, so it stays valid as long as the input does.
  events_.Number(in_.substr(start, pos_ - start));
  return {};
}

kit::Status Parser::String(std::string& out) {
  out.clear();
  ++pos_;  // the opening quote
  for (;;) {
    const size_t run = pos_;
    while (!AtEnd()) {
      // Unsigned, because a plain char may be signed and bytes from 0x80 up would then compare as
      // negative.
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++pos_;
    }
    out.append(in_.substr(run, pos_ - run));
    if (AtEnd()) return SyntaxError(pos_, "invalid string: found end of input before the closing quote");
    const auto c = static_cast<unsigned char>(in_[pos_]);
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c == '\\') {
      if (auto escape = Escape(out); !escape) return escape;
    } else if (c == '\n' || c == '\r') {
      return SyntaxError(pos_, "invalid string: unescaped line break; is the closing quote missing?");
    } else if (c < 0x20) {
      return SyntaxError(pos_, "invalid string: control character U+" + Hex(c, 4) + " must be escaped");
    } else if (const size_t length = kit::Utf8SequenceLength(in_.substr(pos_)); length != 0) {
      out.append(in_.substr(pos_, length));
      pos_ += length;
    } else {
      // Text from other encodings still arrives, each stray byte visibly
      // marked, rather than costing the whole file.
      out.append(kReplacementCharacter);
      // Steps over one byte only, so the next is judged afresh: E2 82 followed by A gives two
      // replacement characters and the A.
      ++pos_;
    }
  }
}

kit::Status Parser::Escape(std::string& out) {
  ++pos_;  // the backslash
  if (AtEnd()) return SyntaxError(pos_, "invalid string: found end of input before the closing quote");
  switch (in_[pos_]) {
    case '"': out.push_back('"'); break;
    case '\\': out.push_back('\\'); break;
    case '/': out.push_back('/'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'u': {
      const kit::Result<uint32_t> code_point = UnicodeEscape();
      if (!code_point) return kit::Fail(code_point.error());
      AppendUtf8(out, *code_point);
      // Returns rather than breaks: UnicodeEscape has already moved past its digits, and the
      // increment below would swallow the next character.
      return {};
    }
    default:
      return SyntaxError(pos_,
                         "invalid string: '\\' must be followed by one of \" \\ / b f n r t u, found " + Found(pos_));
  }
  ++pos_;
  return {};
}

kit::Result<uint32_t> Parser::UnicodeEscape() {
  ++pos_;  // the u
  const std::optional<uint32_t> unit = HexQuad(pos_);
  if (!unit) {
    size_t bad = pos_;
    while (bad < in_.size() && HexDigit(in_[bad])) ++bad;
    return SyntaxError(bad, "invalid string: expected four hexadecimal digits after \\u, found " + Found(bad));
  }
  pos_ += 4;
  constexpr uint32_t kReplacement = 0xFFFD;
  if (*unit >= 0xDC00 && *unit <= 0xDFFF) return kReplacement;  // a low half without its high half
  if (*unit < 0xD800 || *unit > 0xDBFF) return *unit;
  // A high half stands for a character only together with the low half
  // right behind it; alone it is replaced, like a stray byte.
  if (in_.substr(pos_).starts_with("\\u")) {
    const std::optional<uint32_t> low = HexQuad(pos_ + 2);
    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
      // The backslash, the u and four digits of the low half.
      pos_ += 6;
      // Each half carries ten bits. D83D and DE00 give 0x3D shifted to 0xF400, plus 0x200, plus
      // 0x10000, which is 0x1F600.
      return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
    }
  }
  return kReplacement;
}

std::optional<uint32_t> Parser::HexQuad(size_t at) const {
  // The first test keeps the unsigned subtraction from wrapping around.
  if (at > in_.size() || in_.size() - at < 4) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const std::optional<uint32_t> digit = HexDigit(in_[i]);
    if (!digit) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

// Line and column are worked out by rereading the input from its start, so successful parsing pays
// nothing for tracking them.
std::unexpected<kit::Error> Parser::SyntaxError(size_t at, std::string_view problem) const {
  size_t line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < at && i < in_.size(); ++i) {
    // Only a line feed starts a new line; a carriage return counts as a column.
    if (in_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Columns count characters as an editor shows them; a stray byte counts
  // as one, as it does in the decoded text.
  size_t column = 1;
  // Steps by whole characters: in ["é", x] the x is at byte offset 7 and, as é takes two bytes,
  // also in column 7.
  for (size_t i = line_start; i < at && i < in_.size(); ++column) {
    const size_t length = kit::Utf8SequenceLength(in_.substr(i));
    i += length == 0 ? 1 : length;
  }
  if (at > in_.size()) column += at - in_.size();
  return kit::Fail("JSON syntax error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                   std::string(problem));
}

std::string Parser::Found(size_t at) const {
  if (at >= in_.size()) return "end of input";
  const std::string_view rest = in_.substr(at);
  // Tested before the general case, which would print the mark itself, and that is invisible.
  if (rest.starts_with(kByteOrderMark)) return "a byte-order mark";
  if (rest.starts_with("//") || rest.starts_with("/*")) return "a comment";
  const auto c = static_cast<unsigned char>(rest[0]);
  std::string found;
  // Put in double quotes, since three single quotes in a row would be hard to read.
  if (c == '\'') {
    found = "\"'\"";
  } else if (c >= 0x20 && c < 0x7F) {
    found.append("'").append(rest.substr(0, 1)).append("'");
  } else if (const size_t length = kit::Utf8SequenceLength(rest); length == 0) {
    // Length 0 is dealt with first because DecodeUtf8 needs a well-formed sequence.
    found.append("byte 0x").append(Hex(c, 2));
  } else if (const uint32_t code_point = DecodeUtf8(rest, length); code_point < 0xA0) {
    // Control characters would garble the error line; show their number.
    found.append("U+").append(Hex(code_point, 4));
  } else {
    found.append("'").append(rest.substr(0, length)).append("' (U+").append(Hex(code_point, 4)).append(")");
  }
  return found;
}

}  // namespace

kit::Status ParseJson(std::string_view bytes, JsonEvents& events) { return Parser(bytes, events).Run(); }

}  // namespace envwright
