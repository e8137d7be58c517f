#include "common/base64.h"

#include <array>
#include <cstdint>

namespace kit {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr auto kDecode = MakeDecodeTable();

}  // namespace

void EncodeBase64(std::string_view in, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  std::size_t n = in.size();
  std::size_t whole = n - n % 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
    out += 4;
  }
  if (n % 3 == 1) {
    std::uint32_t v = std::uint32_t{p[whole]} << 16;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = '=';
    out[3] = '=';
  } else if (n % 3 == 2) {
    std::uint32_t v = (std::uint32_t{p[whole]} << 16) | (std::uint32_t{p[whole + 1]} << 8);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = '=';
  }
}

void AppendBase64(std::string_view in, std::string& out) {
  std::size_t start = out.size();
  out.resize(start + Base64EncodedSize(in.size()));
  EncodeBase64(in, out.data() + start);
}

std::optional<std::string> DecodeBase64(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;    // characters in the current group, padding included
  int padding = 0;  // "=" seen in the current group
  bool finished = false;
  for (char c : in) {
    if (c == '\r' || c == '\n') continue;
    if (finished) return std::nullopt;
    if (c == '=') {
      // Padding may only fill the third and fourth places of a group.
      if (count < 2) return std::nullopt;
      ++padding;
    } else {
      std::uint8_t v = kDecode[static_cast<unsigned char>(c)];
      if (v == kInvalid || padding != 0) return std::nullopt;
      group = (group << 6) | v;
    }
    if (++count < 4) continue;
    group <<= 6 * padding;
    out.push_back(static_cast<char>(group >> 16));
    if (padding < 2) out.push_back(static_cast<char>((group >> 8) & 0xff));
    if (padding < 1) out.push_back(static_cast<char>(group & 0xff));
    finished = padding != 0;
    group = 0;
    count = 0;
    padding = 0;
  }
  if (count != 0) return std::nullopt;
  return out;
}

}  // namespace kit
