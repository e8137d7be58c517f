// SPDX-License-Identifier: Apache-2.0
#include "envwright/text_list.h"

#include "common/huge_pages.h"

namespace envwright {

// Packs the texts end to end in bytes_, with ends_ recording where each stops, so neighbouring
// offsets bound an entry.
TextList::TextList(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) push_back(text);
}

std::string_view TextList::operator[](std::size_t i) const {
  std::size_t start = i == 0 ? 0 : ends_[i - 1];
  return std::string_view(bytes_).substr(start, ends_[i] - start);
}

void TextList::reserve(std::size_t entries) {
  ends_.reserve(entries);
  // Must follow the reserve, which may move the buffer.
  kit::PreferHugePages(ends_.data(), ends_.capacity() * sizeof(ends_[0]));
}

void TextList::push_back(std::string_view text) {
  bytes_.append(text);
  ends_.push_back(bytes_.size());
}

void TextList::replace_back(std::string_view text) {
  // Cuts back to where the last text began: ends_ of {5, 8} resizes to 5.
  bytes_.resize(ends_.size() == 1 ? 0 : ends_[ends_.size() - 2]);
  bytes_.append(text);
  ends_.back() = bytes_.size();
}

}  // namespace envwright
