#include "common/pem.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "common/testing/recording_writer.h"

namespace kit {
namespace {

using testing::RecordingWriter;

std::string Pem(std::string_view label, std::string_view bytes) {
  RecordingWriter out;
  EXPECT_TRUE(WritePem(out, label, bytes));
  return out.Text();
}

struct WriteCase {
  std::size_t size;
  std::string body;  // the expected lines between begin and end
};

TEST(WritePemTest, CutsTheBodyIntoLinesOfSixtyFourWithoutAnEmptyLastLine) {
  std::string full_line(64, 'A');
  const WriteCase cases[] = {
      {0, ""},
      {1, "AA==\n"},
      {2, "AAA=\n"},
      {3, "AAAA\n"},
      {47, std::string(60, 'A') + "AAA=\n"},
      {48, full_line + "\n"},
      {49, full_line + "\nAA==\n"},
      {96, full_line + "\n" + full_line + "\n"},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(Pem("CERTIFICATE", std::string(c.size, '\0')),
              "-----BEGIN CERTIFICATE-----\n" + c.body + "-----END CERTIFICATE-----\n")
        << c.size << " bytes";
  }
}

TEST(WritePemTest, StreamsAndStopsAtTheFirstFailedWrite) {
  RecordingWriter streaming;
  ASSERT_TRUE(WritePem(streaming, "RSA PRIVATE KEY", std::string(100, '\x5a')));
  EXPECT_EQ(streaming.writes.size(), 5u);  // begin, three body lines, end

  for (int fail_from : {0, 1, 3, 4}) {
    RecordingWriter failing(fail_from);
    Status written = WritePem(failing, "RSA PRIVATE KEY", std::string(100, '\x5a'));
    ASSERT_FALSE(written) << fail_from;
    EXPECT_EQ(written.error().message, "write /dev/stdout: No space left on device");
    EXPECT_EQ(static_cast<int>(failing.writes.size()), fail_from);
  }
}

TEST(WritePemTest, WhatItWritesReadsBack) {
  std::mt19937 rng(7);
  for (std::size_t size = 0; size < 300; size += 7) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    auto block = FindPemBlock(Pem("RSA PRIVATE KEY", bytes));
    ASSERT_TRUE(block) << size;
    EXPECT_EQ(block->label, "RSA PRIVATE KEY");
    EXPECT_EQ(block->bytes, bytes);
    EXPECT_TRUE(block->headers.empty());
  }
}

constexpr std::string_view kGood =
    "-----BEGIN RSA PRIVATE KEY-----\n"
    "aGVsbG8=\n"
    "-----END RSA PRIVATE KEY-----\n";

struct FindCase {
  const char* name;
  std::string text;
  std::optional<std::string> label;  // nullopt: no block is found
  std::string bytes;
};

TEST(FindPemBlockTest, AcceptsOnlyBlocksThatFollowTheRules) {
  std::string good(kGood);
  const FindCase cases[] = {
      {"the strict form", good, "RSA PRIVATE KEY", "hello"},
      {"text before and after", "my key:\n\n" + good + "keep it safe\n", "RSA PRIVATE KEY", "hello"},
      {"carriage returns before every line feed",
       "-----BEGIN RSA PRIVATE KEY-----\r\naGVsbG8=\r\n-----END RSA PRIVATE KEY-----\r\n", "RSA PRIVATE KEY",
       "hello"},
      {"blanks and tabs at every line end",
       "-----BEGIN RSA PRIVATE KEY----- \t\naGVs bG8=  \n-----END RSA PRIVATE KEY-----\t \r\n",
       "RSA PRIVATE KEY", "hello"},
      {"a body in several lines with an empty one",
       "-----BEGIN X-----\naGVs\n\nbG8gd29y\nbGQ=\n-----END X-----\n", "X", "hello world"},
      {"no line feed after the end line", good.substr(0, good.size() - 1), "RSA PRIVATE KEY", "hello"},
      {"an empty body", "-----BEGIN X-----\n-----END X-----\n", "X", ""},
      {"an empty label", "-----BEGIN -----\naGVsbG8=\n-----END -----\n", "", "hello"},
      {"the first of two blocks",
       good + "-----BEGIN CERTIFICATE-----\nd29ybGQ=\n-----END CERTIFICATE-----\n", "RSA PRIVATE KEY",
       "hello"},
      {"a certificate before the key", "-----BEGIN CERTIFICATE-----\nd29ybGQ=\n-----END CERTIFICATE-----\n" + good,
       "CERTIFICATE", "world"},

      {"an indented begin line", " " + good, std::nullopt, ""},
      {"a begin line behind text on its line", "key: " + good, std::nullopt, ""},
      {"a begin line without final dashes", "-----BEGIN RSA PRIVATE KEY----\naGVsbG8=\n-----END RSA PRIVATE KEY-----\n",
       std::nullopt, ""},
      {"an end line for another label",
       "-----BEGIN RSA PRIVATE KEY-----\naGVsbG8=\n-----END PRIVATE KEY-----\n", std::nullopt, ""},
      {"an end line with text after it",
       "-----BEGIN RSA PRIVATE KEY-----\naGVsbG8=\n-----END RSA PRIVATE KEY-----x\n", std::nullopt, ""},
      {"an indented end line", "-----BEGIN RSA PRIVATE KEY-----\naGVsbG8=\n -----END RSA PRIVATE KEY-----\n",
       std::nullopt, ""},
      {"no end line", "-----BEGIN RSA PRIVATE KEY-----\naGVsbG8=\n", std::nullopt, ""},
      {"a character outside base64", "-----BEGIN X-----\naGVs*bG8=\n-----END X-----\n", std::nullopt, ""},
      {"missing padding", "-----BEGIN X-----\naGVsbG8\n-----END X-----\n", std::nullopt, ""},
      {"data after the padding", "-----BEGIN X-----\naGVsbG8=aGVs\n-----END X-----\n", std::nullopt, ""},
      {"raw bytes", std::string("\x30\x82\x01\x0a\x02\x01\x00", 7), std::nullopt, ""},
      {"nothing", "", std::nullopt, ""},
      // Header lines end where the body starts, so with headers present the
      // end line cannot stand right behind them.
      {"headers and then the end line", "-----BEGIN X-----\nName: value\n-----END X-----\n", std::nullopt, ""},

      {"a broken block before a good one",
       "-----BEGIN RSA PRIVATE KEY-----\n!!!!\n-----END RSA PRIVATE KEY-----\n" + good, "RSA PRIVATE KEY",
       "hello"},
      {"an unfinished block before a good one", "-----BEGIN X-----\n" + good, "RSA PRIVATE KEY", "hello"},
      {"a mislabelled end line before a good one",
       "-----BEGIN CERTIFICATE-----\nd29ybGQ=\n-----END X-----\n" + good, "RSA PRIVATE KEY", "hello"},
      {"an indented block before a good one", " " + good + good, "RSA PRIVATE KEY", "hello"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto block = FindPemBlock(c.text);
    if (!c.label) {
      EXPECT_FALSE(block) << "found a block labelled \"" << block->label << "\"";
      continue;
    }
    ASSERT_TRUE(block);
    EXPECT_EQ(block->label, *c.label);
    EXPECT_EQ(block->bytes, c.bytes);
  }
}

TEST(FindPemBlockTest, ReadsHeaderLinesTrimmedAndKeepsTheBodyUndecrypted) {
  auto block = FindPemBlock(
      "-----BEGIN RSA PRIVATE KEY-----\n"
      "Proc-Type: 4,ENCRYPTED\r\n"
      "  DEK-Info :\tAES-128-CBC,00FF  \n"
      "Odd: a: b\n"
      "\n"
      "aGVsbG8=\n"
      "-----END RSA PRIVATE KEY-----\n");
  ASSERT_TRUE(block);
  using Header = std::pair<std::string, std::string>;
  EXPECT_EQ(block->headers, (std::vector<Header>{
                                {"Proc-Type", "4,ENCRYPTED"}, {"DEK-Info", "AES-128-CBC,00FF"}, {"Odd", "a: b"}}));
  EXPECT_EQ(block->bytes, "hello");
}

TEST(FindPemBlockTest, OpenBlocksThatShareAnEndLineAreEachJudgedByTheirOwnLabel) {
  // Each begin line opens a candidate that reaches the same end line, and
  // each fails on its label; the search must still go on behind them.
  std::string text;
  for (int i = 0; i < 3; ++i) text += "-----BEGIN A-----\n";
  text += "aGVsbG8=\n-----END B-----\n";
  EXPECT_FALSE(FindPemBlock(text));
  auto block = FindPemBlock(text + "-----BEGIN B-----\nd29ybGQ=\n-----END B-----\n");
  ASSERT_TRUE(block);
  EXPECT_EQ(block->bytes, "world");
}

}  // namespace
}  // namespace kit
