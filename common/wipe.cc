#include "common/wipe.h"

#include <cstring>

namespace kit {

void WipeMemory(void* data, std::size_t size) {
  if (size != 0) explicit_bzero(data, size);
}

void WipeString(std::string& s) {
  // The bytes past size() may still hold an earlier, longer secret.
  s.resize(s.capacity());
  WipeMemory(s.data(), s.size());
  s.clear();
}

void WipeBytes(std::vector<unsigned char>& v) {
  v.resize(v.capacity());
  WipeMemory(v.data(), v.size());
  v.clear();
}

}  // namespace kit
