// SPDX-License-Identifier: Apache-2.0
#include "common/testing/core_dump.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include "common/testing/rsa_keys.h"
#include "common/testing/run_program.h"

namespace kit::testing {
namespace {

// The register that holds a system call's first argument at its entry.
#if defined(__x86_64__)
constexpr const char* kFirstArgument = "$rdi";
#elif defined(__aarch64__)
constexpr const char* kFirstArgument = "$x0";
#else
#error "no register known for the first argument of a system call"
#endif

// `arg` quoted for the shell through which gdb starts the program.
std::string ShellQuote(const std::string& arg) {
  std::string quoted(1, '\'');
  for (char c : arg) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

int ParseExitStatus(const std::string& log) {
  constexpr std::string_view kMarker = "exit status ";
  std::size_t at = log.find(kMarker);
  if (at == std::string::npos) return -1;
  return std::atoi(log.c_str() + at + kMarker.size());
}

}  // namespace

CoreAtExit RunToExitAndDump(const std::vector<std::string>& argv, const std::string& stdout_path, const TempDir& dir) {
  std::string run = "run";
  for (std::size_t i = 1; i < argv.size(); ++i) run.append(" ").append(ShellQuote(argv[i]));
  run.append(" > ").append(ShellQuote(stdout_path));
  std::string core_path = dir.Join("core");
  RunResult gdb = RunProgram({"/usr/bin/gdb", "-batch", "-nx", "-iex", "set debuginfod enabled off", "-ex",
                              "catch syscall exit_group", "-ex", run, "-ex",
                              std::string("printf \"exit status %d\\n\", ") + kFirstArgument, "-ex",
                              "gcore " + core_path, "-ex", "kill", argv[0]});
  CoreAtExit result;
  result.log = gdb.out + gdb.err;
  result.exit_status = ParseExitStatus(gdb.out);
  try {
    result.core = ReadFileOrThrow(core_path);
  } catch (const std::runtime_error&) {
    // No dump: the caller sees an empty core and the log.
  }
  std::remove(core_path.c_str());
  return result;
}

std::vector<Secret> RsaKeyFileSecrets(const std::string& pem) {
  std::vector<Secret> secrets;
  std::size_t begin = pem.find("-----BEGIN RSA PRIVATE KEY-----\n");
  std::size_t end = pem.find("-----END RSA PRIVATE KEY-----");
  if (begin == std::string::npos || end == std::string::npos) throw std::runtime_error("no RSA key block");
  std::size_t at = pem.find('\n', begin) + 1;
  for (int line = 1; at < end; ++line) {
    std::size_t lf = pem.find('\n', at);
    secrets.push_back({"body line " + std::to_string(line), pem.substr(at, lf - at)});
    at = lf + 1;
  }

  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  if (!key) throw std::runtime_error("OpenSSL cannot read the key");
  for (const auto& [name, param] : {std::pair{"d", OSSL_PKEY_PARAM_RSA_D}, std::pair{"p", OSSL_PKEY_PARAM_RSA_FACTOR1},
                                    std::pair{"q", OSSL_PKEY_PARAM_RSA_FACTOR2}}) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), param, &n) != 1) throw std::runtime_error("no RSA parameter");
    std::string bytes = BigEndianBytes(n);
    BN_clear_free(n);
    secrets.push_back({std::string(name) + " big-endian", bytes});
    std::reverse(bytes.begin(), bytes.end());
    secrets.push_back({std::string(name) + " little-endian", bytes});
  }
  return secrets;
}

std::vector<std::string> SecretsFoundIn(std::string_view memory, const std::vector<Secret>& secrets) {
  constexpr std::size_t kPiece = 32;
  constexpr std::size_t kStride = 16;
  constexpr std::size_t kShortest = 24;
  std::vector<std::string> found;
  for (const Secret& secret : secrets) {
    std::string_view bytes = secret.bytes;
    // Shorter ones could turn up by chance; a short last line between
    // kShortest and kPiece is looked for whole.
    if (bytes.size() < kShortest) continue;
    std::size_t last = bytes.size() <= kPiece ? 0 : bytes.size() - kPiece;
    for (std::size_t at = 0;; at = std::min(at + kStride, last)) {
      std::string_view piece = bytes.substr(at, kPiece);
      std::boyer_moore_horspool_searcher searcher(piece.begin(), piece.end());
      if (std::search(memory.begin(), memory.end(), searcher) != memory.end()) {
        found.push_back(secret.name);
        break;
      }
      if (at == last) break;
    }
  }
  return found;
}

}  // namespace kit::testing
