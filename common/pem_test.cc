// SPDX-License-Identifier: Apache-2.0
#include "common/pem.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "common/testing/heap_probe.h"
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
       "-----BEGIN RSA PRIVATE KEY-----\r\naGVsbG8=\r\n-----END RSA PRIVATE KEY-----\r\n", "RSA PRIVATE KEY", "hello"},
      {"blanks and tabs at every line end",
       "-----BEGIN RSA PRIVATE KEY----- \t\naGVs bG8=  \n-----END RSA PRIVATE KEY-----\t \r\n", "RSA PRIVATE KEY",
       "hello"},
      {"a body in several lines with an empty one", "-----BEGIN X-----\naGVs\n\nbG8gd29y\nbGQ=\n-----END X-----\n", "X",
       "hello world"},
      {"no line feed after the end line", good.substr(0, good.size() - 1), "RSA PRIVATE KEY", "hello"},
      {"an empty body", "-----BEGIN X-----\n-----END X-----\n", "X", ""},
      {"an empty label", "-----BEGIN -----\naGVsbG8=\n-----END -----\n", "", "hello"},
      {"the first of two blocks", good + "-----BEGIN CERTIFICATE-----\nd29ybGQ=\n-----END CERTIFICATE-----\n",
       "RSA PRIVATE KEY", "hello"},
      {"a certificate before the key", "-----BEGIN CERTIFICATE-----\nd29ybGQ=\n-----END CERTIFICATE-----\n" + good,
       "CERTIFICATE", "world"},

      {"an indented begin line", " " + good, std::nullopt, ""},
      {"a begin line behind text on its line", "key: " + good, std::nullopt, ""},
      {"a begin line without final dashes", "-----BEGIN RSA PRIVATE KEY----\naGVsbG8=\n-----END RSA PRIVATE KEY-----\n",
       std::nullopt, ""},
      {"an end line for another label", "-----BEGIN RSA PRIVATE KEY-----\naGVsbG8=\n-----END PRIVATE KEY-----\n",
       std::nullopt, ""},
      {"an end line with text after it", "-----BEGIN RSA PRIVATE KEY-----\naGVsbG8=\n-----END RSA PRIVATE KEY-----x\n",
       std::nullopt, ""},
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
       "-----BEGIN RSA PRIVATE KEY-----\n!!!!\n-----END RSA PRIVATE KEY-----\n" + good, "RSA PRIVATE KEY", "hello"},
      {"an unfinished block before a good one", "-----BEGIN X-----\n" + good, "RSA PRIVATE KEY", "hello"},
      {"a mislabelled end line before a good one", "-----BEGIN CERTIFICATE-----\nd29ybGQ=\n-----END X-----\n" + good,
       "RSA PRIVATE KEY", "hello"},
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

TEST(FindPemBlockTest, PassesOverHeaderLinesAndKeepsTheBodyUndecrypted) {
  auto block = FindPemBlock(
      "-----BEGIN RSA PRIVATE KEY-----\n"
      "Proc-Type: 4,ENCRYPTED\r\n"
      "  DEK-Info :\tAES-128-CBC,00FF  \n"
      "Odd: a: b\n"
      "\n"
      "aGVsbG8=\n"
      "-----END RSA PRIVATE KEY-----\n");
  ASSERT_TRUE(block);
  EXPECT_EQ(block->label, "RSA PRIVATE KEY");
  EXPECT_EQ(block->bytes, "hello");
}

// A file at sealwright's size limit of 16 MiB; each case fills it with one
// kind of line behind a begin line.
constexpr std::size_t kLargeFile = std::size_t{16} << 20;

std::string BeginLineAndRepeat(std::string_view line, std::string_view tail = "") {
  std::string text = "-----BEGIN RSA PRIVATE KEY-----\n";
  while (text.size() + line.size() + tail.size() <= kLargeFile) text += line;
  return text + std::string(tail);
}

TEST(FindPemBlockTest, HoldsLittleMoreThanTheBodyWhateverTheFile) {
  std::string body_line = std::string(64, 'A') + "\n";
  const std::pair<const char*, std::string> cases[] = {
      // Nothing is kept of header lines.
      {"header lines without an end", BeginLineAndRepeat("a:b\n")},
      {"header lines before a body", BeginLineAndRepeat("a:b\n", "AAAA\n-----END RSA PRIVATE KEY-----\n")},
      // The body is gathered once at its size and decoded once.
      {"one long body", BeginLineAndRepeat(body_line, "-----END RSA PRIVATE KEY-----\n")},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    testing::HeapProbe probe;
    auto block = FindPemBlock(text);
    EXPECT_LE(probe.PeakBytes(), 2 * text.size());
  }
}

// A key-sized block of random bytes: its body lines and its bytes, in
// pieces of one line each, are what must not be left in freed memory.
struct SecretBlock {
  std::string text;
  std::string bytes;
  std::vector<std::string> secrets;
};

SecretBlock MakeSecretBlock(std::mt19937& rng, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(rng());
  SecretBlock block{Pem("RSA PRIVATE KEY", bytes), bytes, {}};
  std::string_view body(block.text);
  body.remove_prefix(body.find('\n') + 1);
  while (!body.starts_with("-----END")) {
    std::size_t lf = body.find('\n');
    if (lf >= 32) block.secrets.emplace_back(body.substr(0, lf));
    body.remove_prefix(lf + 1);
  }
  for (std::size_t at = 0; at + 48 <= size; at += 48) block.secrets.push_back(bytes.substr(at, 48));
  return block;
}

TEST(FindPemBlockTest, LeavesNoKeyTextOrBytesInFreedMemory) {
  std::mt19937 rng(11);
  // 1192 bytes, the DER of a 2048-bit key: the body ends in "==" padding.
  SecretBlock key = MakeSecretBlock(rng, 1192);
  SecretBlock given_up = MakeSecretBlock(rng, 1192);
  // Data after the padding fails only at the very end of decoding.
  std::string broken = given_up.text;
  broken.insert(broken.find("-----END"), "AAAA\n");
  const std::pair<const char*, std::string> cases[] = {
      {"a key with blanks in its lines",
       [&] {
         std::string text = key.text;
         for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 3)) {
           text.insert(at, " \t");
         }
         return text;
       }()},
      {"a block given up after decoding, then a key", broken + key.text},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    std::vector<std::string> secrets = key.secrets;
    secrets.insert(secrets.end(), given_up.secrets.begin(), given_up.secrets.end());
    testing::HeapProbe probe(secrets);
    {
      auto block = FindPemBlock(text);
      ASSERT_TRUE(block);
      EXPECT_EQ(block->bytes, key.bytes);
    }
    EXPECT_EQ(probe.FoundInFreedBlocks().size(), 0u) << "pieces of a body or its bytes left in freed memory";
  }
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
