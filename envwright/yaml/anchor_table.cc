// SPDX-License-Identifier: Apache-2.0
#include "envwright/yaml/anchor_table.h"

#include <algorithm>
#include <bit>
#include <span>
#include <utility>

#include "common/huge_pages.h"
#include "common/secure_random.h"

namespace envwright {
namespace {

// Hashes names with keyed SipHash-2-4 and places them by linear probing in two parallel vectors,
// one of places and one of folded hashes. Insert makes room first, then both it and Find fold the
// name's hash and let SlotOf walk to the slot. The capacity is a power of two from 16 up, so a
// mask can stand in for a modulo, and a quarter of the slots stay free, which ends the walk for an
// absent name.
std::uint64_t LoadLittleEndian(const char* p, std::size_t n) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return value;
}

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void Round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void Absorb(std::uint64_t m) {
    v3 ^= m;
    Round();
    Round();
    v0 ^= m;
  }
};

// Three quarters full at most: probes stay short, and the table small
// beside the nodes whose places it holds.
bool Fits(std::size_t count, std::size_t capacity) { return count <= capacity / 4 * 3; }

}  // namespace

std::uint64_t SipHash24(const HashKey& key, std::string_view bytes) {
  SipState s{key[0] ^ 0x736f6d6570736575, key[1] ^ 0x646f72616e646f6d, key[0] ^ 0x6c7967656e657261,
             key[1] ^ 0x7465646279746573};
  std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.Absorb(LoadLittleEndian(bytes.data() + i, 8));
  // The last word holds the 0 to 7 bytes left over, with the length modulo 256 in its top byte.
  // For 15 bytes, 7 fill bits 0-55 and the value 15 goes into bits 56-63. It is absorbed even when
  // no bytes are left over.
  s.Absorb(static_cast<std::uint64_t>(bytes.size()) << 56 |
           LoadLittleEndian(bytes.data() + whole, bytes.size() - whole));
  s.v2 ^= 0xff;
  for (int i = 0; i < 4; ++i) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

kit::Result<HashKey> RandomHashKey() {
  std::array<std::uint8_t, 16> bytes;
  kit::KernelEntropy kernel;
  if (kit::Status status = kernel.Fill(bytes); !status) return kit::Fail(std::move(status.error()));
  auto word = [&](std::size_t at) { return LoadLittleEndian(reinterpret_cast<const char*>(bytes.data()) + at, 8); };
  return HashKey{word(0), word(8)};
}

std::uint32_t AnchorTable::HashOf(std::string_view name) const {
  std::uint64_t hash = SipHash24(key_, name);
  auto folded = static_cast<std::uint32_t>(hash ^ hash >> 32);
  return folded == 0 ? 1 : folded;
}

// Needs a table that isn't empty, since the mask would wrap around otherwise: Insert reserves
// beforehand and Find returns early.
std::size_t AnchorTable::SlotOf(std::string_view name, std::uint32_t hash) const {
  std::size_t mask = places_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    ++probes_;
    if (hashes_[i] == 0) return i;
    // The hashes spare reading the names of places that only share a
    // neighbourhood, which are elsewhere in memory.
    if (hashes_[i] == hash && name_of_(places_[i]) == name) return i;
  }
}

void AnchorTable::Reserve(std::size_t more) {
  // With 12 names in 16 slots, one more exceeds 16 / 4 * 3 = 12, so the capacity doubles to 32,
  // which takes up to 24.
  std::size_t capacity = std::max<std::size_t>(16, places_.size());
  while (!Fits(count_ + more, capacity)) capacity *= 2;
  if (capacity != places_.size()) Grow(capacity);
}

void AnchorTable::Grow(std::size_t capacity) {
  std::vector<std::size_t> old_places = std::move(places_);
  std::vector<std::uint32_t> old_hashes = std::move(hashes_);
  places_.reserve(capacity);
  hashes_.reserve(capacity);
  // Asked for between reserving and assigning, while the new memory is still unwritten; assign
  // then fills it without reallocating.
  kit::PreferHugePages(places_.data(), capacity * sizeof(places_[0]));
  kit::PreferHugePages(hashes_.data(), capacity * sizeof(hashes_[0]));
  places_.assign(capacity, 0);
  hashes_.assign(capacity, 0);
  std::size_t mask = capacity - 1;
  // The stored hashes are reused, so growing neither hashes a name again nor calls name_of_.
  for (std::size_t k = 0; k < old_places.size(); ++k) {
    if (old_hashes[k] == 0) continue;
    // Names are distinct already; only a free slot is needed.
    std::size_t i = old_hashes[k] & mask;
    while (hashes_[i] != 0) i = (i + 1) & mask;
    hashes_[i] = old_hashes[k];
    places_[i] = old_places[k];
  }
}

void AnchorTable::Insert(std::string_view name, std::size_t place) {
  // Runs before the slot is looked up, because growing moves the slots. Replacing a name can
  // therefore grow the table too.
  Reserve(1);
  std::uint32_t hash = HashOf(name);
  std::size_t i = SlotOf(name, hash);
  if (hashes_[i] == 0) ++count_;
  hashes_[i] = hash;
  places_[i] = place;
}

std::optional<std::size_t> AnchorTable::Find(std::string_view name) const {
  if (places_.empty()) return std::nullopt;
  std::size_t i = SlotOf(name, HashOf(name));
  if (hashes_[i] == 0) return std::nullopt;
  return places_[i];
}

}  // namespace envwright
