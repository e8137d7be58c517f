// Holds each manual page to the program it describes: the options in the
// page's OPTIONS section are exactly those in the program's own usage
// listing, and each default the program shows is in the page.
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"

namespace {

using kit::testing::BinPath;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunProgram;

// Option name -> default, as the usage listing shows them ("" when none).
using Options = std::map<std::string, std::string>;

// Reads "  -name string" entries and their " (default "...")" tails from
// the listing that a help request prints.
Options OptionsInUsage(const std::string& usage) {
  static const std::regex entry(R"(^  -(\S+) string$)");
  static const std::regex with_default(R"re(\(default "(.*)"\)$)re");
  Options options;
  std::istringstream lines(usage);
  std::string line;
  std::string current;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_match(line, m, entry)) {
      current = m[1];
      options[current] = "";
    } else if (!current.empty() && std::regex_search(line, m, with_default)) {
      options[current] = m[1];
    }
  }
  return options;
}

// The tag lines (the line after each .TP) of the page's OPTIONS section,
// each with the text of its paragraph.
std::map<std::string, std::string> OptionEntriesInPage(const std::string& page) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(page);
  std::string line;
  bool in_options = false;
  bool tag_next = false;
  std::vector<std::string> tags;
  std::string body;
  auto close_entry = [&] {
    for (const auto& tag : tags) entries[tag] = body;
    tags.clear();
    body.clear();
  };
  static const std::regex option_name(R"(\\-([A-Za-z]+))");
  while (std::getline(lines, line)) {
    if (line.starts_with(".SH")) {
      close_entry();
      in_options = line == ".SH OPTIONS";
      continue;
    }
    if (!in_options) continue;
    if (line == ".TP") {
      close_entry();
      tag_next = true;
      continue;
    }
    if (tag_next) {
      for (std::sregex_iterator it(line.begin(), line.end(), option_name), end; it != end; ++it) {
        tags.push_back((*it)[1]);
      }
      tag_next = false;
      continue;
    }
    body += line + "\n";
  }
  close_entry();
  return entries;
}

// How a default is written in roff: every hyphen as \- so that it renders
// as the character an operator types.
std::string AsRoff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '-') out += "\\-";
    else out += c;
  }
  return out;
}

std::vector<std::string> PagedPrograms() {
  std::vector<std::string> programs;
  std::istringstream list(KIT_PAGED_PROGRAMS);
  std::string name;
  while (std::getline(list, name, ',')) {
    if (!name.empty()) programs.push_back(name);
  }
  return programs;
}

TEST(ManPagesTest, OptionsSectionMatchesTheProgramsUsageListing) {
  auto programs = PagedPrograms();
  if (programs.empty()) GTEST_SKIP() << "no program with options is part of this build yet";
  for (const std::string& program : programs) {
    SCOPED_TRACE(program);
    auto help = RunProgram({BinPath(program), "-h"});
    ASSERT_EQ(help.exit_code, 0) << help.err;
    Options in_usage = OptionsInUsage(help.err);
    ASSERT_FALSE(in_usage.empty()) << "no options in the usage listing:\n" << help.err;

    auto entries =
        OptionEntriesInPage(ReadFileOrThrow(std::string(KIT_SOURCE_DIR) + "/man/" + program + ".1"));
    std::set<std::string> documented;
    for (const auto& [name, body] : entries) documented.insert(name);
    std::set<std::string> expected = {"h", "help"};
    for (const auto& [name, default_value] : in_usage) expected.insert(name);
    EXPECT_EQ(documented, expected);

    for (const auto& [name, default_value] : in_usage) {
      if (default_value.empty() || !entries.contains(name)) continue;
      EXPECT_NE(entries[name].find(AsRoff(default_value)), std::string::npos)
          << "the page does not give -" << name << "'s default " << default_value;
    }
  }
}

}  // namespace
