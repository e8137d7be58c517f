// SPDX-License-Identifier: Apache-2.0
// An ordered list of texts held in one buffer.
#ifndef KIT_ENVWRIGHT_TEXT_LIST_H_
#define KIT_ENVWRIGHT_TEXT_LIST_H_

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace envwright {

// The texts of a list such as the super administrators, in order. One
// buffer holds them all, with one offset per entry: a configuration may list
// millions of short names, and a string object per name would cost ten times
// the file that lists them.
class TextList {
 public:
  class Iterator;

  TextList() = default;
  TextList(std::initializer_list<std::string_view> texts);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The `i`-th text; requires i < size().
  std::string_view operator[](std::size_t i) const;
  Iterator begin() const;
  Iterator end() const;

  // Makes room for `entries` texts.
  void reserve(std::size_t entries);
  void push_back(std::string_view text);
  // Replaces the last text; requires !empty().
  void replace_back(std::string_view text);

  friend bool operator==(const TextList& a, const TextList& b) { return a.ends_ == b.ends_ && a.bytes_ == b.bytes_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> ends_;  // where each text ends in bytes_
};

class TextList::Iterator {
 public:
  using value_type = std::string_view;
  using difference_type = std::ptrdiff_t;

  Iterator() = default;
  Iterator(const TextList* list, std::size_t index) : list_(list), index_(index) {}
  std::string_view operator*() const { return (*list_)[index_]; }
  Iterator& operator++() {
    ++index_;
    return *this;
  }
  Iterator operator++(int) {
    Iterator before = *this;
    ++index_;
    return before;
  }
  bool operator==(const Iterator& other) const { return index_ == other.index_; }

 private:
  const TextList* list_ = nullptr;
  std::size_t index_ = 0;
};

inline TextList::Iterator TextList::begin() const { return Iterator(this, 0); }
inline TextList::Iterator TextList::end() const { return Iterator(this, size()); }

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_TEXT_LIST_H_
