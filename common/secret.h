// SPDX-License-Identifier: Apache-2.0
// Holders that wipe the secrets they hold however their scope ends: by a
// return, by an error handed up, or by an exception unwinding the stack.
#ifndef KIT_COMMON_SECRET_H_
#define KIT_COMMON_SECRET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/wipe.h"

namespace kit {

// Wipes `secret`, spare capacity included, when the guard goes away. The
// string must outlive the guard.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& secret) : secret_(secret) {}
  ~WipeOnExit() { WipeString(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& secret_;
};

// A secret text that owns its buffer and wipes it: when it goes away, and
// each time it outgrows the buffer, before the old one goes back to the
// allocator. A plain std::string gives a grown-out-of buffer back with the
// secret still in it, so this type grows only through its own members.
// Where the final size is known, reserve it first: the text is then written
// once and never copied.
//
// The members are named as std::string's, so that code which writes either
// can be shared.
class SecretString {
 public:
  SecretString() = default;
  // Takes over `text`'s buffer. A short text lives inside the std::string
  // object itself, where a move copies it and leaves the original bytes
  // behind, so those are wiped too.
  explicit SecretString(std::string&& text);
  // A copy of `text` in a buffer of its own size.
  explicit SecretString(std::string_view text);
  // The moved-from object is left empty; whatever a move leaves in it is
  // wiped when it goes away.
  SecretString(SecretString&& other) noexcept = default;
  // Wipes the text held before taking `other`'s.
  SecretString& operator=(SecretString&& other) noexcept;
  // Copies would be more places to wipe; none is needed.
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  ~SecretString() { WipeString(text_); }

  // Makes room for `capacity` bytes in all.
  void reserve(std::size_t capacity);
  void append(std::string_view text);
  void push_back(char c);
  // Sets the size; bytes added are zero.
  void resize(std::size_t size);

  char* data() { return text_.data(); }
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  std::size_t capacity() const { return text_.capacity(); }
  bool empty() const { return text_.empty(); }
  std::string_view view() const { return text_; }

 private:
  // Makes room for `extra` more bytes, at least doubling the buffer as
  // std::string would, so that appending stays cheap.
  void MakeRoom(std::size_t extra);

  std::string text_;
};

// `bytes`, wiped when the object goes away. Copies are wiped in turn.
template <std::size_t N>
struct SecretBytes {
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  ~SecretBytes() { WipeMemory(bytes.data(), N); }

  std::array<std::uint8_t, N> bytes{};
};

}  // namespace kit

#endif  // KIT_COMMON_SECRET_H_
