// SPDX-License-Identifier: Apache-2.0
#include "common/flags.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/output.h"
#include "common/utf8.h"

namespace kit {

// Parses command-line options into a map of named text values and prints the map as a usage
// listing. Define must come first, since Parse refuses names it does not find in the map and Usage
// walks the same entries. Parse only stores values and returns an outcome; ParseOrExit turns that
// outcome into text and an exit status. QuoteForUsage makes default values printable for the
// listing.
std::string QuoteForUsage(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t len = Utf8SequenceLength(text);
    if (len > 1) {
      out.append(text.substr(0, len));
      text.remove_prefix(len);
      continue;
    }
    text.remove_prefix(1);
    // Each continue goes on with the outer loop, so an escaped byte skips the plain output below.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    // A length other than 1 marks a byte that is not UTF-8, so 0xff is escaped as \xff although it
    // is above 0x20.
    if (len == 1 && c >= 0x20 && c != 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  out += '"';
  return out;
}

void FlagSet::Define(std::string name, std::string default_value, std::string usage) {
  // The default is stored twice, so the listing still shows it after Parse has replaced the value.
  Flag flag{default_value, default_value, std::move(usage)};
  flags_.insert_or_assign(std::move(name), std::move(flag));
}

const std::string& FlagSet::Value(std::string_view name) const { return flags_.find(name)->second.value; }

FlagSet::ParseResult FlagSet::Parse(std::span<const char* const> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // An empty word stops parsing just as a lone dash does, and past this test name[0] exists.
    if (arg.size() < 2 || arg[0] != '-') break;
    std::string_view name = arg.substr(1);
    if (name[0] == '-') {
      if (name.size() == 1) break;  // "--" ends the options and is dropped
      name.remove_prefix(1);
    }
    if (name[0] == '-' || name[0] == '=') {
      return {Outcome::kError, "bad flag syntax: " + std::string(arg)};
    }
    std::optional<std::string_view> value;
    // An equals sign in first place was refused above, so the name is
    // never empty.
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      // Only the first equals sign splits: --config=a=b=c gives "a=b=c", and --config= gives an
      // empty value, not a missing one.
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    auto flag = flags_.find(name);
    if (flag == flags_.end()) {
      // Help is tried only after the lookup fails, so a program may define h or help as its own
      // option.
      if (name == "h" || name == "help") return {Outcome::kHelp, {}};
      return {Outcome::kError, "flag provided but not defined: -" + std::string(name)};
    }
    if (!value) {
      if (i + 1 == args.size()) {
        return {Outcome::kError, "flag needs an argument: -" + std::string(name)};
      }
      // Stepping i here consumes the word, so even "--" becomes a value and is not read as an
      // option.
      value = args[++i];
    }
    flag->second.value = std::string(*value);
  }
  return {Outcome::kParsed, {}};
}

std::string FlagSet::Usage() const {
  std::string out = "Usage of " + program_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    out += "  -" + name + " string\n    \t";
    for (char c : flag.usage) {
      out += c;
      // Later lines of a usage text get the same indent as the first.
      if (c == '\n') out += "    \t";
    }
    if (!flag.default_value.empty()) out += " (default " + QuoteForUsage(flag.default_value) + ")";
    out += '\n';
  }
  return out;
}

void FlagSet::ParseOrExit(int argc, const char* const* argv) {
  std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
  // With argc 0 there is no program name to skip, and subspan(1) would reach past the end.
  ParseResult result = Parse(args.subspan(args.empty() ? 0 : 1));
  if (result.outcome == Outcome::kParsed) return;
  std::string text;
  if (result.outcome == Outcome::kError) text = result.message + "\n";
  text += Usage();
  // The exit status carries the outcome; a usage text that cannot be
  // written to standard error has nowhere else to go.
  (void)WriteAll(STDERR_FILENO, text, "/dev/stderr");
  std::exit(result.outcome == Outcome::kHelp ? 0 : 2);
}

}  // namespace kit
