// SPDX-License-Identifier: Apache-2.0
// OpenSSL's provider layer (EVP) spends several milliseconds per process on
// start-up: building its algorithm name tables and seeding a random
// generator. That is most of a run here, so signing goes through the plain
// RSA and SHA-256 functions, which need none of it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "sealwright/rsa_signer.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

#include "common/bignum.h"
#include "common/openssl_error.h"
#include "common/wipe.h"

namespace sealwright {
namespace {

struct RsaDeleter {
  void operator()(RSA* rsa) const { RSA_free(rsa); }
};
using Rsa = std::unique_ptr<RSA, RsaDeleter>;

using Digest = std::array<unsigned char, SHA256_DIGEST_LENGTH>;

// The programs have no configuration of their own, so a system-wide
// OpenSSL configuration file is never read: it would cost start-up time
// and could change how keys behave. OpenSSL's clean-up at exit only frees
// memory that the process gives back anyway, at a tenth of a millisecond;
// the key material in it is cleared when each key is freed.
kit::Status StartCrypto() {
  if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) != 1) {
    return kit::Fail(kit::OpensslError("start OpenSSL"));
  }
  return {};
}

Digest Sha256(std::string_view message) {
  SHA256_CTX ctx;
  SHA256_Init(&ctx);
  SHA256_Update(&ctx, message.data(), message.size());
  Digest digest;
  SHA256_Final(digest.data(), &ctx);
  kit::WipeMemory(&ctx, sizeof ctx);
  return digest;
}

// The CRT values of a two-prime key, derived from the primes and the
// private exponent. The key file's own copies are not trusted: a wrong one
// would make a wrong signature.
struct CrtValues {
  kit::Bn p, q, dp, dq, q_inverse;
};

// Loads the key file's coefficient into crt.q_inverse if it is the inverse
// of q modulo p, which leaves no room for another value: one multiplication
// to check it instead of an inversion to find it.
bool HintIsInverse(std::string_view hint, CrtValues& crt, BN_CTX* ctx) {
  if (hint.empty()) return false;
  kit::Bn product(BN_secure_new());
  if (!product ||
      BN_bin2bn(reinterpret_cast<const unsigned char*>(hint.data()), static_cast<int>(hint.size()),
                crt.q_inverse.get()) == nullptr ||
      BN_cmp(crt.q_inverse.get(), crt.p.get()) >= 0 ||
      !BN_mod_mul(product.get(), crt.q.get(), crt.q_inverse.get(), crt.p.get(), ctx)) {
    ERR_clear_error();
    return false;
  }
  return BN_is_one(product.get());
}

// Returns false when the primes admit no CRT (they share a factor); such a
// key can only sign with the private exponent, and the signature check then
// judges it.
kit::Result<bool> ComputeCrt(const RsaPrivateKey& key, const BIGNUM* d, CrtValues& crt) {
  kit::BnCtx ctx(BN_CTX_secure_new());
  kit::Bn p_minus_1(BN_secure_new());
  kit::Bn q_minus_1(BN_secure_new());
  crt.p = kit::BnFromBytes(key.primes[0], kit::BnHeap::kSecure);
  crt.q = kit::BnFromBytes(key.primes[1], kit::BnHeap::kSecure);
  crt.dp.reset(BN_secure_new());
  crt.dq.reset(BN_secure_new());
  crt.q_inverse.reset(BN_secure_new());
  if (!ctx || !p_minus_1 || !q_minus_1 || !crt.p || !crt.q || !crt.dp || !crt.dq || !crt.q_inverse ||
      !BN_sub(p_minus_1.get(), crt.p.get(), BN_value_one()) || !BN_sub(q_minus_1.get(), crt.q.get(), BN_value_one()) ||
      !BN_mod(crt.dp.get(), d, p_minus_1.get(), ctx.get()) || !BN_mod(crt.dq.get(), d, q_minus_1.get(), ctx.get())) {
    return kit::Fail(kit::OpensslError("RSA signature: key arithmetic"));
  }
  if (HintIsInverse(key.coefficient_hint, crt, ctx.get())) return true;
  if (BN_mod_inverse(crt.q_inverse.get(), crt.q.get(), crt.p.get(), ctx.get()) == nullptr) {
    ERR_clear_error();
    return false;
  }
  return true;
}

kit::Result<Rsa> MakePublicKey(std::string_view modulus, std::string_view public_exponent) {
  Rsa rsa(RSA_new());
  kit::Bn n = kit::BnFromBytes(modulus);
  kit::Bn e = kit::BnFromBytes(public_exponent);
  if (!rsa || !n || !e || !RSA_set0_key(rsa.get(), n.get(), e.get(), nullptr)) {
    return kit::Fail(kit::OpensslError("RSA signature: load key"));
  }
  n.release();  // owned by rsa now
  e.release();
  return rsa;
}

// Without the CRT, OpenSSL raises to the private exponent itself. The key
// reader accepts any exponent up to the modulus's length that inverts e
// modulo every prime - 1; reduced modulo the product of (prime - 1) it makes
// the same signatures and is never longer than needed.
kit::Status ReduceExponent(const RsaPrivateKey& key, kit::Bn& d) {
  kit::BnCtx ctx(BN_CTX_secure_new());
  kit::Bn product(BN_secure_new());
  kit::Bn prime_minus_1(BN_secure_new());
  kit::Bn reduced(BN_secure_new());
  if (!ctx || !product || !prime_minus_1 || !reduced || !BN_one(product.get())) {
    return kit::Fail(kit::OpensslError("RSA signature: key arithmetic"));
  }
  for (const std::string& magnitude : key.primes) {
    kit::Bn prime = kit::BnFromBytes(magnitude, kit::BnHeap::kSecure);
    if (!prime || !BN_sub(prime_minus_1.get(), prime.get(), BN_value_one()) ||
        !BN_mul(product.get(), product.get(), prime_minus_1.get(), ctx.get())) {
      return kit::Fail(kit::OpensslError("RSA signature: key arithmetic"));
    }
  }
  if (!BN_mod(reduced.get(), d.get(), product.get(), ctx.get())) {
    return kit::Fail(kit::OpensslError("RSA signature: key arithmetic"));
  }
  d.swap(reduced);
  return {};
}

kit::Result<Rsa> MakePrivateKey(const RsaPrivateKey& key) {
  auto rsa = MakePublicKey(key.modulus, key.public_exponent);
  if (!rsa) return kit::Fail(rsa.error());
  kit::Bn d = kit::BnFromBytes(key.private_exponent, kit::BnHeap::kSecure);
  if (!d) return kit::Fail(kit::OpensslError("RSA signature: load key"));

  CrtValues crt;
  bool use_crt = false;
  if (key.primes.size() == 2) {
    auto computed = ComputeCrt(key, d.get(), crt);
    if (!computed) return kit::Fail(computed.error());
    use_crt = *computed;
  }
  if (!use_crt) {
    if (auto reduced = ReduceExponent(key, d); !reduced) return kit::Fail(reduced.error());
  }
  if (!RSA_set0_key(rsa->get(), nullptr, nullptr, d.get())) {
    return kit::Fail(kit::OpensslError("RSA signature: load key"));
  }
  d.release();  // owned by rsa now
  if (use_crt) {
    if (!RSA_set0_factors(rsa->get(), crt.p.get(), crt.q.get())) {
      return kit::Fail(kit::OpensslError("RSA signature: load key"));
    }
    crt.p.release();
    crt.q.release();
    if (!RSA_set0_crt_params(rsa->get(), crt.dp.get(), crt.dq.get(), crt.q_inverse.get())) {
      return kit::Fail(kit::OpensslError("RSA signature: load key"));
    }
    crt.dp.release();
    crt.dq.release();
    crt.q_inverse.release();
  }
  // Blinding hides the private exponent from an attacker who times many
  // signatures over inputs of their choosing. Each run makes one signature,
  // over bytes that hold a fresh random serial, with the constant-time
  // exponentiation that OpenSSL uses for private keys anyway; the random
  // generator that blinding needs would cost more than the signature itself.
  RSA_set_flags(rsa->get(), RSA_FLAG_NO_BLINDING);
  return rsa;
}

}  // namespace

kit::Result<std::string> SignSha256(const RsaPrivateKey& key, std::string_view message) {
  if (key.modulus.size() < kMinModulusBytes) {
    return kit::Fail("RSA signature: message too long for RSA key size (a modulus of " +
                     std::to_string(key.modulus.size()) + " bytes, at least " + std::to_string(kMinModulusBytes) +
                     " needed)");
  }
  if (auto started = StartCrypto(); !started) return kit::Fail(started.error());
  auto rsa = MakePrivateKey(key);
  if (!rsa) return kit::Fail(rsa.error());

  Digest digest = Sha256(message);
  std::string signature(static_cast<std::size_t>(RSA_size(rsa->get())), '\0');
  unsigned int length = 0;
  if (RSA_sign(NID_sha256, digest.data(), digest.size(), reinterpret_cast<unsigned char*>(signature.data()), &length,
               rsa->get()) != 1) {
    return kit::Fail(kit::OpensslError("RSA signature"));
  }
  signature.resize(length);
  return signature;
}

kit::Status VerifySha256(std::string_view modulus, std::string_view public_exponent, std::string_view message,
                         std::string_view signature) {
  if (auto started = StartCrypto(); !started) return kit::Fail(started.error());
  auto rsa = MakePublicKey(modulus, public_exponent);
  if (!rsa) return kit::Fail(rsa.error());
  Digest digest = Sha256(message);
  if (RSA_verify(NID_sha256, digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(signature.data()),
                 static_cast<unsigned int>(signature.size()), rsa->get()) != 1) {
    ERR_clear_error();
    return kit::Fail("RSA signature check: the signature does not verify with the key's public half");
  }
  return {};
}

}  // namespace sealwright
