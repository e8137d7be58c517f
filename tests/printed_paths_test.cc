// SPDX-License-Identifier: Apache-2.0
// Paths an operator or a configuration names, with bytes in them that a
// terminal acts on, through every error line that shows them. A file name
// must not set the window's title, clear the screen, write the clipboard or
// start a second "Tessary Config Error:" line for a script to read: the
// control characters come out escaped, every other byte as it is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"

namespace {

using namespace std::string_literals;
using kit::testing::BinPath;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::RunResult;
using kit::testing::TempDir;

const std::string kErrorLine = "Tessary Config Error:  ";

// A name as typed, and as an error line must show it. None holds a dot or
// a slash, so each can also end a file name as its extension. Only names
// of UTF-8 text can stand in a configuration, which is text.
struct Name {
  std::string typed;
  std::string shown;
  bool text = true;
};

const Name kNames[] = {
    {"title\x1B]0;owned\a", "title\\x1B]0;owned\\x07"},
    {"clip\x1B]52;c;aGk=\x1B\\", "clip\\x1B]52;c;aGk=\\x1B\\"},
    {"clear\x1B[2J\x1B[H", "clear\\x1B[2J\\x1B[H"},
    {"lf\nTessary Config Error:  forged", "lf\\nTessary Config Error:  forged"},
    {"cr\rover", "cr\\rover"},
    {"tab\tbel\a", "tab\\tbel\\x07"},
    {"del\x7F\x01\x1F", "del\\x7F\\x01\\x1F"},
    {"Gr\xC3\xBC\xC3\x9F"
     "e-\xE6\x97\xA5\xE6\x9C\xAC",
     "Gr\xC3\xBC\xC3\x9F"
     "e-\xE6\x97\xA5\xE6\x9C\xAC"},
    {"high\x9B\xFF", "high\x9B\xFF", false},
};

// `text` in a YAML double-quoted scalar, or in a JSON string: every byte
// below 0x20, DEL and the quoting characters by escapes, the rest as is.
std::string Quoted(const std::string& text, bool json) {
  std::string out = "\"";
  for (unsigned char c : text) {
    char escape[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, json ? "\\u%04X" : "\\x%02X", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

class PrintedPathsTest : public ::testing::Test {
 protected:
  RunResult Run(const std::string& program, std::vector<std::string> args) {
    args.insert(args.begin(), BinPath(program));
    RunOptions options;
    options.cwd = dir_.path();
    options.env["TMPDIR"] = dir_.path();
    return RunProgram(args, options);
  }

  // Runs envwright on a configuration whose logo is `logo`.
  RunResult RunWithLogo(const std::string& logo, bool json) {
    std::string config = json ? dir_.WriteFile("admin.json", "{\"enterprise\": {\"logo\": " + Quoted(logo, true) + "}}")
                              : dir_.WriteFile("admin.yaml", "enterprise:\n  logo: " + Quoted(logo, false) + "\n");
    return Run("envwright", {"-config", config, "-outfile", "out.vars"});
  }

  TempDir dir_;
};

TEST_F(PrintedPathsTest, EveryErrorLineEscapesTheControlCharactersOfAName) {
  dir_.WriteFile("plain.yaml", "enterprise: {}\n");
  for (const Name& name : kNames) {
    SCOPED_TRACE(name.shown);
    RunResult config = Run("envwright", {"-config", dir_.Join(name.typed + ".yaml")});
    EXPECT_EQ(config.out, kErrorLine + "open " + dir_.Join(name.shown) + ".yaml: No such file or directory\n");

    ASSERT_EQ(mkfifo(dir_.Join(name.typed).c_str(), 0600), 0);
    RunResult outfile = Run("envwright", {"-config", "plain.yaml", "-outfile", name.typed});
    EXPECT_EQ(outfile.out, kErrorLine + "replace " + name.shown + ": a named pipe, not a regular file\n");
    EXPECT_EQ(outfile.exit_code, 1);

    RunResult key = Run("sealwright", {"-key", name.typed + ".pem", "-commonName", "Signer"});
    EXPECT_EQ(key.exit_code, 2);
    EXPECT_EQ(key.out, "");
    EXPECT_TRUE(key.err.starts_with("panic: open " + name.shown + ".pem: No such file or directory\n\n")) << key.err;

    if (!name.text) continue;
    for (bool json : {false, true}) {
      RunResult logo = RunWithLogo(name.typed + ".png", json);
      EXPECT_EQ(logo.out, kErrorLine + "open " + name.shown + ".png: No such file or directory\n") << "json " << json;
    }
    dir_.WriteFile("logo." + name.typed, "image");
    RunResult extension = RunWithLogo("logo." + name.typed, false);
    EXPECT_EQ(extension.out, kErrorLine + "unsupported image format: ." + name.shown + "\n");
  }
}

// A NUL byte can only come from the configuration; the system would stop
// reading the name there, so the open is refused, and the byte is not
// printed raw either.
TEST_F(PrintedPathsTest, ANulByteInALogoPathIsShownEscaped) {
  for (bool json : {false, true}) {
    RunResult logo = RunWithLogo("logo\0\x1B[2J.png"s, json);
    EXPECT_EQ(logo.out, kErrorLine + "open logo\\x00\\x1B[2J.png: Invalid argument\n") << "json " << json;
    EXPECT_EQ(logo.exit_code, 1);
  }
}

// The warning about a logo too long for the environment goes to standard
// error while the run succeeds, so it is easily missed in review: it
// escapes the name like every error line.
TEST_F(PrintedPathsTest, TheLogoWarningEscapesThePath) {
  dir_.WriteFile("big\x1B[2J\n.png", std::string(100000, 'x'));
  RunResult logo = RunWithLogo("big\x1B[2J\n.png", false);
  EXPECT_EQ(logo.exit_code, 0) << logo.out;
  EXPECT_TRUE(logo.err.starts_with("warning: logo big\\x1B[2J\\n.png: ALT_LOGO takes ")) << logo.err;
  EXPECT_EQ(logo.err.find('\n'), logo.err.size() - 1) << logo.err;
}

// The option parser's complaints quote the argument exactly as typed, as
// the shell's own tools do.
TEST_F(PrintedPathsTest, OptionComplaintsQuoteTheArgumentAsTyped) {
  RunResult undefined = Run("envwright", {"-\x1B[2Jx=1"});
  EXPECT_EQ(undefined.exit_code, 2);
  EXPECT_TRUE(undefined.err.starts_with("flag provided but not defined: -\x1B[2Jx\n")) << undefined.err;
  RunResult syntax = Run("sealwright", {"---\a"});
  EXPECT_EQ(syntax.exit_code, 2);
  EXPECT_TRUE(syntax.err.starts_with("bad flag syntax: ---\a\n")) << syntax.err;
}

}  // namespace
