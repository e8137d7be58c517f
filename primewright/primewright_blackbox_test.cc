// SPDX-License-Identifier: Apache-2.0
// Runs the built primewright as an operator would and hands its output to
// real readers of key files.
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>

#include <csignal>
#include <filesystem>

#include "common/bignum.h"
#include "common/testing/core_dump.h"
#include "common/testing/kernel_core.h"
#include "common/testing/limit_sweep.h"
#include "common/testing/run_program.h"
#include "common/testing/sanitizers.h"
#include "common/testing/temp_dir.h"

namespace {

using kit::testing::BinPath;
using kit::testing::RunOptions;
using kit::testing::RunProgram;
using kit::testing::TempDir;

constexpr std::string_view kBegin = "-----BEGIN RSA PRIVATE KEY-----\n";
constexpr std::string_view kEnd = "-----END RSA PRIVATE KEY-----\n";

std::string RunOk(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  auto run = RunProgram(argv, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// The strict text form: the begin line, body lines of exactly 64 base64
// characters but the last (1 to 64, padding only at its end), the end
// line; every line ends in a line feed and nothing stands around them.
void ExpectStrictPem(const std::string& text) {
  ASSERT_TRUE(text.starts_with(kBegin)) << text;
  ASSERT_TRUE(text.ends_with(kEnd)) << text;
  std::string_view body(text);
  body.remove_prefix(kBegin.size());
  body.remove_suffix(kEnd.size());
  ASSERT_FALSE(body.empty());
  ASSERT_EQ(body.back(), '\n');
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < body.size();) {
    std::size_t lf = body.find('\n', at);
    lines.push_back(body.substr(at, lf - at));
    at = lf + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    bool last = i + 1 == lines.size();
    if (last) {
      EXPECT_GE(line.size(), 1u);
      EXPECT_LE(line.size(), 64u);
    } else {
      EXPECT_EQ(line.size(), 64u) << "line " << i;
    }
    std::string_view data = line.substr(0, line.find_first_of('='));
    EXPECT_EQ(data.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
              std::string_view::npos)
        << "line " << i << ": " << line;
    if (data.size() != line.size()) {
      EXPECT_TRUE(last) << "padding inside line " << i;
      EXPECT_LE(line.size() - data.size(), 2u);
      EXPECT_EQ(line.find_first_not_of('=', data.size()), std::string_view::npos);
    }
  }
}

// The DER of the key, as OpenSSL's own PEM reader sees it: one block with
// the right label and no headers, with nothing after it.
std::string DerOf(const std::string& text) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  EXPECT_EQ(PEM_read_bio(bio.get(), &name, &header, &data, &length), 1);
  std::string der = data ? std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(length)) : "";
  EXPECT_STREQ(name, "RSA PRIVATE KEY");
  EXPECT_STREQ(header, "");
  EXPECT_EQ(BIO_pending(bio.get()), 0);
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return der;
}

// Reads the RSAPrivateKey with OpenSSL's generic DER reader and checks the
// whole profile of the key with its big-number arithmetic.
void ExpectKeyProfile(const std::string& der) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(der.data());
  using Sequence = STACK_OF(ASN1_TYPE);
  std::unique_ptr<Sequence, void (*)(Sequence*)> sequence(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &in, static_cast<long>(der.size())),
      [](Sequence* s) { sk_ASN1_TYPE_pop_free(s, ASN1_TYPE_free); });
  ASSERT_TRUE(sequence);
  ASSERT_EQ(in, reinterpret_cast<const unsigned char*>(der.data()) + der.size()) << "bytes after the key";
  // Nine INTEGERs and no otherPrimeInfos.
  ASSERT_EQ(sk_ASN1_TYPE_num(sequence.get()), 9);

  // DER allows one encoding only: re-encoding what was read must give back
  // the very bytes, minimal lengths and INTEGERs included.
  unsigned char* again = nullptr;
  int again_size = i2d_ASN1_SEQUENCE_ANY(sequence.get(), &again);
  ASSERT_GT(again_size, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(again), static_cast<std::size_t>(again_size)), der);
  OPENSSL_free(again);

  std::vector<kit::Bn> v;
  // Whole INTEGER elements: version 02 01 00; modulus 02 82 01 01, a zero
  // byte and 256 bytes; e 02 03 01 00 01; each prime 02 81 81, a zero byte
  // and 128 bytes.
  const int element_size[9] = {3, 261, 5, -1, 132, 132, -1, -1, -1};
  for (int i = 0; i < 9; ++i) {
    ASN1_TYPE* item = sk_ASN1_TYPE_value(sequence.get(), i);
    ASSERT_EQ(ASN1_TYPE_get(item), V_ASN1_INTEGER) << "field " << i;
    if (element_size[i] >= 0) {
      EXPECT_EQ(i2d_ASN1_TYPE(item, nullptr), element_size[i]) << "field " << i;
    }
    v.emplace_back(ASN1_INTEGER_to_BN(item->value.integer, nullptr));
    ASSERT_TRUE(v.back());
  }
  const BIGNUM *version = v[0].get(), *n = v[1].get(), *e = v[2].get(), *d = v[3].get(), *p = v[4].get(),
               *q = v[5].get(), *dp = v[6].get(), *dq = v[7].get(), *qinv = v[8].get();
  kit::BnCtx ctx(BN_CTX_new());
  kit::Bn t(BN_new()), p1(BN_new()), q1(BN_new()), phi(BN_new());

  EXPECT_TRUE(BN_is_zero(version));
  EXPECT_TRUE(BN_is_word(e, 65537));
  EXPECT_EQ(BN_num_bits(n), 2048);
  for (const BIGNUM* prime : {p, q}) {
    EXPECT_EQ(BN_num_bits(prime), 1024);
    EXPECT_TRUE(BN_is_bit_set(prime, 1022)) << "second top bit";
    EXPECT_EQ(BN_check_prime(prime, ctx.get(), nullptr), 1);
  }
  EXPECT_NE(BN_cmp(p, q), 0);
  ASSERT_TRUE(BN_mul(t.get(), p, q, ctx.get()));
  EXPECT_EQ(BN_cmp(t.get(), n), 0) << "p * q != n";

  ASSERT_TRUE(BN_sub(p1.get(), p, BN_value_one()) && BN_sub(q1.get(), q, BN_value_one()));
  ASSERT_TRUE(BN_mul(phi.get(), p1.get(), q1.get(), ctx.get()));
  // d is the inverse of e modulo phi itself, so it lies below phi; the
  // inverse modulo lcm(p - 1, q - 1) would be smaller still and fail
  // d * e = 1 (mod phi) unless the two coincide.
  EXPECT_TRUE(!BN_is_zero(d) && BN_cmp(d, phi.get()) < 0);
  ASSERT_TRUE(BN_mod_mul(t.get(), d, e, phi.get(), ctx.get()));
  EXPECT_TRUE(BN_is_one(t.get())) << "d * e != 1 mod (p - 1)(q - 1)";
  ASSERT_TRUE(BN_nnmod(t.get(), d, p1.get(), ctx.get()));
  EXPECT_EQ(BN_cmp(t.get(), dp), 0) << "dP";
  ASSERT_TRUE(BN_nnmod(t.get(), d, q1.get(), ctx.get()));
  EXPECT_EQ(BN_cmp(t.get(), dq), 0) << "dQ";
  EXPECT_LT(BN_cmp(qinv, p), 0);
  ASSERT_TRUE(BN_mod_mul(t.get(), qinv, q, p, ctx.get()));
  EXPECT_TRUE(BN_is_one(t.get())) << "qInv * q != 1 mod p";
}

TEST(PrimewrightTest, PrintsAKeyOfTheWholeProfileWhateverTheArguments) {
  TempDir dir;
  for (std::vector<std::string> argv : {std::vector<std::string>{BinPath("primewright")},
                                        {BinPath("primewright"), "-h"},
                                        {BinPath("primewright"), "--help"},
                                        {BinPath("primewright"), "key.pem"}}) {
    SCOPED_TRACE(argv.back());
    RunOptions options;
    options.cwd = dir.path();
    std::string text = RunOk(argv, options);
    ExpectStrictPem(text);
    ExpectKeyProfile(DerOf(text));
  }
  // It never creates a file of its own, not even one it is named.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(PrimewrightTest, TwoRunsGiveTwoKeys) {
  std::string first = RunOk({BinPath("primewright")});
  std::string second = RunOk({BinPath("primewright")});
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
}

TEST(PrimewrightTest, RealReadersAcceptTheKey) {
  TempDir dir;
  std::string key = dir.WriteFile("key.pem", RunOk({BinPath("primewright")}), 0600);
  auto check = RunProgram({"/usr/bin/openssl", "rsa", "-check", "-noout", "-in", key});
  EXPECT_EQ(check.exit_code, 0) << check.err;
  EXPECT_EQ(check.out, "RSA key ok\n");
  auto ssh = RunProgram({"/usr/bin/ssh-keygen", "-y", "-f", key});
  EXPECT_EQ(ssh.exit_code, 0) << ssh.err;
  EXPECT_TRUE(ssh.out.starts_with("ssh-rsa AAAA")) << ssh.out;
}

// A full device, and a file-size limit met at the first byte or inside the
// key, fail the write: never SIGXFSZ, which would leave a cut key and a
// core with the whole key in it.
TEST(PrimewrightTest, AFailedWriteIsAFatalStop) {
  TempDir dir;
  kit::testing::ExpectEveryFailedWriteIsAFatalStop({BinPath("primewright")}, dir);
}

// The stack is wiped at the end of the run; a small stack limit must not
// turn that into a fault after the key was printed.
TEST(PrimewrightTest, ASmallStackStillGivesAKey) {
  for (long kib : {100, 48}) {
    SCOPED_TRACE(kib);
    auto run = kit::testing::RunUnderLimit("-s", kib, {BinPath("primewright")});
    EXPECT_EQ(run.term_signal, 0);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    ExpectStrictPem(run.out);
  }
}

// Near the least address space it can run in, a run either prints a key
// or stops with a panic; none ends by a signal, whose core would hold the
// key.
TEST(PrimewrightTest, EveryAddressSpaceLimitGivesAKeyOrAFatalStop) {
  if (kit::testing::kAddressSanitizer) GTEST_SKIP() << "the sanitizer needs more address space than any cap leaves";
  auto runs = kit::testing::SweepAddressSpaceLimit({BinPath("primewright")}, {}, 1024, 64, 4);
  int keys = 0;
  for (const auto& [kib, run] : runs) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    EXPECT_EQ(run.term_signal, 0) << run.err;
    if (run.exit_code == 0) {
      ++keys;
      ExpectStrictPem(run.out);
    } else {
      // The dynamic loader's own refusal (127) comes before any work.
      EXPECT_TRUE(run.exit_code == 2 || run.exit_code == 127) << run.exit_code << ": " << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
  EXPECT_GT(keys, 0);
}

// With core dumps allowed, a signal from outside that dumps core (SIGQUIT)
// or one a bug would raise (SIGSEGV) leaves no core at any moment of the
// run, though the key, whole or in part, is in memory at most of them.
TEST(PrimewrightTest, LeavesNoCoreWhateverSignalEndsIt) {
  // Its runtime catches SIGSEGV to print a report, which a signal from
  // outside can leave waiting for a lock for ever, and it turns core dumps
  // off by itself.
  if (kit::testing::kAddressSanitizer) GTEST_SKIP() << "the sanitizer's runtime handles SIGSEGV and cores itself";
  TempDir dir;
  for (int sig : {SIGQUIT, SIGSEGV}) {
    if (std::string why = kit::testing::WhyNoCoreIsWritten(dir.path(), sig); !why.empty()) GTEST_SKIP() << why;
  }
  int killed = 0;
  for (int sig : {SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(sig);
    for (const auto& run : kit::testing::KillAtRandomMoments({BinPath("primewright")}, dir.path(), sig, 40)) {
      killed += run.killed;
      EXPECT_FALSE(run.core_dumped);
      EXPECT_EQ(run.files_left, std::vector<std::string>{});
    }
  }
  EXPECT_GE(killed, 10) << "too few runs were still going when the signal came";
}

TEST(PrimewrightTest, LeavesNoPieceOfItsKeyInMemoryAtItsExit) {
  if (!kit::testing::kProgramsCanBeDumped) GTEST_SKIP() << "a sanitized program's memory is too large to dump";
  TempDir dir;
  std::string key_path = dir.Join("key.pem");
  kit::testing::CoreAtExit dump = kit::testing::RunToExitAndDump({BinPath("primewright")}, key_path, dir);
  ASSERT_EQ(dump.exit_status, 0) << dump.log;
  ASSERT_FALSE(dump.core.empty()) << dump.log;
  std::string key = kit::testing::ReadFileOrThrow(key_path);
  ExpectStrictPem(key);
  // The search itself works: the program's own path is in memory (argv).
  ASSERT_EQ(kit::testing::SecretsFoundIn(dump.core, {{"the program's path", BinPath("primewright")}}).size(), 1u);
  EXPECT_EQ(kit::testing::SecretsFoundIn(dump.core, kit::testing::RsaKeyFileSecrets(key)), std::vector<std::string>{});
}

// A process that cannot be made non-dumpable does not go on to make a key
// that a core could hold.
TEST(PrimewrightTest, ARefusalToBeNonDumpableIsAFatalStop) {
#ifndef KIT_FAULT_INJECTION
  GTEST_SKIP() << "the sanitizers' runtime must come first in a program";
#else
  RunOptions options;
  options.env = {{"LD_PRELOAD", KIT_FAULT_INJECTION}, {"KIT_FAIL_PRCTL", std::to_string(EPERM)}};
  auto run = RunProgram({BinPath("primewright")}, options);
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("panic: prctl PR_SET_DUMPABLE: Operation not permitted\n\n")) << run.err;
#endif
}

TEST(PrimewrightTest, RunningOutOfMemoryAnywhereIsAFatalStop) {
#ifndef KIT_FAULT_INJECTION
  GTEST_SKIP() << "the sanitizers' runtime keeps its own allocator";
#else
  // Allocations of one range of sizes fail: from a size up to the output
  // buffer's, or from the output buffer's on. The C++ runtime's reserve for
  // exceptions, some 70 KiB, is spared, as a real shortage would find it.
  std::vector<std::pair<int, int> > ranges = {{4096, 65536}};
  for (int from = 16; from < 4096; from += 64) ranges.emplace_back(from, 4096);
  int stops = 0;
  for (const auto& [from, below] : ranges) {
    SCOPED_TRACE(from);
    RunOptions options;
    options.env = {{"LD_PRELOAD", KIT_FAULT_INJECTION},
                   {"KIT_FAIL_MALLOC_FROM", std::to_string(from)},
                   {"KIT_FAIL_MALLOC_BELOW", std::to_string(below)}};
    auto run = RunProgram({BinPath("primewright")}, options);
    if (run.exit_code == 0) {
      ExpectStrictPem(run.out);
      continue;
    }
    ++stops;
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("panic: out of memory\n\n")) << run.err;
  }
  EXPECT_GT(stops, 0);
#endif
}

}  // namespace
