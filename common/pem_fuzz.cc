// SPDX-License-Identifier: Apache-2.0
// Any bytes into the PEM reader: it must never crash, and a block it finds
// must read back the same once written in the strict form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/pem.h"
#include "common/testing/recording_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto block = kit::FindPemBlock(input);
  if (!block) return 0;
  kit::testing::RecordingWriter out;
  if (!kit::WritePem(out, block->label, block->bytes)) std::abort();
  auto again = kit::FindPemBlock(out.Text());
  if (!again || again->label != block->label || again->bytes != block->bytes) {
    std::abort();
  }
  return 0;
}
