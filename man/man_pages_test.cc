// SPDX-License-Identifier: Apache-2.0
// Holds each manual page to the program it describes and to what an
// operator expects of a page: the options in the page's OPTIONS section are
// exactly those in the program's own usage listing, with each default the
// program shows; the usual sections are there, in the usual order; and the
// footer names the kit's version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/testing/run_program.h"
#include "common/testing/temp_dir.h"

namespace {

using kit::testing::BinPath;
using kit::testing::ReadFileOrThrow;
using kit::testing::RunOptions;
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
    if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::istringstream list(text);
  std::string part;
  while (std::getline(list, part, ',')) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The page as built, with the version filled in.
std::string Page(const std::string& program) {
  return ReadFileOrThrow(std::string(KIT_MAN_DIR) + "/" + program + ".1");
}

// The section headings of a page, in order, quotes removed.
std::vector<std::string> Sections(const std::string& page) {
  std::vector<std::string> sections;
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with(".SH ")) continue;
    std::string name = line.substr(4);
    std::erase(name, '"');
    sections.push_back(name);
  }
  return sections;
}

TEST(ManPagesTest, OptionsSectionMatchesTheProgramsUsageListing) {
  for (const std::string program : {"envwright", "sealwright"}) {
    SCOPED_TRACE(program);
    auto help = RunProgram({BinPath(program), "-h"});
    ASSERT_EQ(help.exit_code, 0) << help.err;
    Options in_usage = OptionsInUsage(help.err);
    ASSERT_FALSE(in_usage.empty()) << "no options in the usage listing:\n" << help.err;

    auto entries = OptionEntriesInPage(Page(program));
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

// The sections an operator turns to, in the order of man-pages(7); a
// program without options, environment or files says so in its section
// rather than leaving the reader to wonder.
TEST(ManPagesTest, EveryPageHasTheUsualSectionsInTheUsualOrder) {
  const std::vector<std::string> expected = {"NAME",        "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS",
                                             "ENVIRONMENT", "FILES",    "EXAMPLES",    "SEE ALSO"};
  for (const std::string& program : Split(KIT_MAN_PAGES)) {
    SCOPED_TRACE(program);
    std::vector<std::string> sections = Sections(Page(program));
    std::vector<std::string> usual;
    std::ranges::copy_if(sections, std::back_inserter(usual),
                         [&](const std::string& name) { return std::ranges::find(expected, name) != expected.end(); });
    EXPECT_EQ(usual, expected) << "all sections: " << ::testing::PrintToString(sections);
    ASSERT_FALSE(sections.empty());
    EXPECT_EQ(sections.back(), "SEE ALSO");
  }
}

// The footer is what tells an operator which kit the page describes.
TEST(ManPagesTest, RenderedFooterNamesTheKitsVersion) {
  const std::string kit = std::string("Tessary install kit ") + KIT_VERSION;
  for (const std::string& program : Split(KIT_MAN_PAGES)) {
    SCOPED_TRACE(program);
    RunOptions options;
    options.env["MANWIDTH"] = "80";
    options.env["MAN_KEEP_FORMATTING"] = std::nullopt;
    auto rendered = RunProgram({KIT_MAN, "-l", std::string(KIT_MAN_DIR) + "/" + program + ".1"}, options);
    ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
    std::string text = rendered.out;
    while (text.ends_with("\n")) text.pop_back();
    std::string footer = text.substr(text.rfind('\n') + 1);
    std::string title = program;
    std::ranges::transform(title, title.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_TRUE(footer.starts_with(kit + " ")) << footer;
    EXPECT_TRUE(footer.ends_with(title + "(1)")) << footer;
  }
}

}  // namespace
