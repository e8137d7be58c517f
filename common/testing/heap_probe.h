// SPDX-License-Identifier: Apache-2.0
// Watches a test binary's heap: how much it holds at its peak, and whether
// a block still holds a secret when it is given back. Linking heap_probe.cc
// into a test binary replaces its operator new and delete.
#ifndef KIT_COMMON_TESTING_HEAP_PROBE_H_
#define KIT_COMMON_TESTING_HEAP_PROBE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kit::testing {

// Watches from construction to destruction; one probe at a time. Only
// memory that goes through operator new is seen, which is all that
// std::string and std::vector use.
class HeapProbe {
 public:
  // Every block freed while the probe lives is searched for each of
  // `secrets`.
  explicit HeapProbe(std::vector<std::string> secrets = {});
  ~HeapProbe();
  HeapProbe(const HeapProbe&) = delete;
  HeapProbe& operator=(const HeapProbe&) = delete;

  // The most bytes held at once, beyond those held when the probe started.
  std::size_t PeakBytes() const { return peak_ - start_; }

  // The secrets that some freed block still held, in the order given.
  std::vector<std::string> FoundInFreedBlocks() const;

  // Called by operator new and delete.
  void OnAllocate();
  void OnFree(const void* block, std::size_t size);

 private:
  std::vector<std::string> secrets_;
  std::vector<char> found_;
  std::size_t start_ = 0;
  std::size_t peak_ = 0;
};

}  // namespace kit::testing

#endif  // KIT_COMMON_TESTING_HEAP_PROBE_H_
