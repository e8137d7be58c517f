// SPDX-License-Identifier: Apache-2.0
#include "common/secret.h"

#include <algorithm>
#include <utility>

namespace kit {

SecretString::SecretString(std::string&& text) : text_(std::move(text)) { WipeString(text); }

SecretString::SecretString(std::string_view text) {
  text_.reserve(text.size());
  text_.append(text);
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    WipeString(text_);
    text_ = std::move(other.text_);
  }
  return *this;
}

void SecretString::reserve(std::size_t capacity) {
  if (capacity <= text_.capacity()) return;
  std::string larger;
  larger.reserve(capacity);
  larger.append(text_);
  WipeString(text_);
  text_.swap(larger);
}

void SecretString::MakeRoom(std::size_t extra) {
  if (extra <= text_.capacity() - text_.size()) return;
  reserve(std::max(text_.size() + extra, 2 * text_.capacity()));
}

void SecretString::append(std::string_view text) {
  MakeRoom(text.size());
  text_.append(text);
}

void SecretString::push_back(char c) {
  MakeRoom(1);
  text_.push_back(c);
}

void SecretString::resize(std::size_t size) {
  if (size > text_.size()) MakeRoom(size - text_.size());
  text_.resize(size);
}

}  // namespace kit
