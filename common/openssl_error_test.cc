// SPDX-License-Identifier: Apache-2.0
#include "common/openssl_error.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <unistd.h>

#include <string>

#include "common/crypto_memory.h"
#include "common/output.h"

namespace {

// Each case runs in a process of its own, started afresh, so that what one
// case (or GoogleTest) did to OpenSSL's one-time state cannot hide what
// the programs' start leaves out.
class OpensslErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Writes `text` and ends the process: the death test's parent compares it.
[[noreturn]] void Report(const std::string& text) {
  (void)kit::WriteAll(STDERR_FILENO, text, "/dev/stderr");
  _exit(0);
}

// A division by zero, which libcrypto refuses with a reason of its own.
kit::Error DivideByZero() {
  BIGNUM* quotient = BN_new();
  BIGNUM* zero = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  int divided = BN_div(quotient, nullptr, BN_value_one(), zero, ctx);
  BN_CTX_free(ctx);
  BN_free(zero);
  BN_free(quotient);
  if (divided == 1) Report("BN_div divided by zero");
  return kit::OpensslError("BN_div");
}

TEST_F(OpensslErrorTest, StartingLeavesTheTextsToTheFirstErrorWhichStillNamesItsReason) {
  EXPECT_EXIT(
      {
        if (!kit::InstallWipingCryptoAllocator() || !kit::StartCryptoLibrary()) Report("start failed");
        // Loading every text would cost a short program a sixth of its run.
        const char* before = ERR_reason_error_string(ERR_PACK(ERR_LIB_BN, 0, BN_R_DIV_BY_ZERO));
        Report(std::string(before == nullptr ? "not loaded" : before) + "; " + DivideByZero().message);
      },
      ::testing::ExitedWithCode(0), "^not loaded; BN_div: div by zero$");
}

TEST_F(OpensslErrorTest, NamesTheOldestReasonAndEmptiesTheQueue) {
  EXPECT_EXIT(
      {
        if (!kit::StartCryptoLibrary()) Report("start failed");
        BIGNUM* n = BN_new();
        BN_CTX* ctx = BN_CTX_new();
        // 2 has no inverse modulo 4; the division by zero is recorded after it.
        BIGNUM* two = BN_new();
        BIGNUM* four = BN_new();
        BN_set_word(two, 2);
        BN_set_word(four, 4);
        if (BN_mod_inverse(n, two, four, ctx) != nullptr) Report("2 had an inverse modulo 4");
        BIGNUM* zero = BN_new();
        (void)BN_div(n, nullptr, BN_value_one(), zero, ctx);
        std::string first = kit::OpensslError("BN_mod_inverse").message;
        std::string second = kit::OpensslError("BN_div").message;
        for (BIGNUM* number : {n, two, four, zero}) BN_free(number);
        BN_CTX_free(ctx);
        Report(first + "; " + second);
      },
      ::testing::ExitedWithCode(0), "^BN_mod_inverse: no inverse; BN_div: unknown error$");
}

}  // namespace
