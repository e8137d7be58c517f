// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a YAML configuration: the reader must either fill the
// records or return an error, never crash, hang or run away with memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "envwright/config.h"
#include "envwright/yaml/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  envwright::Config config;
  kit::Status status = envwright::DecodeYaml(std::string_view(reinterpret_cast<const char*>(data), size), config);
  // A failure always explains itself.
  if (!status && status.error().message.empty()) __builtin_trap();
  // However many values are wrong, the error is its first line, at most a
  // hundred mismatches and the count of the rest.
  if (!status) {
    const std::string& message = status.error().message;
    if (std::count(message.begin(), message.end(), '\n') > 101) __builtin_trap();
  }
  return 0;
}
