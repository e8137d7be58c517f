// SPDX-License-Identifier: Apache-2.0
#include "common/pem.h"

#include "common/base64.h"
#include "common/secret.h"
#include "common/wipe.h"

namespace kit {
namespace {

constexpr std::string_view kDashes = "-----";
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::size_t kBytesPerLine = 48;  // 64 base64 characters

std::string_view TrimRightBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits off the first line of `rest`. The line excludes its line feed, a
// carriage return before it, and blanks and tabs at its end.
std::string_view TakeLine(std::string_view& rest) {
  std::size_t lf = rest.find('\n');
  std::string_view line = rest.substr(0, lf);
  rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
  if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return TrimRightBlanks(line);
}

// Moves `rest` behind the next begin marker; false when there is none.
bool SkipToBeginLine(std::string_view& rest) {
  if (rest.starts_with(kBegin)) {
    rest.remove_prefix(kBegin.size());
    return true;
  }
  std::size_t at = rest.find("\n-----BEGIN ");
  if (at == std::string_view::npos) return false;
  rest.remove_prefix(at + 1 + kBegin.size());
  return true;
}

bool IsBase64Text(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=' || c == '\r' || c == '\n';
}

// Number of base64 characters in a body, or nullopt at the first character
// that base64 can never hold. Stopping there keeps a file full of candidate
// blocks that share one far end line from costing quadratic time.
std::optional<std::size_t> CountBodyCharacters(std::string_view text) {
  std::size_t count = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t') continue;
    if (!IsBase64Text(c)) return std::nullopt;
    ++count;
  }
  return count;
}

// Decodes a body into `out`. The text without its blanks and tabs is
// gathered once, at its exact size, so no outgrown copy of a key's text is
// left behind, and it is wiped after decoding.
bool DecodeBody(std::string_view text, std::string& out) {
  std::optional<std::size_t> count = CountBodyCharacters(text);
  if (!count) return false;
  std::string body;
  WipeOnExit wipe_body(body);
  body.reserve(*count);
  for (char c : text) {
    if (c != ' ' && c != '\t') body.push_back(c);
  }
  std::optional<std::string> bytes = DecodeBase64(body);
  if (!bytes) return false;
  out = std::move(*bytes);
  // A short result was copied, not moved, and its first home keeps it.
  WipeString(*bytes);
  return true;
}

// Moves `rest` past the header lines at its start, those holding a colon,
// and says whether there were any. They are not kept: nothing reads them,
// and a file of nothing but header lines would cost many times its size.
bool SkipHeaderLines(std::string_view& rest) {
  bool any = false;
  while (!rest.empty()) {
    std::string_view next = rest;
    if (TakeLine(next).find(':') == std::string_view::npos) break;
    rest = next;
    any = true;
  }
  return any;
}

// Finds end markers for the candidate blocks. The candidates only move
// forward, so one search serves every candidate that starts before the
// marker it found, and the scan stays linear in the size of the data.
class EndMarkerFinder {
 public:
  explicit EndMarkerFinder(std::string_view data) : data_(data) {}

  // Offset in `rest`, a suffix of the data, of the next "\n-----END ".
  std::size_t FindIn(std::string_view rest) {
    std::size_t start = data_.size() - rest.size();
    if (!searched_ || (found_ != std::string_view::npos && found_ < start)) {
      found_ = data_.find(kEndMarker, start);
      searched_ = true;
    }
    return found_ == std::string_view::npos ? found_ : found_ - start;
  }

 private:
  static constexpr std::string_view kEndMarker = "\n-----END ";
  std::string_view data_;
  std::size_t found_ = std::string_view::npos;
  bool searched_ = false;
};

}  // namespace

Status WritePem(Writer& out, std::string_view label, std::string_view bytes) {
  std::string begin = std::string(kBegin).append(label).append(kDashes).append("\n");
  if (auto s = out.Write(begin); !s) return s;
  char line[64 + 1];
  while (!bytes.empty()) {
    std::string_view chunk = bytes.substr(0, kBytesPerLine);
    bytes.remove_prefix(chunk.size());
    std::size_t n = Base64EncodedSize(chunk.size());
    EncodeBase64(chunk, line);
    line[n] = '\n';
    Status written = out.Write(std::string_view(line, n + 1));
    WipeMemory(line, sizeof line);
    if (!written) return written;
  }
  std::string end = std::string(kEnd).append(label).append(kDashes).append("\n");
  return out.Write(end);
}

PemBlock::~PemBlock() { WipeString(bytes); }

std::optional<PemBlock> FindPemBlock(std::string_view data) {
  std::string_view rest = data;
  EndMarkerFinder end_markers(data);
  while (SkipToBeginLine(rest)) {
    std::string_view type_line = TakeLine(rest);
    if (!type_line.ends_with(kDashes)) continue;
    std::string_view label = type_line.substr(0, type_line.size() - kDashes.size());
    bool has_headers = SkipHeaderLines(rest);

    // Without headers the end line may directly follow the begin line.
    std::size_t body_end;
    std::size_t trailer_at;
    if (!has_headers && rest.starts_with(kEnd)) {
      body_end = 0;
      trailer_at = kEnd.size();
    } else {
      std::size_t at = end_markers.FindIn(rest);
      if (at == std::string_view::npos) continue;
      body_end = at;
      trailer_at = at + 1 + kEnd.size();
    }

    std::string_view trailer = rest.substr(trailer_at);
    std::size_t trailer_size = label.size() + kDashes.size();
    if (trailer.size() < trailer_size) continue;
    if (!trailer.starts_with(label) || trailer.substr(label.size(), kDashes.size()) != kDashes) {
      continue;
    }
    std::string_view end_rest = trailer.substr(trailer_size);
    if (!TakeLine(end_rest).empty()) continue;

    PemBlock block;
    // The label is copied before the bytes exist, so that a failed
    // allocation cannot strand them outside the block that wipes them.
    block.label = std::string(label);
    if (!DecodeBody(rest.substr(0, body_end), block.bytes)) continue;
    return block;
  }
  return std::nullopt;
}

}  // namespace kit
