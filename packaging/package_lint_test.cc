// SPDX-License-Identifier: Apache-2.0
// Runs the checks a Debian packager runs on the package (lintian, and
// hardening-check on the programs), and looks in a second way at the
// protections that hardening-check cannot see in these programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"
#include "packaging/package_testing.h"

namespace {

namespace fs = std::filesystem;
using kit::testing::Captured;
using kit::testing::Describe;
using kit::testing::KitPrograms;
using kit::testing::Lines;
using kit::testing::OutputOf;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunProgram;
using kit::testing::TempDir;

const bool kX86_64 = std::string(KIT_DEB_ARCH) == "amd64";

class PackageLintTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(package().problem, ""); }

  static const kit::testing::BuiltPackage& package() { return kit::testing::ThisBuildsPackage(); }

  static std::string Installed(const std::string& program) { return package().Installed("usr/bin/" + program); }
};

// Fails the test unless `tool` (a path from the build's configuration) is
// installed.
#define ASSERT_TOOL(tool, name)                  \
  ASSERT_NE(std::string(tool), "") << name       \
      " is not installed; scripts/install-deps " \
      "installs it"

// The (tag, program) pairs of packaging/README.md's lintian table: the first cell
// holds the tag in backquotes, the second the programs it applies to, each
// in backquotes, or "package".
std::set<std::pair<std::string, std::string>> ContributingLintianTable() {
  std::string guide = ReadFileOrThrow(std::string(KIT_SOURCE_DIR) + "/packaging/README.md");
  auto start = guide.find("\n## lintian\n");
  EXPECT_NE(start, std::string::npos) << "packaging/README.md has no lintian section";
  std::set<std::pair<std::string, std::string>> pairs;
  if (start == std::string::npos) return pairs;
  std::istringstream in(guide.substr(start, guide.find("\n## ", start + 1) - start));
  static const std::regex row(R"(^\| `([^`]+)` \| ([^|]+) \|)");
  static const std::regex quoted("`([^`]+)`");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    std::string tag = m[1];
    std::string programs = m[2];
    if (programs.find("package") != std::string::npos) pairs.emplace(tag, "package");
    for (std::sregex_iterator it(programs.begin(), programs.end(), quoted), end; it != end; ++it) {
      pairs.emplace(tag, (*it)[1].str());
    }
  }
  return pairs;
}

// lintian must find no error and no warning. What it still says at the
// info and pedantic levels stays on purpose, and packaging/README.md says why for
// each tag; a new tag fails here until it is either fixed or explained.
TEST_F(PackageLintTest, LintianFindsNoErrorOrWarningAndContributingExplainsTheRest) {
  ASSERT_TOOL(KIT_LINTIAN, "lintian");
  auto run = RunProgram(
      {KIT_LINTIAN, "--pedantic", "-I", "--no-tag-display-limit", "--fail-on", "error,warning", package().deb});
  std::cout << "lintian --pedantic -I:\n" << run.out;
  // A tag is explained for the programs it names, so the same tag turning
  // up on another program is news. A tag about a file of the package names
  // it in brackets at the end of the line; one about the package as a
  // whole does not, and stands in the table as "package".
  static const std::regex tag_line(R"(^([EWIPX]): \S+: (\S+)(.*\[usr/bin/([^\]]+)\])?)");
  std::set<std::pair<std::string, std::string>> explained = ContributingLintianTable();
  for (const auto& line : Lines(run.out)) {
    std::smatch m;
    if (!std::regex_search(line, m, tag_line)) continue;
    std::string level = m[1];
    std::string tag = m[2];
    std::string program = m[4].matched ? m[4].str() : "package";
    EXPECT_TRUE(level == "I" || level == "P") << line;
    EXPECT_TRUE(explained.contains({tag, program}))
        << "packaging/README.md's lintian table does not say why " << tag << " stays for " << program;
  }
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
}

// program -> property -> verdict, from hardening-check's report.
using HardeningReport = std::map<std::string, std::map<std::string, std::string>>;

HardeningReport CheckHardening(const std::vector<std::string>& options, const std::vector<std::string>& programs) {
  std::vector<std::string> argv = {KIT_HARDENING_CHECK};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), programs.begin(), programs.end());
  auto run = RunProgram(argv);
  std::cout << run.out;
  HardeningReport report;
  std::string program;
  for (const auto& line : Lines(run.out)) {
    if (!line.starts_with(" ") && line.ends_with(":")) {
      program = fs::path(line.substr(0, line.size() - 1)).filename();
      continue;
    }
    auto colon = line.find(": ");
    if (program.empty() || !line.starts_with(" ") || colon == std::string::npos) continue;
    report[program][line.substr(1, colon - 1)] = line.substr(colon + 2);
  }
  return report;
}

// hardening-check's verdicts on the packaged programs, except control-flow
// protection (ControlFlowProtection below). Two of its verdicts are guesses
// that these programs can defeat, and they are held to more here:
//  - "Fortify Source functions: no, only unprotected functions found" means
//    no call in the program had a buffer whose size the compiler could
//    know, so every call stayed unchecked although the program was built
//    fortified. At least one program must show checked calls, proving that
//    the build's fortification works; CompilerHardensEveryObject proves
//    that every object was built with it.
//  - "Stack clash protection: unknown" means hardening-check did not find
//    the probe sequence it knows; StackGrowsByAtMostAPageAtATime looks for
//    what the protection guarantees instead.
TEST_F(PackageLintTest, HardeningCheckFindsNothingMissing) {
  ASSERT_TOOL(KIT_HARDENING_CHECK, "hardening-check (devscripts)");
  std::vector<std::string> programs;
  for (const auto& program : KitPrograms()) programs.push_back(Installed(program));
  HardeningReport report = CheckHardening({"--nocfprotection"}, programs);

  // The properties are looked up by name, as releases of hardening-check
  // add lines: Debian 13's adds "Branch Protection", arm64's PAC and BTI,
  // which says "no" on amd64, where there is no such thing. A line not
  // named here is not judged.
  const char* const checked[] = {"Position Independent Executable", "Stack protected",   "Fortify Source functions",
                                 "Read-only relocations",           "Immediate binding", "Stack clash protection"};
  int fortified = 0;
  for (const auto& program : KitPrograms()) {
    SCOPED_TRACE(program);
    const auto& verdicts = report[program];
    for (const char* property : checked) {
      auto found = verdicts.find(property);
      if (found == verdicts.end()) {
        ADD_FAILURE() << "hardening-check's report has no line \"" << property << "\"; read it again";
        continue;
      }
      const std::string& verdict = found->second;
      if (found->first == "Fortify Source functions") {
        if (verdict.starts_with("yes")) {
          ++fortified;
          continue;
        }
        EXPECT_EQ(verdict, "no, only unprotected functions found!");
        continue;
      }
      if (found->first == "Stack clash protection" && verdict.starts_with("unknown")) continue;
      EXPECT_TRUE(verdict.starts_with("yes")) << property << ": " << verdict;
    }
  }
  EXPECT_GT(fortified, 0) << "no program has a single checked call";
}

// The compile commands of this build tree: each source with its command.
nlohmann::json CompileCommands() {
  return nlohmann::json::parse(ReadFileOrThrow(std::string(KIT_BINARY_DIR) + "/compile_commands.json"));
}

std::vector<std::string> Words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

// The compiler cannot leave a trace of fortification or of the stack
// protector's strength in a program whose calls and frames need none, so
// every object's command is read instead: each must ask for the protections
// with optimisation on (fortification needs it), and nothing later on the
// line may take them back.
TEST_F(PackageLintTest, CompilerHardensEveryObject) {
  auto commands = CompileCommands();
  ASSERT_FALSE(commands.empty());
  static const std::regex optimised("^-O[1-3s]$");
  for (const auto& entry : commands) {
    std::string file = entry.at("file");
    SCOPED_TRACE(file);
    std::vector<std::string> words = Words(entry.at("command"));
    // The last word that sets each property decides it.
    auto last = [&](const std::regex& pattern) {
      std::string found;
      for (const auto& word : words) {
        if (std::regex_match(word, pattern)) found = word;
      }
      return found;
    };
    EXPECT_EQ(last(std::regex("^-[DU]_FORTIFY_SOURCE(=.*)?$")), "-D_FORTIFY_SOURCE=3");
    EXPECT_TRUE(std::regex_match(last(std::regex("^-O.*$")), optimised));
    EXPECT_EQ(last(std::regex("^-f(no-)?stack-protector.*$")), "-fstack-protector-strong");
    EXPECT_EQ(last(std::regex("^-f(no-)?stack-clash-protection$")), "-fstack-clash-protection");
    EXPECT_NE(last(std::regex("^-f(PIC|PIE|pic|pie)$")), "");
    if (kX86_64) {
      EXPECT_EQ(last(std::regex("^-f(no-)?cf-protection(=.*)?$")), "-fcf-protection");
    }
  }
}

// Stack clash protection touches every page of a large frame as it grows,
// so that a frame can never jump over the guard page below the stack. A
// program built so moves its stack pointer down by at most one page at a
// time (primewright's 128 KiB stack scrubber does it in a loop of page
// steps); an unprotected large frame is one subtraction of its whole size.
TEST_F(PackageLintTest, StackGrowsByAtMostAPageAtATime) {
  if (!kX86_64) GTEST_SKIP() << "reads x86-64 code";
  ASSERT_TOOL(KIT_OBJDUMP, "objdump (binutils)");
  static const std::regex grow(R"(\ssub\s+\$0x([0-9a-f]+),%rsp)");
  constexpr unsigned long long kPage = 0x1000;
  for (const auto& program : KitPrograms()) {
    SCOPED_TRACE(program);
    auto code = RunProgram({KIT_OBJDUMP, "-d", "--no-show-raw-insn", Installed(program)});
    ASSERT_EQ(code.exit_code, 0) << code.err;
    for (const auto& line : Lines(code.out)) {
      std::smatch m;
      if (!std::regex_search(line, m, grow)) continue;
      unsigned long long amount = std::stoull(m[1], nullptr, 16);
      bool shrinks = amount >> 63;  // a negative immediate
      EXPECT_TRUE(shrinks || amount <= kPage) << line;
    }
  }
}

// The inputs that lack the IBT and SHSTK properties, as the linker names
// them when it links an empty program with our compiler.
std::vector<std::string> LinkInputsWithoutControlFlowProtection(const TempDir& dir) {
  std::string source = dir.WriteFile("empty.cc", "int main() { return 0; }\n");
  auto link = RunProgram(
      {KIT_CXX, "-fcf-protection", "-fPIE", "-pie", "-Wl,-z,cet-report=warning", source, "-o", dir.Join("empty")});
  if (link.exit_code != 0) throw std::runtime_error("linking an empty program: " + Describe(link));
  static const std::regex missing(R"(^\S+: (/\S+): warning: missing IBT and SHSTK properties$)");
  return Captured(link.err, missing);
}

// The names of the code symbols that `path` defines whose nm type letter is
// one of `types` ("Tt": every function; "TW": those reachable from
// outside, global or weak).
std::set<std::string> DefinedFunctions(const std::string& path, const std::string& types) {
  const std::regex symbol("^\\S+ [" + types + "] (\\S+)$");
  auto names = Captured(OutputOf({KIT_NM, "--defined-only", path}, "nm " + path), symbol);
  return {names.begin(), names.end()};
}

// The program's functions that can be reached from outside (global or
// weak, in .text) whose first instruction is not endbr64.
std::vector<std::string> GlobalFunctionsWithoutLandingPad(const std::string& path) {
  std::set<std::string> global = DefinedFunctions(path, "TW");
  auto code = RunProgram({KIT_OBJDUMP, "-d", "--no-show-raw-insn", "-j", ".text", path});
  if (code.exit_code != 0) throw std::runtime_error("objdump " + path + ": " + Describe(code));
  static const std::regex label(R"(^[0-9a-f]+ <(.+)>:$)");
  std::vector<std::string> without;
  std::vector<std::string> lines = Lines(code.out);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, label) || !global.contains(m[1])) continue;
    if (lines[i + 1].find("\tendbr64") == std::string::npos) without.push_back(m[1]);
  }
  if (global.empty()) throw std::runtime_error(path + " has no symbols");
  return without;
}

// Control-flow protection on x86-64 (CET) has two halves: indirect branches
// may only land on an endbr64 instruction (IBT), and returns are checked
// against a shadow stack (SHSTK). The kernel turns them on only for a
// program whose every linked object claims both. Bookworm's C library start
// files (Scrt1.o, crti.o, crtn.o) do not, so the linker drops the claim
// from every program built here and hardening-check says "no". Marking the
// program compatible anyway (-z ibt -z shstk) would be a lie about code
// without landing pads. So this checks our half: every object we compile
// claims both properties, and every function of ours that can be reached
// indirectly starts with endbr64. Once the toolchain's files carry the
// properties too, hardening-check's verdict is required instead.
TEST_F(PackageLintTest, ControlFlowProtection) {
  if (!kX86_64) GTEST_SKIP() << "CET is x86-64's";
  ASSERT_TOOL(KIT_READELF, "readelf (binutils)");
  ASSERT_TOOL(KIT_OBJDUMP, "objdump (binutils)");
  ASSERT_TOOL(KIT_NM, "nm (binutils)");
  TempDir dir;
  std::vector<std::string> unmarked = LinkInputsWithoutControlFlowProtection(dir);
  if (unmarked.empty()) {
    ASSERT_TOOL(KIT_HARDENING_CHECK, "hardening-check (devscripts)");
    std::vector<std::string> programs;
    for (const auto& program : KitPrograms()) programs.push_back(Installed(program));
    HardeningReport report = CheckHardening({}, programs);
    for (const auto& program : KitPrograms()) {
      EXPECT_EQ(report[program]["Control flow integrity"], "yes") << program;
    }
    return;
  }

  // Only the toolchain's own files may lack the properties, and the
  // functions they bring need no landing pad of ours.
  std::set<std::string> toolchain_functions;
  for (const auto& input : unmarked) {
    EXPECT_FALSE(input.starts_with(std::string(KIT_SOURCE_DIR) + "/")) << input;
    EXPECT_FALSE(input.starts_with(std::string(KIT_BINARY_DIR) + "/")) << input;
    toolchain_functions.merge(DefinedFunctions(input, "Tt"));
  }

  // Every object this build compiled claims both properties.
  std::vector<std::string> objects;
  for (const auto& entry : CompileCommands()) {
    std::vector<std::string> words = Words(entry.at("command"));
    auto o = std::ranges::find(words, "-o");
    if (o == words.end() || o + 1 == words.end()) continue;
    fs::path object = fs::path(entry.at("directory").get<std::string>()) / *(o + 1);
    if (fs::exists(object)) objects.push_back(object);
  }
  for (const auto& program : KitPrograms()) {
    std::string dir_name = "/CMakeFiles/" + program + ".dir/";
    EXPECT_TRUE(std::ranges::any_of(objects, [&](const auto& o) { return o.find(dir_name) != std::string::npos; }))
        << "no object of " << program << " was found to check";
  }
  for (const auto& object : objects) {
    auto notes = RunProgram({KIT_READELF, "-n", object});
    EXPECT_NE(notes.out.find("Properties: x86 feature: IBT, SHSTK"), std::string::npos) << object << ":\n" << notes.out;
  }

  // The built programs still have their symbols (the packaged ones are the
  // same code, stripped).
  for (const auto& program : KitPrograms()) {
    std::vector<std::string> without =
        GlobalFunctionsWithoutLandingPad(std::string(KIT_BINARY_DIR) + "/bin/" + program);
    std::erase_if(without, [&](const auto& name) { return toolchain_functions.contains(name); });
    EXPECT_EQ(without, std::vector<std::string>{}) << program;
  }
}

}  // namespace
