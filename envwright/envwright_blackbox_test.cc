// SPDX-License-Identifier: Apache-2.0
// Runs the built envwright the way an install script does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <regex>

#include "common/testing/limit_sweep.h"
#include "common/testing/run_program.h"
#include "common/testing/sanitizers.h"
#include "common/testing/temp_dir.h"
#include "envwright/config.h"

namespace {

using kit::testing::BinPath;
using kit::testing::kAddressSanitizer;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::RunResult;
using kit::testing::TempDir;

const char kErrorLine[] = "Tessary Config Error:  ";

// Each test runs envwright inside a scratch directory that is also its
// TMPDIR's parent.
class EnvwrightTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(tmp_); }

  RunResult Run(std::vector<std::string> args, RunOptions options = {}) {
    args.insert(args.begin(), BinPath("envwright"));
    options.cwd = dir_.path();
    options.env.try_emplace("PWD", dir_.path());
    options.env.try_emplace("TMPDIR", tmp_);
    return RunProgram(args, options);
  }

  std::vector<std::string> Entries(const std::string& path) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string Usage(const std::string& program) {
    return "Usage of " + program +
           ":\n"
           "  -config string\n"
           "    \tconfigPath to Tessary admin config file\n"
           "  -outfile string\n"
           "    \tfile to write resulting environment variables to (default "
           "\"tessary-config.vars\")\n";
  }

  TempDir dir_;
  std::string tmp_ = dir_.Join("tmp");
};

TEST_F(EnvwrightTest, OptionChecksAndParserOutcomes) {
  const std::string program = BinPath("envwright");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{}, 1, "must supply --config\n", ""},
      {{"-config="}, 1, "must supply --config\n", ""},
      {{"--config", "a.yaml", "--outfile="}, 1, "must supply --outfile\n", ""},
      {{"-outfile", "", "-config", ""}, 1, "must supply --config\n", ""},
      {{"run", "--config", "a.yaml"}, 1, "must supply --config\n", ""},
      {{"-h"}, 0, "", Usage(program)},
      {{"--help=yes", "--config", "a.yaml"}, 0, "", Usage(program)},
      {{"-x"}, 2, "", "flag provided but not defined: -x\n" + Usage(program)},
      {{"-config"}, 2, "", "flag needs an argument: -config\n" + Usage(program)},
      {{"---config=a"}, 2, "", "bad flag syntax: ---config=a\n" + Usage(program)},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " [" + a + "]";
    RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.status) << line;
    EXPECT_EQ(r.out, c.out) << line;
    EXPECT_EQ(r.err, c.err) << line;
  }
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"tmp"});
  EXPECT_TRUE(Entries(tmp_).empty());
}

TEST_F(EnvwrightTest, MissingConfigIsNamedByItsAbsolutePath) {
  std::filesystem::create_directory(dir_.Join("etc"));
  RunResult r = Run({"-config", "etc/../etc/./admin.yaml"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kErrorLine + ("open " + dir_.Join("etc/admin.yaml")) + ": No such file or directory\n");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Entries(tmp_).empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("tessary-config.vars")));
}

TEST_F(EnvwrightTest, AnErrorLineThatCannotBeWrittenKeepsItsStatus) {
  RunOptions full;
  full.stdout_path = "/dev/full";
  EXPECT_EQ(Run({"-config", "missing.yaml"}, full).exit_code, 1);
}

// Memory that runs out, under a cap on the address space as an operator's
// shell sets one, ends the run with the error line: never an abort.
TEST_F(EnvwrightTest, MemoryThatRunsOutIsAnErrorLineNotAnAbort) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than any cap leaves";
  std::filesystem::create_symlink("/dev/zero", dir_.Join("zero.yaml"));
  // Thirty mebibytes of names need several times that to be decoded.
  std::string names = "enterprise:\n  super_admins: [a";
  while (names.size() < (std::size_t{30} << 20)) names += ", a";
  dir_.WriteFile("names.yaml", names + "]\n");
  struct Case {
    const char* file;
    const char* cap_kib;
    std::string want_end;
  };
  const Case cases[] = {
      {"zero.yaml", "1000000", "zero.yaml: file is larger than 67108864 bytes\n"},
      // An endless file takes room for the limit and one copy while it
      // grows, not for twice the limit.
      {"zero.yaml", "170000", "zero.yaml: file is larger than 67108864 bytes\n"},
      {"names.yaml", "120000", "names.yaml: Cannot allocate memory\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.cwd = dir_.path();
    options.env["TMPDIR"] = tmp_;
    RunResult r = RunProgram({"/bin/sh", "-c", std::string("ulimit -v ") + c.cap_kib + "; exec \"$0\" -config \"$1\"",
                              BinPath("envwright"), c.file},
                             options);
    EXPECT_EQ(r.exit_code, 1) << c.file << ": signal " << r.term_signal << ", " << r.err;
    EXPECT_TRUE(r.out.starts_with(kErrorLine) && r.out.ends_with(c.want_end)) << r.out;
    EXPECT_NE(r.out.find(dir_.Join(c.file)), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Entries(tmp_).empty());
  }
}

// Under any cap on the address space envwright succeeds or ends with the
// error line; only the dynamic loader, before envwright runs, may fail
// otherwise (status 127). Just above the smallest cap the loader takes,
// the C++ runtime cannot set aside its room for throwing, and a failed
// allocation there once aborted. Where that band lies moves with the
// release and the build, so it is found at run time: the smallest cap that
// succeeds, by bisection, then every 4 KiB around it.
TEST_F(EnvwrightTest, EveryCapOnTheAddressSpaceEndsInSuccessOrTheErrorLine) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than any cap leaves";
  dir_.WriteFile("admin.yaml",
                 "enterprise:\n  logo: logo.png\n  theme:\n    custom:\n      rgb_accent_1: \"#336699\"\n"
                 "      rgb_link_1: \"#0b5cad\"\n  super_admins:\n    - alice@example.com\n    - bob@example.com\n");
  dir_.WriteFile("logo.png", "\x89PNG\r\n\x1a\n" + std::string(480, 'L'));
  RunOptions options;
  options.cwd = dir_.path();
  options.env["TMPDIR"] = tmp_;
  options.timeout = std::chrono::seconds(30);
  // From 1 MiB under the smallest cap that succeeds, deep in the loader's
  // own failures, to a little above it.
  int error_lines = 0;
  for (const auto& [cap, r] :
       kit::testing::SweepAddressSpaceLimit({BinPath("envwright"), "-config", "admin.yaml"}, options, 1024, 64, 4)) {
    std::string at = "ulimit -v " + std::to_string(cap) + ": ";
    ASSERT_EQ(r.term_signal, 0) << at << "killed by signal " << r.term_signal << ", " << r.err;
    if (r.exit_code == 127 && r.out.empty()) continue;
    ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1) << at << "status " << r.exit_code << ", " << r.err;
    if (r.exit_code == 1) {
      ++error_lines;
      EXPECT_TRUE(r.out.starts_with(kErrorLine) && r.out.ends_with(": Cannot allocate memory\n")) << at << r.out;
    }
    EXPECT_TRUE(Entries(tmp_).empty()) << at;
  }
  // The sweep must have crossed the runs that start and then run out.
  EXPECT_GT(error_lines, 0);
}

// A file with a wrong value every few bytes gets an error of a hundred
// lines and a count, not a line per value.
TEST_F(EnvwrightTest, AFileOfWrongValuesGetsABoundedError) {
  struct Case {
    const char* file;
    std::string head, item, tail;
    std::string first_line;
  };
  const Case cases[] = {
      {"merge.yaml", "enterprise: {theme: {custom: {<<: [", "1,", "1]}}}\n",
       "  line 1: enterprise.theme.custom.<< entry 1: found text `1` where a mapping to merge is expected\n"},
      {"admins.yaml", "enterprise: {super_admins: [", "{},", "{}]}\n",
       "  line 1: enterprise.super_admins entry 1: found a mapping where text is expected\n"},
  };
  constexpr std::size_t kWrong = 200'000;
  for (const Case& c : cases) {
    std::string yaml = c.head;
    for (std::size_t i = 1; i < kWrong; ++i) yaml += c.item;
    dir_.WriteFile(c.file, yaml + c.tail);
    RunResult r = Run({"-config", c.file, "-outfile", "out.env"});
    EXPECT_EQ(r.exit_code, 1) << c.file;
    EXPECT_TRUE(r.out.starts_with(std::string(kErrorLine) + "decoding the YAML configuration failed:\n" + c.first_line))
        << r.out.substr(0, 500);
    EXPECT_TRUE(r.out.ends_with("\n  ... and 199900 more errors\n")) << c.file;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 102) << c.file;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir_.Join("out.env")));
  }
}

// Under a cap on memory: a logo of a type that has no data URL is refused
// for its type, even when its encoding would not fit; a logo whose
// encoding does not fit is named in the error line by the path as
// configured. Either way nothing is written.
TEST_F(EnvwrightTest, LogosUnderAMemoryCap) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than any cap leaves";
  struct Case {
    const char* logo;
    std::uintmax_t size;  // sparse: zeros that take no room on the disk
    std::string want_end;
  };
  const Case cases[] = {
      // The largest logo allowed, whose encoding alone is more than the cap.
      {"big.gif", std::uintmax_t{64} << 20, "unsupported image format: .gif\n"},
      {"big.png", std::uintmax_t{60} << 20, "read big.png: Cannot allocate memory\n"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("logo.yaml", std::string("enterprise:\n  logo: ") + c.logo + "\n");
    dir_.WriteFile(c.logo, "");
    std::filesystem::resize_file(dir_.Join(c.logo), c.size);
    RunOptions options;
    options.cwd = dir_.path();
    options.env["TMPDIR"] = tmp_;
    RunResult r =
        RunProgram({"/bin/sh", "-c", "ulimit -v 80000; exec \"$0\" -config logo.yaml", BinPath("envwright")}, options);
    EXPECT_EQ(r.exit_code, 1) << c.logo << ": signal " << r.term_signal << ", " << r.err;
    EXPECT_EQ(r.out, std::string(kErrorLine) + c.want_end);
    EXPECT_EQ(r.err, "") << c.logo;
    EXPECT_TRUE(Entries(tmp_).empty()) << c.logo;
    EXPECT_FALSE(std::filesystem::exists(dir_.Join("tessary-config.vars"))) << c.logo;
  }
}

// Everything below decodes a real configuration file.

const char kEverythingYaml[] = R"(enterprise:
  logo: logo.png
  theme:
    custom:
      rgb_accent_1: "#111111"
      rgb_background_accent_1: "#222222"
      rgb_background_gradient_start: "#333333"
      rgb_button_1: "#444444"
      rgb_button_2: "#555555"
      rgb_link_1: "#666666"
      rgb_link_2: "#777777"
      rgb_link_light: "#888888"
  super_admins:
    - alice@example.com
    - bob
)";

const char kEverythingLines[] =
    "export ALT_LOGO=\"data:image/png;base64,iVBORw0KGgo=\"\n"
    "export COLOR_OVERRIDE_RGB_ACCENT_1=\"#111111\"\n"
    "export COLOR_OVERRIDE_RGB_BACKGROUND_ACCENT_1=\"#222222\"\n"
    "export COLOR_OVERRIDE_RGB_BACKGROUND_GRADIENT_START=\"#333333\"\n"
    "export COLOR_OVERRIDE_RGB_BUTTON_1=\"#444444\"\n"
    "export COLOR_OVERRIDE_RGB_BUTTON_2=\"#555555\"\n"
    "export COLOR_OVERRIDE_RGB_LINK_1=\"#666666\"\n"
    "export COLOR_OVERRIDE_RGB_LINK_2=\"#777777\"\n"
    "export COLOR_OVERRIDE_RGB_LINK_LIGHT=\"#888888\"\n"
    "export SUPER_ADMINS=\"alice@example.com,bob\"\n";

TEST_F(EnvwrightTest, EverythingSetGivesTheTenLinesInOrder) {
  dir_.WriteFile("logo.png", "\x89PNG\r\n\x1a\n");
  dir_.WriteFile("admin.yaml", kEverythingYaml);
  dir_.WriteFile("admin.json", R"({"enterprise": {
    "logo": "logo.png",
    "theme": {"custom": {
      "rgb_accent_1": "#111111", "rgb_background_accent_1": "#222222",
      "rgb_background_gradient_start": "#333333", "rgb_button_1": "#444444",
      "rgb_button_2": "#555555", "rgb_link_1": "#666666", "rgb_link_2": "#777777",
      "rgb_link_light": "#888888"}},
    "super_admins": ["alice@example.com", "bob"]}}
)");
  for (const char* config : {"admin.yaml", "admin.json"}) {
    std::string out = std::string(config) + ".vars";
    RunResult r = Run({"-config", config, "-outfile", out});
    ASSERT_EQ(r.exit_code, 0) << config << ": " << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFileOrThrow(dir_.Join(out)), kEverythingLines) << config;
    struct stat st;
    ASSERT_EQ(stat(dir_.Join(out).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_TRUE(Entries(tmp_).empty());
}

// Logos from empty to a few base64 groups long, every size: short buffers
// are where an encoder reads or writes past the end of what it was given,
// and only the exact line shows it. coreutils' base64 is the judge.
TEST_F(EnvwrightTest, SmallLogosComeOutWithExactlyTheirBytes) {
  dir_.WriteFile("admin.yaml", "enterprise:\n  logo: logo.svg\n");
  for (std::size_t size = 0; size <= 64; ++size) {
    std::string logo;
    for (std::size_t i = 0; i < size; ++i) logo.push_back(static_cast<char>(0xA5 ^ (i * 37 + size)));
    const std::string path = dir_.WriteFile("logo.svg", logo);
    RunResult r = Run({"-config", "admin.yaml", "-outfile", "out.vars"});
    EXPECT_EQ(r.exit_code, 0) << "a logo of " << size << " bytes: " << r.out;
    if (r.exit_code != 0) continue;
    RunResult encoded = RunProgram({"/usr/bin/base64", "-w0", path});
    ASSERT_EQ(encoded.exit_code, 0) << encoded.err;
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")),
              "export ALT_LOGO=\"data:image/svg+xml;base64," + encoded.out + "\"\n")
        << "a logo of " << size << " bytes";
  }
  EXPECT_TRUE(Entries(tmp_).empty());
}

TEST_F(EnvwrightTest, DefaultOutputFileAndEmptyConfiguration) {
  dir_.WriteFile("tessary-config.vars", "export OLD=\"1\"\n", 0644);
  dir_.WriteFile("empty.yaml", "");
  dir_.WriteFile("null.yml", "enterprise: ~\nother: 1\n");
  for (const char* config : {"empty.yaml", "null.yml"}) {
    RunResult r = Run({"--config=" + std::string(config)});
    ASSERT_EQ(r.exit_code, 0) << config << ": " << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("tessary-config.vars")), "") << config;
  }
}

TEST_F(EnvwrightTest, LogoProblemsAreReportedAndNothingIsWritten) {
  dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
  dir_.WriteFile("logo.gif", "GIF89a");
  dir_.WriteFile("gif.yaml", "enterprise:\n  logo: logo.gif\n  super_admins: [a]\n");
  dir_.WriteFile("missing.yaml", "enterprise:\n  logo: img/none.gif\n");
  struct Case {
    const char* config;
    std::string out;
  };
  const Case cases[] = {
      {"gif.yaml", "unsupported image format: .gif"},
      {"missing.yaml", "open img/none.gif: No such file or directory"},
  };
  for (const Case& c : cases) {
    RunResult r = Run({"-config", c.config, "-outfile", "out.vars"});
    EXPECT_EQ(r.exit_code, 1) << c.config;
    EXPECT_EQ(r.out, kErrorLine + c.out + "\n") << c.config;
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")), "export OLD=\"1\"\n");
  }
  EXPECT_TRUE(Entries(tmp_).empty());
}

// A directory can never be replaced: it is refused before the file is
// written, which would otherwise stay complete in the temporary directory.
TEST_F(EnvwrightTest, OutputThatIsADirectoryIsRefusedBeforeWriting) {
  dir_.WriteFile("admin.yaml", "enterprise:\n  super_admins: [root]\n");
  std::filesystem::create_directory(dir_.Join("sub"));
  dir_.WriteFile("sub/keep", "k");
  for (const char* out : {".", "..", "/", "sub/.", "sub", "sub/"}) {
    RunResult r = Run({"-config", "admin.yaml", "-outfile", out});
    EXPECT_EQ(r.exit_code, 1) << out << ": signal " << r.term_signal;
    EXPECT_EQ(r.out, kErrorLine + ("replace " + std::string(out) + ": a directory, not a regular file\n"));
    EXPECT_TRUE(Entries(tmp_).empty()) << out;
  }
  EXPECT_EQ(Entries(dir_.Join("sub")), std::vector<std::string>{"keep"});
}

TEST_F(EnvwrightTest, MissingTempDirectoryIsNamed) {
  dir_.WriteFile("admin.yaml", "enterprise: {}\n");
  RunOptions options;
  options.env["TMPDIR"] = dir_.Join("no/such/");
  options.unwrapped = true;
  RunResult r = Run({"-config", "admin.yaml"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(std::regex_match(r.out, std::regex(std::string(kErrorLine) + "open " + dir_.Join("no/such") +
                                                 "/tessary-config-[0-9]+: No such file or "
                                                 "directory\n")))
      << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("tessary-config.vars")));
}

// The logo is read to its end, whatever size the file system reports, and
// refused beyond 64 MiB without filling memory first.
TEST_F(EnvwrightTest, LogoFromAPipeADeviceOrAHugeFile) {
  dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
  dir_.WriteFile("admin.yaml", "enterprise:\n  logo: logo.png\n");

  // A writer that is there when envwright opens the pipe, and that sends
  // its bytes in two parts: the second only comes to a read that waits.
  ASSERT_EQ(mkfifo(dir_.Join("logo.png").c_str(), 0600), 0);
  int reader = open(dir_.Join("logo.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  int writer = open(dir_.Join("logo.png").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool sent = write(writer, "012345678", 9) == 9;
    usleep(200000);
    sent = write(writer, "9abcdefgh", 9) == 9 && sent;
    _exit(sent ? 0 : 1);
  }
  close(writer);
  RunResult piped = Run({"-config", "admin.yaml", "-outfile", "out.vars"});
  int status = 0;
  waitpid(child, &status, 0);
  close(reader);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(piped.exit_code, 0) << piped.out;
  EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")),
            "export ALT_LOGO=\"data:image/png;base64,MDEyMzQ1Njc4OWFiY2RlZmdo\"\n");

  dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
  for (const char* kind : {"endless device", "sparse file"}) {
    std::filesystem::remove(dir_.Join("logo.png"));
    if (std::string_view(kind) == "endless device") {
      std::filesystem::create_symlink("/dev/zero", dir_.Join("logo.png"));
    } else {
      dir_.WriteFile("logo.png", "");
      std::filesystem::resize_file(dir_.Join("logo.png"), std::uintmax_t{1} << 30);
    }
    RunResult r = Run({"-config", "admin.yaml", "-outfile", "out.vars"});
    EXPECT_EQ(r.exit_code, 1) << kind << ": signal " << r.term_signal;
    EXPECT_EQ(r.out, kErrorLine + std::string("read logo.png: file is larger than 67108864 bytes\n")) << kind;
    // Compared by size first: a wrong output here is a gigabyte long.
    EXPECT_EQ(std::filesystem::file_size(dir_.Join("out.vars")), 15u) << kind;
    EXPECT_TRUE(Entries(tmp_).empty()) << kind;
  }
}

// Linux passes at most 131072 bytes of one environment string to a new
// program, "ALT_LOGO=" and the final NUL included. A PNG of 98280 bytes
// makes exactly that; one more byte makes a line no program can be started
// with. The file is written either way, and the shell that reads it shows
// where the kernel's limit really is.
TEST_F(EnvwrightTest, ALogoTooLongForTheEnvironmentIsWrittenWithAWarning) {
  dir_.WriteFile("admin.yaml", "enterprise:\n  logo: img/logo.png\n");
  std::filesystem::create_directory(dir_.Join("img"));
  struct Case {
    std::size_t bytes;
    std::string want_err;
  };
  const Case cases[] = {
      {98280, ""},
      {98281,
       "warning: logo img/logo.png: ALT_LOGO takes 131076 bytes in the environment, more than the "
       "kernel's limit of 131072; programs started with it fail with \"Argument list too long\"\n"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("img/logo.png", std::string(c.bytes, 'L'));
    RunResult r = Run({"-config", "admin.yaml", "-outfile", "out.vars"});
    EXPECT_EQ(r.exit_code, 0) << c.bytes << ": " << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.want_err) << c.bytes;
    std::string vars = ReadFileOrThrow(dir_.Join("out.vars"));
    EXPECT_EQ(vars.size(), std::string("export ALT_LOGO=\"data:image/png;base64,\"\n").size() + (c.bytes + 2) / 3 * 4);
    RunOptions options;
    options.cwd = dir_.path();
    RunResult started = RunProgram({"/bin/sh", "-c", ". ./out.vars && exec /bin/true"}, options);
    EXPECT_EQ(started.exit_code == 0, c.want_err.empty()) << c.bytes << ": " << started.err;
  }
}

// A file-size limit (ulimit -f) met while the environment file is written
// fails that write like any other: the error line, and nothing left in
// TMPDIR or at the output path. SIGXFSZ would end the run silently instead.
TEST_F(EnvwrightTest, AFileSizeLimitIsAnErrorLine) {
  dir_.WriteFile("admin.yaml", "enterprise:\n  logo: logo.png\n");
  dir_.WriteFile("logo.png", std::string(60000, 'L'));
  RunOptions options;
  options.cwd = dir_.path();
  options.env["PWD"] = dir_.path();
  options.env["TMPDIR"] = tmp_;
  RunResult r = kit::testing::RunUnderLimit(
      "-f", 20, {BinPath("envwright"), "-config", "admin.yaml", "-outfile", "out.vars"}, options);
  EXPECT_EQ(r.term_signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.out.starts_with(kErrorLine) && r.out.ends_with(": File too large\n")) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Entries(tmp_).empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("out.vars")));
}

// A pipe or a device at the output path is left as it is, and nothing is
// written; a link is replaced itself, whatever it leads to.
TEST_F(EnvwrightTest, OutputThatIsAPipeOrADeviceIsLeftAlone) {
  dir_.WriteFile("admin.yaml", "enterprise:\n  super_admins: [root]\n");
  ASSERT_EQ(mkfifo(dir_.Join("out.fifo").c_str(), 0600), 0);
  struct Case {
    const char* out;
    const char* kind;
  };
  std::vector<Case> cases = {{"out.fifo", "a named pipe"}};
  // The numbers of /dev/null; making a device needs privilege.
  if (mknod(dir_.Join("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    cases.push_back({"null", "a character device"});
  }
  for (const Case& c : cases) {
    struct stat before;
    ASSERT_EQ(lstat(dir_.Join(c.out).c_str(), &before), 0);
    RunResult r = Run({"-config", "admin.yaml", "-outfile", c.out});
    EXPECT_EQ(r.exit_code, 1) << c.out;
    EXPECT_EQ(r.out, kErrorLine + ("replace " + std::string(c.out) + ": " + c.kind + ", not a regular file\n"));
    struct stat after;
    ASSERT_EQ(lstat(dir_.Join(c.out).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.out;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.out;
    EXPECT_TRUE(Entries(tmp_).empty()) << c.out;
  }
  if (cases.size() == 1) std::cout << "[   NOTE   ] no character device: mknod needs privilege\n";

  std::filesystem::create_symlink("out.fifo", dir_.Join("out.link"));
  RunResult r = Run({"-config", "admin.yaml", "-outfile", "out.link"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_FALSE(std::filesystem::is_symlink(dir_.Join("out.link")));
  EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.link")), "export SUPER_ADMINS=\"root\"\n");
  EXPECT_TRUE(std::filesystem::is_fifo(dir_.Join("out.fifo")));
}

// Stops envwright while it writes its temporary file, and looks at the
// temporary directory then and after a signal. The logo is large so that
// writing it takes long enough to be caught.
class EnvwrightStoppedTest : public EnvwrightTest {
 protected:
  void SetUp() override {
    EnvwrightTest::SetUp();
    dir_.WriteFile("admin.yaml", "enterprise:\n  logo: logo.png\n");
    dir_.WriteFile("logo.png", "");
    std::filesystem::resize_file(dir_.Join("logo.png"), std::uintmax_t{48} << 20);
    dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
  }

  // Starts envwright with standard output thrown away. With `unshare`
  // (the words of an unshare command that makes a mount namespace), it
  // runs where /proc is hidden, as in a chroot without it, so that its
  // temporary file has a name from the start. Core dumps are off: the
  // core-dumping signals are sent on purpose.
  pid_t Start(const std::vector<std::string>& unshare = {}) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      if (chdir(dir_.path().c_str()) != 0) _exit(127);
      setenv("TMPDIR", tmp_.c_str(), 1);
      setenv("PWD", dir_.path().c_str(), 1);
      struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      std::string bin = BinPath("envwright");
      if (unshare.empty()) {
        execl(bin.c_str(), bin.c_str(), "-config", "admin.yaml", "-outfile", "out.vars", nullptr);
        _exit(127);
      }
      std::vector<std::string> words = unshare;
      words.insert(words.end(), {"/bin/sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\"", bin, "-config",
                                 "admin.yaml", "-outfile", "out.vars"});
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // The words of an unshare command that can hide /proc here, or none when
  // neither privilege nor a user namespace allows it.
  static std::vector<std::string> UnshareThatHidesProc() {
    for (std::vector<std::string> words : {std::vector<std::string>{"unshare", "-m"}, {"unshare", "-r", "-m"}}) {
      std::vector<std::string> probe = words;
      probe.insert(probe.end(), {"/bin/sh", "-c", "mount -t tmpfs none /proc && ! test -e /proc/self/fd"});
      if (RunProgram(probe).exit_code == 0) return words;
    }
    return {};
  }

  // What the process's descriptor for a file in the temporary directory
  // leads to, or "" when it has none.
  std::string TempDescriptor(pid_t pid) const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      std::string target = std::filesystem::read_symlink(e.path(), ec).string();
      if (!ec && target.starts_with(tmp_ + "/")) return target;
    }
    return "";
  }

  // Starts envwright and stops it while it writes, before its file has a
  // name. Returns its id, or -1 when no run was caught so.
  pid_t StopWhileWriting() {
    for (int attempt = 0; attempt < 10; ++attempt) {
      pid_t pid = Start();
      if (pid < 0) return -1;
      while (TempDescriptor(pid).empty() && !Exited(pid)) {
      }
      kill(pid, SIGSTOP);
      int status = 0;
      if (waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status)) {
        // Caught between naming the file and renaming it, a moment too
        // short to aim at: try again.
        if (TempDescriptor(pid).ends_with(" (deleted)")) return pid;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      for (const auto& e : std::filesystem::directory_iterator(tmp_)) std::filesystem::remove(e.path());
      dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
    }
    return -1;
  }

  static bool Exited(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  }
};

// Whatever ends the run while it writes, even SIGKILL, nothing named is
// left in the temporary directory: the file has no name until it is
// complete. The catchable signals still end the run as that signal.
TEST_F(EnvwrightStoppedTest, ARunEndedWhileWritingLeavesNothing) {
  if (std::getenv("KIT_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "needs envwright as the process itself";
  for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    pid_t pid = StopWhileWriting();
    ASSERT_GT(pid, 0) << "no run was caught writing a file without a name";
    EXPECT_TRUE(Entries(tmp_).empty()) << "signal " << sig << ": a name while writing";
    kill(pid, sig);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "signal " << sig << ": status " << status;
    EXPECT_TRUE(Entries(tmp_).empty()) << "signal " << sig;
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")), "export OLD=\"1\"\n");
  }
}

// Where the temporary file has a name from the start, every signal whose
// default action ends the process removes it, and the run still ends by
// that signal.
TEST_F(EnvwrightStoppedTest, EveryFatalSignalRemovesANamedTemporaryFile) {
  if (std::getenv("KIT_PROGRAM_WRAPPER") != nullptr) GTEST_SKIP() << "needs envwright as the process itself";
  std::vector<std::string> unshare = UnshareThatHidesProc();
  if (unshare.empty()) GTEST_SKIP() << "cannot hide /proc: no privilege and no user namespaces";
  // SIGXFSZ is not among them: envwright ignores it from the start, so that
  // a write past the file-size limit fails as a write does (the ulimit -f
  // test above).
  const int fatal[] = {SIGTERM, SIGINT, SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
                       SIGPOLL, SIGPWR, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGSEGV, SIGSYS,    SIGTRAP};
  for (int sig : fatal) {
    std::string name = strsignal(sig);
    // Stopped once the named file is there, and sent the signal only if it
    // still is; a run caught too early or too late is tried again.
    bool caught = false;
    pid_t pid = -1;
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
      // What an earlier signal or attempt left is not this run's.
      for (const auto& e : std::filesystem::directory_iterator(tmp_)) std::filesystem::remove(e.path());
      dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
      pid = Start(unshare);
      ASSERT_GT(pid, 0);
      while (Entries(tmp_).empty() && !Exited(pid)) {
      }
      kill(pid, SIGSTOP);
      int stopped = 0;
      caught = waitpid(pid, &stopped, WUNTRACED) == pid && WIFSTOPPED(stopped) && Entries(tmp_).size() == 1;
      if (caught) break;
      kill(pid, SIGKILL);
      waitpid(pid, &stopped, 0);
    }
    ASSERT_TRUE(caught) << name << ": no run was caught with its named file";
    kill(pid, sig);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << name << ": status " << status;
    EXPECT_TRUE(Entries(tmp_).empty()) << name;
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")), "export OLD=\"1\"\n") << name;
  }
}

// Values a shell would mangle if they were not escaped right, each in a
// YAML double-quoted scalar, with the bytes the variable must end up with.
struct AwkwardValue {
  const char* yaml;
  std::string value;
};

const AwkwardValue kAwkward[] = {
    {R"y("$HOME ${PATH} $1 $$ $")y", "$HOME ${PATH} $1 $$ $"},
    {R"y("`id` $(id)")y", "`id` $(id)"},
    {R"y("say \"hi\" \\\" end\\")y", "say \"hi\" \\\" end\\"},
    {R"y("C:\\dir\\n \\$x \\`")y", "C:\\dir\\n \\$x \\`"},
    {R"y("two\nlines\n\n")y", "two\nlines\n\n"},
    {R"y("grüß 日本 \u00e9")y", "grüß 日本 é"},
    {R"y("\\")y", "\\"},
    {R"y("it's * ? [a] ~ ! & ; | < > # \t tab \r cr")y", "it's * ? [a] ~ ! & ; | < > # \t tab \r cr"},
};

// The shipped examples show every setting: each one sets every key of the
// table, and the YAML and the JSON example say the same.
TEST_F(EnvwrightTest, TheExamplesSetEveryVariableAndAgree) {
  for (const char* file : {"config.yaml", "config.json", "logo.png"}) {
    std::filesystem::copy_file(std::string(KIT_SOURCE_DIR) + "/examples/" + file, dir_.Join(file));
  }
  std::vector<std::string> wanted = {"ALT_LOGO", "SUPER_ADMINS"};
  for (const envwright::ThemeColour& colour : envwright::kThemeColours) wanted.emplace_back(colour.variable);
  std::string first;
  for (const char* config : {"config.yaml", "config.json"}) {
    RunResult r = Run({"-config", config, "-outfile", "example.vars"});
    ASSERT_EQ(r.exit_code, 0) << config << ": " << r.out;
    const std::string lines = ReadFileOrThrow(dir_.Join("example.vars"));
    for (const std::string& name : wanted) {
      EXPECT_NE(lines.find("export " + name + "=\""), std::string::npos) << config << " sets no " << name;
    }
    if (first.empty()) {
      first = lines;
    } else {
      EXPECT_EQ(lines, first) << "config.json and config.yaml differ";
    }
  }
}

TEST_F(EnvwrightTest, ShellsReadBackEveryValueByteForByte) {
  // Every colour of the table, each with one of the awkward values in turn,
  // so that a colour added later is read back too.
  std::string yaml = "enterprise:\n  theme:\n    custom:\n";
  std::vector<std::string> colour_names;
  std::string all_values;
  for (std::size_t i = 0; i < std::size(envwright::kThemeColours); ++i) {
    const envwright::ThemeColour& colour = envwright::kThemeColours[i];
    const auto& value = kAwkward[i % std::size(kAwkward)];
    yaml += "      " + std::string(colour.key) + ": " + value.yaml + "\n";
    colour_names.emplace_back(colour.variable);
    all_values += value.value + '\0';
  }
  yaml += "  super_admins:\n";
  std::string joined;
  for (std::size_t i = 0; i < std::size(kAwkward); ++i) {
    yaml += std::string("    - ") + kAwkward[i].yaml + "\n";
    joined += (i ? "," : "") + kAwkward[i].value;
  }
  colour_names.emplace_back("SUPER_ADMINS");
  dir_.WriteFile("awkward.yaml", yaml);
  // An empty value is still set: the shell must see it as set and empty.
  dir_.WriteFile("empty.yaml", "enterprise:\n  super_admins: [\"\"]\n");

  all_values += joined + '\0';
  struct Case {
    const char* config;
    std::vector<std::string> names;
    std::string want;  // each variable's value followed by a NUL, which no value holds
  };
  const Case cases[] = {
      {"awkward.yaml", colour_names, all_values},
      {"empty.yaml", {"SUPER_ADMINS"}, std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    std::string vars = dir_.Join(std::string(c.config) + ".vars");
    RunResult r = Run({"-config", c.config, "-outfile", vars});
    ASSERT_EQ(r.exit_code, 0) << c.config << ": " << r.out;
    // With -u a variable the file failed to set stops the shell.
    std::string script = "set -eu; . \"$1\"";
    for (const auto& name : c.names) script += "; printf '%s\\0' \"$" + name + "\"";
    for (const char* shell : {"/bin/dash", "/bin/bash"}) {
      if (!std::filesystem::exists(shell)) {
        ADD_FAILURE() << shell << " is not installed";
        continue;
      }
      RunResult sourced = RunProgram({shell, "-c", script, "sh", vars});
      EXPECT_EQ(sourced.exit_code, 0) << shell << " " << c.config << ": " << sourced.err;
      EXPECT_EQ(sourced.err, "") << shell << " " << c.config;
      EXPECT_EQ(sourced.out, c.want) << shell << " " << c.config;
    }
  }
}

}  // namespace
