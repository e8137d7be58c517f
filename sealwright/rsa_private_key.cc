// SPDX-License-Identifier: Apache-2.0
#include "sealwright/rsa_private_key.h"

#include <utility>

#include "common/bignum.h"
#include "common/der.h"
#include "common/file.h"
#include "common/openssl_error.h"
#include "common/pem.h"
#include "common/secret.h"
#include "common/wipe.h"

namespace sealwright {
namespace {

namespace der = kit::der;

constexpr std::string_view kPrefix = "RSA private key: ";

// A key file is a few kilobytes; the cap only keeps a wrong path such as a
// device from filling memory.
constexpr std::size_t kMaxKeyFileBytes = std::size_t{16} << 20;

kit::Error KeyError(std::string_view text) { return kit::Error{std::string(kPrefix).append(text)}; }

// The INTEGER contents of the key as they stand in the DER, still in two's
// complement; they point into the caller's bytes.
struct Fields {
  std::string_view version;
  std::string_view modulus;
  std::string_view public_exponent;
  std::string_view private_exponent;
  std::vector<std::string_view> primes;
  std::string_view coefficient;  // empty when absent
};

kit::Result<std::string_view> ReadInteger(der::Reader& reader, std::string_view what) {
  auto content = reader.Expect(der::kInteger, what);
  if (!content) return kit::Fail(KeyError(content.error().message));
  if (auto minimal = der::CheckMinimalInteger(*content); !minimal) {
    return kit::Fail(KeyError(minimal.error().message + " (reading " + std::string(what) + ")"));
  }
  return *content;
}

// OtherPrimeInfos: a SEQUENCE of (prime, exponent, coefficient) triples, of
// which only the prime matters for signing.
kit::Status ReadOtherPrimes(std::string_view content, Fields& fields) {
  der::Reader infos(content);
  while (!infos.empty()) {
    if (fields.primes.size() == kMaxPrimes) {
      return kit::Fail(KeyError("too many primes (more than " + std::to_string(kMaxPrimes) + ")"));
    }
    std::string what = "prime " + std::to_string(fields.primes.size() + 1);
    auto info = infos.Expect(der::kSequence, what);
    if (!info) return kit::Fail(KeyError(info.error().message));
    der::Reader triple(*info);
    auto prime = ReadInteger(triple, what);
    if (!prime) return kit::Fail(prime.error());
    if (auto exponent = ReadInteger(triple, what + " exponent"); !exponent) return kit::Fail(exponent.error());
    if (auto coefficient = ReadInteger(triple, what + " coefficient"); !coefficient) {
      return kit::Fail(coefficient.error());
    }
    if (!triple.empty()) return kit::Fail(KeyError("unexpected data after the fields of " + what));
    fields.primes.push_back(*prime);
  }
  return {};
}

kit::Result<Fields> ReadFields(std::string_view der_bytes) {
  der::Reader outer(der_bytes);
  auto sequence = outer.Expect(der::kSequence, "the key");
  if (!sequence) return kit::Fail(KeyError(sequence.error().message));
  if (!outer.empty()) return kit::Fail(KeyError("trailing data after the key"));

  der::Reader reader(*sequence);
  Fields fields;
  using Slot = std::pair<std::string_view*, const char*>;
  for (auto [field, what] :
       {Slot{&fields.version, "version"}, Slot{&fields.modulus, "modulus"},
        Slot{&fields.public_exponent, "public exponent"}, Slot{&fields.private_exponent, "private exponent"}}) {
    auto content = ReadInteger(reader, what);
    if (!content) return kit::Fail(content.error());
    *field = *content;
  }
  for (const char* what : {"prime 1", "prime 2"}) {
    auto content = ReadInteger(reader, what);
    if (!content) return kit::Fail(content.error());
    fields.primes.push_back(*content);
  }
  // exponent1, exponent2 and coefficient may each be left out. Signing
  // derives what it needs from the primes and the private exponent, so
  // their values never change a signature; only their encoding must be
  // sound.
  for (const char* what : {"exponent 1", "exponent 2", "coefficient"}) {
    if (reader.empty() || reader.PeekTag() != der::kInteger) break;
    auto content = ReadInteger(reader, what);
    if (!content) return kit::Fail(content.error());
    if (std::string_view(what) == "coefficient") fields.coefficient = *content;
  }
  if (!reader.empty() && reader.PeekTag() == der::kSequence) {
    auto infos = reader.Expect(der::kSequence, "the further primes");
    if (!infos) return kit::Fail(KeyError(infos.error().message));
    if (auto read = ReadOtherPrimes(*infos, fields); !read) return kit::Fail(read.error());
  }
  if (!reader.empty()) return kit::Fail(KeyError("unexpected data after the key's fields"));
  return fields;
}

// A PrivateKeyInfo starts with a version and an AlgorithmIdentifier, an
// EncryptedPrivateKeyInfo with the AlgorithmIdentifier alone, and an
// ECPrivateKey with a version and an OCTET STRING. Telling the operator which
// format they hold saves a search for a conversion that is not needed.
std::string_view OtherKeyFormat(std::string_view der_bytes) {
  der::Reader outer(der_bytes);
  auto sequence = outer.Expect(der::kSequence, "the key");
  if (!sequence) return {};
  der::Reader reader(*sequence);
  auto first = reader.Next();
  if (!first) return {};
  auto second = reader.Next();
  if (!second) return {};
  if (first->tag == der::kInteger && second->tag == der::kSequence) return "a PKCS #8 private key";
  if (first->tag == der::kSequence && second->tag == der::kOctetString) {
    return "an encrypted PKCS #8 private key";
  }
  if (first->tag == der::kInteger && second->tag == der::kOctetString) return "an EC private key";
  return {};
}

bool IsPositive(std::string_view content) {
  return !der::IsNegative(content) && !(content.size() == 1 && content[0] == '\0');
}

// Magnitude of a positive INTEGER: its content without the sign byte.
std::string_view Magnitude(std::string_view content) {
  if (content.size() > 1 && content[0] == '\0') content.remove_prefix(1);
  return content;
}

std::size_t BitLength(std::string_view magnitude) {
  if (magnitude.empty()) return 0;
  auto top = static_cast<unsigned char>(magnitude[0]);
  std::size_t bits = 8 * (magnitude.size() - 1);
  for (; top != 0; top >>= 1) ++bits;
  return bits;
}

kit::Status CheckSigns(const Fields& fields) {
  if (IsPositive(fields.version) && (fields.version.size() > 1 || fields.version[0] > 1)) {
    return kit::Fail(KeyError("unsupported version (only 0 and 1 are known)"));
  }
  if (!IsPositive(fields.modulus)) return kit::Fail(KeyError("modulus is zero or negative"));
  if (!IsPositive(fields.private_exponent)) {
    return kit::Fail(KeyError("private exponent is zero or negative"));
  }
  for (std::size_t i = 0; i < fields.primes.size(); ++i) {
    if (!IsPositive(fields.primes[i])) {
      return kit::Fail(KeyError("prime " + std::to_string(i + 1) + " is zero or negative"));
    }
  }
  // 2^31 - 1 is the largest value of four content bytes that stays positive.
  std::string_view e = fields.public_exponent;
  if (!IsPositive(e) || (e.size() == 1 && e[0] < 2)) {
    return kit::Fail(KeyError("public exponent too small (below 2)"));
  }
  if (e.size() > 4) return kit::Fail(KeyError("public exponent too large (above 2^31 - 1)"));
  return {};
}

kit::Error ArithmeticError() { return kit::OpensslError("RSA private key: arithmetic"); }

kit::Status CheckPrimes(const RsaPrivateKey& key) {
  kit::BnCtx ctx(BN_CTX_secure_new());
  kit::Bn n = kit::BnFromBytes(key.modulus, kit::BnHeap::kSecure);
  kit::Bn e = kit::BnFromBytes(key.public_exponent, kit::BnHeap::kSecure);
  kit::Bn d = kit::BnFromBytes(key.private_exponent, kit::BnHeap::kSecure);
  kit::Bn product = kit::BnFromBytes("\x01", kit::BnHeap::kSecure);
  kit::Bn reduced(BN_secure_new());
  kit::Bn p_minus_1(BN_secure_new());
  if (!ctx || !n || !e || !d || !product || !reduced || !p_minus_1) return kit::Fail(ArithmeticError());

  std::vector<kit::Bn> primes;
  for (std::size_t i = 0; i < key.primes.size(); ++i) {
    primes.push_back(kit::BnFromBytes(key.primes[i], kit::BnHeap::kSecure));
    if (!primes.back()) return kit::Fail(ArithmeticError());
    if (BN_cmp(primes.back().get(), BN_value_one()) <= 0) {
      return kit::Fail(KeyError("prime " + std::to_string(i + 1) + " is not greater than 1"));
    }
  }
  // Every prime exceeds 1, so the running product only grows: once it
  // passes the modulus, or a prime alone is longer, the product cannot match.
  bool matches = true;
  for (const kit::Bn& p : primes) {
    if (BN_num_bits(p.get()) > BN_num_bits(n.get())) {
      matches = false;
      break;
    }
    if (!BN_mul(product.get(), product.get(), p.get(), ctx.get())) return kit::Fail(ArithmeticError());
    if (BN_cmp(product.get(), n.get()) > 0) {
      matches = false;
      break;
    }
  }
  if (!matches || BN_cmp(product.get(), n.get()) != 0) {
    return kit::Fail(KeyError("modulus does not equal the product of the primes"));
  }
  for (std::size_t i = 0; i < primes.size(); ++i) {
    if (!BN_sub(p_minus_1.get(), primes[i].get(), BN_value_one()) ||
        !BN_mod(reduced.get(), d.get(), p_minus_1.get(), ctx.get()) ||
        !BN_mod_mul(reduced.get(), reduced.get(), e.get(), p_minus_1.get(), ctx.get())) {
      return kit::Fail(ArithmeticError());
    }
    if (!BN_is_one(reduced.get())) {
      return kit::Fail(KeyError("private exponent does not invert the public exponent modulo prime " +
                                std::to_string(i + 1) + " - 1"));
    }
  }
  return {};
}

}  // namespace

RsaPrivateKey::~RsaPrivateKey() {
  kit::WipeString(modulus);
  kit::WipeString(public_exponent);
  kit::WipeString(private_exponent);
  for (std::string& prime : primes) kit::WipeString(prime);
  kit::WipeString(coefficient_hint);
}

kit::Result<RsaPrivateKey> ParseRsaPrivateKey(std::string_view der_bytes) {
  auto fields = ReadFields(der_bytes);
  if (!fields) {
    if (std::string_view other = OtherKeyFormat(der_bytes); !other.empty()) {
      return kit::Fail(KeyError("the bytes are " + std::string(other) + ", not a PKCS #1 RSA private key"));
    }
    return kit::Fail(fields.error());
  }
  if (auto signs = CheckSigns(*fields); !signs) return kit::Fail(signs.error());

  std::size_t bits = BitLength(Magnitude(fields->modulus));
  if (bits > kMaxModulusBits) {
    return kit::Fail(KeyError("modulus of " + std::to_string(bits) + " bits is larger than the " +
                              std::to_string(kMaxModulusBits) + " bits supported"));
  }
  // Each check reduces the private exponent once per prime, at a cost that
  // grows with its length, so it is bounded. Twice the modulus keeps that to
  // a few reductions and still takes d + phi(n), and d + lambda(n) times a
  // small factor, which some key generators write and other readers accept.
  if (std::size_t d_bits = BitLength(Magnitude(fields->private_exponent)); d_bits > 2 * bits) {
    return kit::Fail(KeyError("private exponent of " + std::to_string(d_bits) + " bits is longer than the modulus of " +
                              std::to_string(bits) + " bits"));
  }

  RsaPrivateKey key;
  key.modulus = Magnitude(fields->modulus);
  key.public_exponent = Magnitude(fields->public_exponent);
  key.private_exponent = Magnitude(fields->private_exponent);
  key.primes.reserve(fields->primes.size());
  for (std::string_view prime : fields->primes) key.primes.emplace_back(Magnitude(prime));
  if (auto primes = CheckPrimes(key); !primes) return kit::Fail(primes.error());
  if (!fields->coefficient.empty() && IsPositive(fields->coefficient)) {
    key.coefficient_hint = Magnitude(fields->coefficient);
  }
  return key;
}

kit::Result<RsaPrivateKey> ReadRsaPrivateKeyFile(kit::Files& files, const std::string& path) {
  auto pemBytes = kit::ReadWholeFile(files, path, kMaxKeyFileBytes);
  if (!pemBytes) return kit::Fail(pemBytes.error());
  kit::WipeOnExit wipe_file(*pemBytes);

  auto block = kit::FindPemBlock(*pemBytes);
  if (!block || block->label != kit::kRsaPrivateKeyLabel) {
    return kit::Fail("expected input bytes to be PEM encoded RSA PRIVATE KEY");
  }
  return ParseRsaPrivateKey(block->bytes);
}

kit::Result<RsaPrivateKey> ReadRsaPrivateKeyFile(const std::string& path) {
  kit::SystemFiles files;
  return ReadRsaPrivateKeyFile(files, path);
}

}  // namespace sealwright
