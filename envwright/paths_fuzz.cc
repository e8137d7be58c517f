// SPDX-License-Identifier: Apache-2.0
// Holds path cleaning and extension finding to their laws on any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "envwright/paths.h"

namespace {

// std::abort also stops the run in a build with NDEBUG, where assert would check nothing.
void Require(bool ok) {
  if (!ok) std::abort();
}

bool HasElement(std::string_view path, std::string_view element) {
  std::size_t start = 0;
  // The bound is inclusive so that the empty element after a trailing slash is compared too: "a/"
  // holds "a" and "".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == element) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);

  std::string clean = envwright::CleanPath(path);
  Require(!clean.empty());
  // Cleaning must be idempotent: a cleaned path has nothing left to remove.
  Require(envwright::CleanPath(clean) == clean);
  Require(clean.find("//") == std::string::npos);
  Require(clean == "/" || clean.back() != '/');
  Require(clean == "." || !HasElement(clean, "."));
  Require((clean.front() == '/') == (!path.empty() && path.front() == '/'));
  // Only a rooted result is free of "..", since a relative one such as "../a" keeps those it
  // cannot remove.
  if (clean.front() == '/') Require(!HasElement(clean, ".."));

  std::string_view extension = envwright::Extension(path);
  Require(path.ends_with(extension));
  if (!extension.empty()) {
    Require(extension.front() == '.');
    Require(extension.find('/') == std::string_view::npos);
    // The search starts at 1 to skip the extension's own leading dot.
    Require(extension.find('.', 1) == std::string_view::npos);
  }
  return 0;
}
