// SPDX-License-Identifier: Apache-2.0
#include "common/base64.h"

#include <array>
#include <cstdint>

#include "common/wipe.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kit {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr auto kDecode = MakeDecodeTable();

#if defined(__x86_64__)
// Encodes 24 bytes into 32 characters per step while at least 32 bytes are
// left (each step loads 32), and returns how many bytes it consumed, a
// multiple of 3. A logo of many megabytes is encoded on every install, and
// this is about ten times faster than a byte at a time.
//
// Each 128-bit lane takes 12 input bytes; every 3 bytes are spread into a
// 32-bit word, the four 6-bit groups are shifted into the low bits of four
// bytes with two multiplications, and each group value is turned into its
// character by adding an offset that depends on the range it falls in.
__attribute__((target("avx2"))) std::size_t EncodeBase64Avx2(const unsigned char* in, std::size_t n, char* out) {
  // Bytes 0-11 go to lane 0 at positions 4-15, bytes 12-23 to lane 1 at 0-11.
  const __m256i spread = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
  const __m256i gather = _mm256_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1, 14, 15, 13, 14, 11, 12, 10,
                                         11, 8, 9, 7, 8, 5, 6, 4, 5);
  // Offsets from a group value to its character: 'A' for 0-25, 'a' - 26 for
  // 26-51, '0' - 52 for 52-61, then '+' and '/'.
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                                           -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  std::size_t i = 0;
  for (; i + 32 <= n; i += 24) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    v = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, spread), gather);
    __m256i high =
        _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040));
    __m256i low = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010));
    __m256i groups = _mm256_or_si256(high, low);
    __m256i range = _mm256_subs_epu8(groups, _mm256_set1_epi8(51));
    range = _mm256_sub_epi8(range, _mm256_cmpgt_epi8(groups, _mm256_set1_epi8(25)));
    __m256i chars = _mm256_add_epi8(groups, _mm256_shuffle_epi8(offsets, range));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), chars);
    out += 32;
  }
  return i;
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

}  // namespace

void EncodeBase64(std::string_view in, char* out) {
#if defined(__x86_64__)
  if (in.size() >= 32 && HasAvx2()) {
    std::size_t done = EncodeBase64Avx2(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out);
    in.remove_prefix(done);
    out += done / 3 * 4;
  }
#endif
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

namespace {

// Decodes `in` into `out`, which has room for the result; false at the
// first fault, with `out` holding what was decoded before it.
bool DecodeBase64Into(std::string_view in, std::string& out) {
  std::uint32_t group = 0;
  int count = 0;    // characters in the current group, padding included
  int padding = 0;  // "=" seen in the current group
  bool finished = false;
  for (char c : in) {
    if (c == '\r' || c == '\n') continue;
    if (finished) return false;
    if (c == '=') {
      // Padding may only fill the third and fourth places of a group.
      if (count < 2) return false;
      ++padding;
    } else {
      std::uint8_t v = kDecode[static_cast<unsigned char>(c)];
      if (v == kInvalid || padding != 0) return false;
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
  return count == 0;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  if (!DecodeBase64Into(in, out)) {
    // What was decoded before the fault may be part of a private key.
    WipeString(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace kit
