// SPDX-License-Identifier: Apache-2.0
// Option lines: NUL-separated arguments, parsed against a two-option tool.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/flags.h"

// Cuts arbitrary bytes into words at each NUL, runs them through option parsing, the listing and
// the quoting, and traps if an error comes back without a message. The words must all be stored
// before args is filled, because args points into their strings.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  std::size_t start = 0;
  // The index runs one past the end to close the last word; empty input gives one empty word.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      words.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<const char*> args;
  for (const auto& w : words) args.push_back(w.c_str());
  kit::FlagSet flags("tool");
  flags.Define("config", "", "configPath to Tessary admin config file");
  flags.Define("outfile", "tessary-config.vars", "file to write resulting environment variables to");
  auto result = flags.Parse(args);
  if (result.outcome == kit::FlagSet::Outcome::kError && result.message.empty()) __builtin_trap();
  (void)flags.Usage();
  (void)kit::QuoteForUsage(text);
  return 0;
}
