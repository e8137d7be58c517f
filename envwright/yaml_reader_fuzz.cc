// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a YAML configuration: the reader must either fill the
// records or return an error, never crash, hang or run away with memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "envwright/config.h"
#include "envwright/yaml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  envwright::Config config;
  kit::Status status = envwright::DecodeYaml(std::string_view(reinterpret_cast<const char*>(data), size), config);
  // A failure always explains itself.
  if (!status && status.error().message.empty()) __builtin_trap();
  return 0;
}
