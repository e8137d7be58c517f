// SPDX-License-Identifier: Apache-2.0
// The command-line option parser shared by envwright and sealwright.
//
// Options are -name value, -name=value, or the same with two dashes. Parsing
// stops at the first word that is not an option, at a lone "-", and after a
// "--". Every option takes a text value; the last occurrence wins.
#ifndef KIT_COMMON_FLAGS_H_
#define KIT_COMMON_FLAGS_H_

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace kit {

class FlagSet {
 public:
  enum class Outcome { kParsed, kHelp, kError };

  // What Parse found. On kError, `message` is the one-line complaint.
  struct ParseResult {
    Outcome outcome;
    std::string message;
  };

  // `program` is the program name exactly as invoked (argv[0]); it heads the
  // usage listing.
  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Declares a text option with its default value and usage text.
  void Define(std::string name, std::string default_value, std::string usage);

  // Reads `args`, the arguments behind the program name. Writes nothing.
  ParseResult Parse(std::span<const char* const> args);

  // The current value of a declared option.
  const std::string& Value(std::string_view name) const;

  // The usage listing: a header line and one entry per option, sorted by
  // name.
  std::string Usage() const;

  // Parses argv[1..]; on a help request writes the usage listing to standard
  // error and exits 0, on an error writes the message and the listing there
  // and exits 2.
  void ParseOrExit(int argc, const char* const* argv);

 private:
  struct Flag {
    std::string value;
    std::string default_value;
    std::string usage;
  };

  std::string program_;
  std::map<std::string, Flag, std::less<>> flags_;  // ordered by name bytes
};

// Quotes `text` between double quotes with backslash escapes for the quote,
// the backslash, control characters and bytes that are not UTF-8, leaving
// printable characters as they are.
std::string QuoteForUsage(std::string_view text);

}  // namespace kit

#endif  // KIT_COMMON_FLAGS_H_
