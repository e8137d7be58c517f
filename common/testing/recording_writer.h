// SPDX-License-Identifier: Apache-2.0
// A Writer for tests: keeps every write it is given and can be told to fail.
#ifndef KIT_COMMON_TESTING_RECORDING_WRITER_H_
#define KIT_COMMON_TESTING_RECORDING_WRITER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/output.h"

namespace kit::testing {

class RecordingWriter final : public Writer {
 public:
  // Fails with `failure` from the `fail_from`-th write on (counting from 0);
  // never when `fail_from` is negative.
  explicit RecordingWriter(int fail_from = -1, std::string failure = "write /dev/stdout: No space left on device")
      : fail_from_(fail_from), failure_(std::move(failure)) {}

  Status Write(std::string_view data) override {
    ++attempts;
    if (fail_from_ >= 0 && static_cast<int>(writes.size()) >= fail_from_) return Fail(failure_);
    writes.emplace_back(data);
    return {};
  }

  // Everything written so far, joined.
  std::string Text() const {
    std::string text;
    for (const std::string& w : writes) text += w;
    return text;
  }

  std::vector<std::string> writes;  // the writes that succeeded
  int attempts = 0;                 // every call, failed ones included

 private:
  int fail_from_;
  std::string failure_;
};

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_RECORDING_WRITER_H_
