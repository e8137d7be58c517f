// SPDX-License-Identifier: Apache-2.0
#include "common/flags.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/testing/run_program.h"

namespace kit {
namespace {

using Outcome = FlagSet::Outcome;

// Checks option parsing, the usage listing and the exiting entry point. Parsing is driven by a
// table: each case gets a new set of two options, and its outcome, message and both values are
// compared, so a case also shows what it must leave untouched. The listing is compared as one
// whole text. The exiting path runs in child processes, where the status and standard error can be
// observed.
FlagSet ToolFlags() {
  FlagSet flags("bin/tool");
  flags.Define("outfile", "tessary-config.vars", "file to write resulting environment variables to");
  flags.Define("config", "", "configPath to Tessary admin config file");
  return flags;
}

// One command line without the program name, and all that must hold after it is parsed. The
// message is compared exactly, so it is empty for anything but an error.
struct ParseCase {
  std::vector<const char*> args;
  Outcome outcome;
  std::string message;
  std::string config;  // expected value after parsing
  std::string outfile;
};

TEST(FlagSetTest, FollowsTheOptionRules) {
  const std::string kDefault = "tessary-config.vars";
  // The tables rest on parsing from left to right and stopping at the first help request or error.
  // In "-config a -h -nosuch" the value is already stored and the unknown option is never reached.
  // Messages name an option with one dash however many were typed.
  const std::vector<ParseCase> cases = {
      {{}, Outcome::kParsed, "", "", kDefault},
      // One or two dashes, value in the next argument or behind "=".
      {{"-config", "a.yaml"}, Outcome::kParsed, "", "a.yaml", kDefault},
      {{"--config", "a.yaml"}, Outcome::kParsed, "", "a.yaml", kDefault},
      {{"-config=a.yaml"}, Outcome::kParsed, "", "a.yaml", kDefault},
      {{"--config=a=b=c"}, Outcome::kParsed, "", "a=b=c", kDefault},
      {{"--config="}, Outcome::kParsed, "", "", kDefault},
      // The next argument is the value whatever it looks like.
      {{"-config", "-outfile"}, Outcome::kParsed, "", "-outfile", kDefault},
      {{"-config", "--"}, Outcome::kParsed, "", "--", kDefault},
      // The last occurrence wins.
      {{"-config", "a", "-config=b"}, Outcome::kParsed, "", "b", kDefault},
      {{"-outfile", "o", "-config", "c"}, Outcome::kParsed, "", "c", "o"},
      // Reading stops at an operand, a lone dash, or "--" (which is dropped).
      {{"run", "-config", "a"}, Outcome::kParsed, "", "", kDefault},
      {{"-", "-config", "a"}, Outcome::kParsed, "", "", kDefault},
      {{"--", "-config", "a"}, Outcome::kParsed, "", "", kDefault},
      {{"-config", "a", "x", "-nosuch"}, Outcome::kParsed, "", "a", kDefault},
      // Help, with one or two dashes and with or without a value.
      {{"-h"}, Outcome::kHelp, "", "", kDefault},
      {{"--help"}, Outcome::kHelp, "", "", kDefault},
      {{"-help=yes"}, Outcome::kHelp, "", "", kDefault},
      {{"-config", "a", "-h", "-nosuch"}, Outcome::kHelp, "", "a", kDefault},
      // Errors.
      {{"---config"}, Outcome::kError, "bad flag syntax: ---config", "", kDefault},
      {{"-=x"}, Outcome::kError, "bad flag syntax: -=x", "", kDefault},
      {{"--=x"}, Outcome::kError, "bad flag syntax: --=x", "", kDefault},
      {{"--nosuch=1"}, Outcome::kError, "flag provided but not defined: -nosuch", "", kDefault},
      {{"-Config", "a"}, Outcome::kError, "flag provided but not defined: -Config", "", kDefault},
      {{"--config"}, Outcome::kError, "flag needs an argument: -config", "", kDefault},
      {{"-config", "a", "--outfile"}, Outcome::kError, "flag needs an argument: -outfile", "a", kDefault},
      {{"-\xff\n"}, Outcome::kError, "flag provided but not defined: -\xff\n", "", kDefault},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Brackets around each argument keep empty ones and those with spaces apart in a failure's
    // trace.
    for (const char* a : c.args) shown += std::string("[") + a + "]";
    SCOPED_TRACE(shown);
    // A new set for each case, since parsed values stay in the set and would leak into the next
    // one.
    FlagSet flags = ToolFlags();
    FlagSet::ParseResult result = flags.Parse(c.args);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.message, c.message);
    // Values are checked after errors too: what was stored before the failing word stays, as in
    // "-config a --outfile", where config is still "a".
    EXPECT_EQ(flags.Value("config"), c.config);
    EXPECT_EQ(flags.Value("outfile"), c.outfile);
  }
}

TEST(FlagSetTest, UsageListsOptionsSortedWithQuotedDefaults) {
  FlagSet flags = ToolFlags();
  // The order is by name, not by definition, as outfile was defined first. An empty default, as
  // config has, prints no "(default ...)" at all.
  EXPECT_EQ(flags.Usage(),
            "Usage of bin/tool:\n"
            "  -config string\n"
            "    \tconfigPath to Tessary admin config file\n"
            "  -outfile string\n"
            "    \tfile to write resulting environment variables to (default \"tessary-config.vars\")\n");

  FlagSet odd("./x");
  // The default mixes every kind of character: the quote, backslash and newline get short escapes,
  // 0x01 and the stray 0xff become hex, and the valid pair c3 a9 passes through unchanged. The
  // two-line usage text shows the indent being repeated.
  odd.Define("b", "say \"hi\"\\\n\x01\xff\xc3\xa9", "two\nlines");
  // "B" is byte 0x42 and "b" is 0x62, so the upper-case name is listed first.
  odd.Define("B", "", "upper case sorts first");
  EXPECT_EQ(odd.Usage(),
            "Usage of ./x:\n"
            "  -B string\n"
            "    \tupper case sorts first\n"
            "  -b string\n"
            "    \ttwo\n"
            "    \tlines (default \"say \\\"hi\\\"\\\\\\n\\x01\\xff\xc3\xa9\")\n");
}

// The process side: messages and the listing on standard error, status 0
// for help and 2 for errors, nothing on standard output.
TEST(FlagSetTest, ParseOrExitWritesToStandardErrorAndExits) {
  struct ExitCase {
    std::vector<const char*> args;
    int status;
    std::string first_line;
  };
  const std::vector<ExitCase> cases = {
      {{"-h"}, 0, "Usage of tool:"},
      {{"-nosuch"}, 2, "flag provided but not defined: -nosuch"},
      {{"-config"}, 2, "flag needs an argument: -config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The block runs in a child process, so its exit does not end the test run. Status 99 is
    // reached only if ParseOrExit returns, which then fails the case. The argument list starts
    // with "tool" because ParseOrExit skips the first entry.
    EXPECT_EXIT(
        {
          FlagSet flags("tool");
          flags.Define("config", "", "configPath to Tessary admin config file");
          std::vector<const char*> argv = {"tool"};
          argv.insert(argv.end(), c.args.begin(), c.args.end());
          flags.ParseOrExit(static_cast<int>(argv.size()), argv.data());
          std::exit(99);
        },
        ::testing::ExitedWithCode(c.status), "^" + c.first_line + "\n");
  }
}

}  // namespace
}  // namespace kit
