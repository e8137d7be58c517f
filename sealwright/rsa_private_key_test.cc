// SPDX-License-Identifier: Apache-2.0
#include "sealwright/rsa_private_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include "common/der.h"
#include "common/pem.h"
#include "common/testing/hex.h"
#include "common/testing/rsa_keys.h"

namespace sealwright {
namespace {

using kit::testing::DerElement;
using kit::testing::DerInteger;
using kit::testing::DerSmallInteger;
using kit::testing::EncodeKey;
using kit::testing::FromHex;
using kit::testing::KeyFields;
using kit::testing::TestKey;

// Builds RSA private keys in DER, sound or damaged in one chosen place, and checks what
// ParseRsaPrivateKey makes of them. A generated key becomes a list of encoded fields, a test
// replaces, drops or adds some, and the list is wrapped in a SEQUENCE again for the parser.
// Accepted keys are compared number by number with the generated one, refused keys by their full
// error message. The shared keys are generated once and stay const, so tests alter copies of the
// field list. The last test runs ReadRsaPrivateKeyFile over an in-memory file that can cut reads
// short or fail them.
constexpr unsigned char kSequence = kit::der::kSequence;

// Field positions in KeyFields().
enum Field { kVersion, kN, kE, kD, kP, kQ, kDp, kDq, kQInv, kOtherPrimes };

// Generated on the first call and kept until the process ends, so case tables may hold its
// address. The 512 bits are relied on below: expected messages spell out that size, and the
// private exponent bound of 1024 bits follows from it.
const TestKey& TwoPrimeKey() {
  static const TestKey key = kit::testing::GenerateTestKey(512);
  return key;
}

// The tests index kOtherPrimes only in this key's field list. A two-prime list is used up to kQInv
// at most.
const TestKey& ThreePrimeKey() {
  static const TestKey key = kit::testing::GenerateTestKey(768, 3);
  return key;
}

// Keys of the most primes taken and of one more, 64 bits each.
const TestKey& SixteenPrimeKey() {
  // 16 * 64 gives a modulus of 1024 bits, so the key sits exactly on kMaxPrimes.
  static const TestKey key = kit::testing::GenerateTestKey(16 * 64, 16);
  return key;
}

const TestKey& SeventeenPrimeKey() {
  // The modulus has 17 * 64 = 1088 bits, far below kMaxModulusBits, so the size bound cannot be
  // what refuses this key; the number of primes must be.
  static const TestKey key = kit::testing::GenerateTestKey(17 * 64, 17);
  return key;
}

// The key's DER with one top-level field replaced by `element`.
std::string WithField(const TestKey& key, Field field, std::string element) {
  std::vector<std::string> fields = KeyFields(key);
  // Field is an unscoped enum so that it converts to an index here. The index is not checked: the
  // field must exist in this key's list. The SEQUENCE is encoded after the replacement, so its
  // length fits the new element.
  fields[field] = std::move(element);
  return DerElement(kSequence, fields);
}

// Keeps the first `count` fields. Passing a Field as the count names the first one dropped: kDp is
// 6, which keeps version through prime 2, while kQ is 5 and leaves prime 2 out.
std::string WithFields(const TestKey& key, std::size_t count) {
  std::vector<std::string> fields = KeyFields(key);
  fields.resize(count);
  return DerElement(kSequence, fields);
}

// `magnitude` with its last byte changed, so the number moves by a small
// even amount and stays the same length.
std::string Nudged(std::string magnitude) {
  // Flipping bit 1 adds or subtracts 2: a last byte of 05 becomes 07, and 07 becomes 05. For a
  // private exponent d this changes e * d by 2e, so the product is no longer 1 modulo prime - 1
  // unless that divides 2e. The string must not be empty.
  magnitude.back() = static_cast<char>(magnitude.back() ^ 0x02);
  return magnitude;
}

struct AcceptedCase {
  const char* name;
  // Called inside the loop, under the row's trace, so a failure while building the input is also
  // reported with the row's name.
  std::function<std::string()> der;
  // Not owned. It points at a shared static key or at a local declared before the table, and both
  // outlive the loop.
  const TestKey* key;
  std::string private_exponent = "";  // when not the key's own d
};

TEST(ParseRsaPrivateKeyTest, AcceptsConsistentKeysWhateverTheirOptionalParts) {
  const TestKey& two = TwoPrimeKey();
  const TestKey& three = ThreePrimeKey();
  const TestKey& sixteen = SixteenPrimeKey();
  // phi(n) is a multiple of prime - 1 for both primes, so adding it to d leaves d unchanged modulo
  // each, and the inverse check still holds.
  const TestKey plus_phi = kit::testing::GenerateKeyWithDPlusPhi(512);
  // In the row with a shift of 511, phi(n) has 511 or 512 bits and moves up to 1022 or 1023, which
  // stays within twice the 512-bit modulus. The test of overlong exponents below uses 514 to land
  // just past that bound.
  const AcceptedCase cases[] = {
      {"two primes, version 0", [&] { return EncodeKey(two); }, &two},
      {"three primes, version 1", [&] { return EncodeKey(three); }, &three},
      {"sixteen primes", [&] { return EncodeKey(sixteen); }, &sixteen},
      {"without the CRT values", [&] { return WithFields(two, kDp); }, &two},
      {"with only the first CRT exponent", [&] { return WithFields(two, kDq); }, &two},
      // Signing never reads them, so their values must not matter.
      {"wrong CRT values",
       [&] {
         // The three replacements are well-formed INTEGERs, including a zero and a negative one,
         // so the row tests their values alone and not their encoding.
         std::vector<std::string> fields = KeyFields(two);
         fields[kDp] = DerSmallInteger(1);
         fields[kDq] = DerSmallInteger(-7);
         fields[kQInv] = DerSmallInteger(0);
         return DerElement(kSequence, fields);
       },
       &two},
      // Some key generators write it, and it signs as d does.
      {"d plus phi(n), a bit longer than the modulus", [&] { return EncodeKey(plus_phi); }, &plus_phi},
      {"d plus phi(n) shifted to twice the modulus's length",
       [&] { return WithField(two, kD, DerInteger(kit::testing::LongPrivateExponent(two, 511))); }, &two,
       kit::testing::LongPrivateExponent(two, 511)},
      {"three primes without CRT values before the further primes",
       [&] {
         std::vector<std::string> fields = KeyFields(three);
         // Removes indexes 6 to 8, so the SEQUENCE of further primes moves from index 9 to 6 and
         // directly follows prime 2.
         fields.erase(fields.begin() + kDp, fields.begin() + kOtherPrimes);
         return DerElement(kSequence, fields);
       },
       &three},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = ParseRsaPrivateKey(c.der());
    // Must stop the test here, since the lines below read through `key`, which holds no value
    // after a refusal.
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key->modulus, c.key->n);
    EXPECT_EQ(key->public_exponent, c.key->e);
    EXPECT_EQ(key->private_exponent, c.private_exponent.empty() ? c.key->d : c.private_exponent);
    // Compares order as well as values: the primes must come out in the order the file lists them.
    EXPECT_EQ(key->primes, c.key->primes);
  }
}

TEST(ParseRsaPrivateKeyTest, PassesOnlyAPositiveCoefficientAsAHint) {
  const TestKey& two = TwoPrimeKey();
  // The row with 7 shows that the hint is passed on without being checked against the primes. The
  // row with -7 must give an empty hint, not the magnitude 07. The last row keeps eight fields,
  // which leaves the coefficient out.
  const std::pair<std::string, std::string> cases[] = {
      {EncodeKey(two), two.coefficients[0]},
      {WithField(two, kQInv, DerSmallInteger(7)), "\x07"},
      {WithField(two, kQInv, DerSmallInteger(0)), ""},
      {WithField(two, kQInv, DerSmallInteger(-7)), ""},
      {WithFields(two, kQInv), ""},
  };
  for (const auto& [der, hint] : cases) {
    auto key = ParseRsaPrivateKey(der);
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key->coefficient_hint, hint);
  }
}

// An exponent of 2 is inside the parser's range but can never have an inverse, because prime - 1
// is even for any odd prime. That is why the lower end is tried with 3.
TEST(ParseRsaPrivateKeyTest, AcceptsThePublicExponentBounds) {
  // 2^31 - 1 is prime, so it has an inverse for any key; 3 is the smallest
  // exponent that can work at all.
  for (unsigned long e : {3ul, 2147483647ul}) {
    // Each exponent needs its own key, as d depends on it; replacing only the field in a shared
    // key would fail the inverse check.
    TestKey key = kit::testing::GenerateTestKey(512, 2, e);
    auto parsed = ParseRsaPrivateKey(EncodeKey(key));
    ASSERT_TRUE(parsed) << "e=" << e << ": " << parsed.error().message;
    EXPECT_EQ(parsed->public_exponent, key.e);
  }
}

struct RefusedCase {
  const char* name;
  std::function<std::string()> der;
  const char* error;  // the whole message after the common prefix
};

// Some rows break more than one rule, so the expected messages also fix the order of the checks.
// With prime 1 set to 1 the product is wrong too, yet the message must name the prime. Version 256
// has a zero low byte, which catches a reader that looks at that byte alone.
TEST(ParseRsaPrivateKeyTest, RefusesEveryBrokenKeyWithAMessageNamingTheCheck) {
  const TestKey& two = TwoPrimeKey();
  const TestKey& three = ThreePrimeKey();
  std::string good = EncodeKey(two);
  // The size rows sit one bit past their bounds. A 01 byte and 2048 zero bytes make 1 + 8 * 2048 =
  // 16385 bits; a 01 byte and 128 zero bytes make 1025, one more than twice 512.
  const RefusedCase cases[] = {
      // Structure.
      {"empty input", [] { return std::string(); }, "DER: truncated element (reading the key)"},
      {"a SET instead of a SEQUENCE", [&] { return DerElement(kit::der::kSet, KeyFields(two)); },
       "DER: unexpected element where the key belongs"},
      {"a byte after the key", [&] { return good + '\0'; }, "trailing data after the key"},
      {"a second key after the key", [&] { return good + good; }, "trailing data after the key"},
      {"an extra field inside the key",
       [&] {
         std::vector<std::string> fields = KeyFields(two);
         // The added field lies inside the SEQUENCE and is counted in its length, unlike the
         // trailing bytes in the rows above, so a different check has to catch it.
         fields.push_back(DerSmallInteger(0));
         return DerElement(kSequence, fields);
       },
       "unexpected data after the key's fields"},
      {"an OCTET STRING where the coefficient belongs",
       [&] { return WithField(two, kQInv, DerElement(kit::der::kOctetString, {})); },
       "unexpected data after the key's fields"},
      {"only five fields", [&] { return WithFields(two, kQ); }, "DER: truncated element (reading prime 2)"},
      {"a cut-off key", [&] { return good.substr(0, good.size() - 1); }, "DER: truncated element (reading the key)"},
      {"a long-form length for a short field", [&] { return WithField(two, kVersion, FromHex("02 81 01 00")); },
       "DER: length not in shortest form (reading version)"},
      {"an outer length with a leading zero byte",
       [&] {
         // 30 81 xx (or 30 82 xx xx) becomes 30 83 00 ...
         std::string der = good;
         // In the long form the low seven bits of the second byte count the length bytes that
         // follow. The key is well over 127 bytes, so that form is certain. With 30 82 01 3a the
         // count is 2, and the result is 30 83 00 01 3a: the same length written one byte too
         // long.
         std::size_t count = static_cast<unsigned char>(der[1]) & 0x7f;
         der[1] = static_cast<char>(0x80 | (count + 1));
         der.insert(2, 1, '\0');
         return der;
       },
       "DER: length not in shortest form (reading the key)"},
      {"an indefinite length",
       [&] {
         // The literal holds no zero byte, so it arrives whole. The two closing zeros are built by
         // count instead, since a string made from a literal of zeros would end at the first one.
         std::string der = "\x30\x80";
         for (const std::string& field : KeyFields(two)) der += field;
         return der + std::string(2, '\0');  // end-of-contents
       },
       "DER: indefinite length (reading the key)"},
      {"a high tag number", [] { return FromHex("1f 81 00 00"); },
       "DER: high tag numbers are not supported (reading the key)"},
      {"a redundant leading zero in the modulus",
       [&] {
         // The modulus's top bit is set, so one zero byte is due; two are not.
         return WithField(two, kN, kit::der::Element(kit::der::kInteger, std::string(2, '\0') + two.n));
       },
       "DER: integer not minimally encoded (reading modulus)"},
      {"a redundant leading ff byte", [&] { return WithField(two, kD, FromHex("02 02 ff ff")); },
       "DER: integer not minimally encoded (reading private exponent)"},
      {"an empty integer", [&] { return WithField(two, kE, FromHex("02 00")); },
       "DER: empty integer (reading public exponent)"},
      {"a bad further prime",
       [&] {
         std::vector<std::string> fields = KeyFields(three);
         // The entry for the further prime holds the prime alone, so reading fails at the exponent
         // that should follow it.
         fields[kOtherPrimes] = DerElement(kSequence, {DerElement(kSequence, {DerSmallInteger(5)})});
         return DerElement(kSequence, fields);
       },
       "DER: truncated element (reading prime 3 exponent)"},

      // Version.
      {"version 2", [&] { return WithField(two, kVersion, DerSmallInteger(2)); },
       "unsupported version (only 0 and 1 are known)"},
      {"version 256", [&] { return WithField(two, kVersion, DerSmallInteger(256)); },
       "unsupported version (only 0 and 1 are known)"},

      // Signs.
      {"zero modulus", [&] { return WithField(two, kN, DerSmallInteger(0)); }, "modulus is zero or negative"},
      {"negative modulus", [&] { return WithField(two, kN, DerSmallInteger(-3233)); }, "modulus is zero or negative"},
      {"zero private exponent", [&] { return WithField(two, kD, DerSmallInteger(0)); },
       "private exponent is zero or negative"},
      {"negative first prime", [&] { return WithField(two, kP, DerSmallInteger(-61)); }, "prime 1 is zero or negative"},
      {"zero second prime", [&] { return WithField(two, kQ, DerSmallInteger(0)); }, "prime 2 is zero or negative"},
      {"zero further prime",
       [&] {
         std::vector<std::string> fields = KeyFields(three);
         // The entry has its three integers, so its structure reads cleanly and only the zero
         // prime is left to refuse. The two ones are fillers.
         fields[kOtherPrimes] = DerElement(
             kSequence, {DerElement(kSequence, {DerSmallInteger(0), DerSmallInteger(1), DerSmallInteger(1)})});
         return DerElement(kSequence, fields);
       },
       "prime 3 is zero or negative"},

      // Public exponent range.
      {"public exponent 1", [&] { return WithField(two, kE, DerSmallInteger(1)); },
       "public exponent too small (below 2)"},
      {"public exponent 0", [&] { return WithField(two, kE, DerSmallInteger(0)); },
       "public exponent too small (below 2)"},
      {"negative public exponent", [&] { return WithField(two, kE, DerSmallInteger(-65537)); },
       "public exponent too small (below 2)"},
      {"public exponent 2^31", [&] { return WithField(two, kE, DerSmallInteger(2147483648L)); },
       "public exponent too large (above 2^31 - 1)"},
      {"public exponent 2^64", [&] { return WithField(two, kE, DerInteger(FromHex("01 00 00 00 00 00 00 00 00"))); },
       "public exponent too large (above 2^31 - 1)"},

      // Size. Each bound is checked before any arithmetic, so no key file
      // can make the checks take long.
      {"a modulus over 16384 bits",
       [&] { return WithField(two, kN, DerInteger(std::string(1, '\x01') + std::string(2048, '\0'))); },
       "modulus of 16385 bits is larger than the 16384 bits supported"},
      {"seventeen primes", [&] { return EncodeKey(SeventeenPrimeKey()); }, "too many primes (more than 16)"},
      {"a private exponent one bit longer than twice the modulus",
       [&] { return WithField(two, kD, DerInteger(std::string(1, '\x01') + std::string(128, '\0'))); },
       "private exponent of 1025 bits is longer than the modulus of 512 bits"},
      // As long as the modulus passes the bound, and fails the arithmetic.
      {"the modulus as the private exponent", [&] { return WithField(two, kD, DerInteger(two.n)); },
       "private exponent does not invert the public exponent modulo prime 1 - 1"},

      // Arithmetic.
      {"prime 1 equal to 1", [&] { return WithField(two, kP, DerSmallInteger(1)); }, "prime 1 is not greater than 1"},
      {"the first prime twice", [&] { return WithField(two, kQ, DerInteger(two.primes[0])); },
       "modulus does not equal the product of the primes"},
      {"a prime longer than the modulus", [&] { return WithField(two, kP, DerInteger(two.n + two.n)); },
       "modulus does not equal the product of the primes"},
      // n followed by n is a multiple of n, longer than d.
      {"a modulus with a factor too many", [&] { return WithField(two, kN, DerInteger(two.n + two.n)); },
       "modulus does not equal the product of the primes"},
      {"a private exponent that is off by two", [&] { return WithField(two, kD, DerInteger(Nudged(two.d))); },
       "private exponent does not invert the public exponent modulo prime 1 - 1"},
      {"a public exponent that does not match", [&] { return WithField(three, kE, DerSmallInteger(3)); },
       "private exponent does not invert the public exponent modulo prime 1 - 1"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = ParseRsaPrivateKey(c.der());
    ASSERT_FALSE(key);
    // Compares the whole message, so rewording an error in the parser means changing its row here
    // as well.
    EXPECT_EQ(key.error().message, std::string("RSA private key: ") + c.error);
  }
}

// Eight bits for each byte after the first, plus the width of the first: 01 00 gives 8 + 1 = 9.
// Needs a non-empty magnitude without a leading zero byte, or the size wraps or the count comes
// out too high. The cast is needed because std::bit_width takes only unsigned types.
std::size_t BitLength(std::string_view magnitude) {
  return 8 * (magnitude.size() - 1) + std::bit_width(static_cast<unsigned char>(magnitude[0]));
}

TEST(ParseRsaPrivateKeyTest, RefusesWorkingPrivateExponentsLongerThanTwiceTheModulus) {
  // Each inverts e modulo every prime - 1, as the checks demand; each check
  // would take longer the longer it is. (p - 1)(q - 1) has 511 or 512 bits,
  // so a shift of 514 passes 1024 bits whatever the key.
  const TestKey& two = TwoPrimeKey();
  // The smaller shift gives at least 511 + 514 = 1025 bits, right past the bound. The larger one
  // makes an exponent of about 125,000 bytes, which would be slow if any arithmetic ran before the
  // refusal.
  for (int extra_bits : {514, 1'000'000}) {
    std::string d = kit::testing::LongPrivateExponent(two, extra_bits);
    auto key = ParseRsaPrivateKey(WithField(two, kD, DerInteger(d)));
    ASSERT_FALSE(key) << extra_bits;
    // The length is measured from `d` and not written out, because it varies by a bit with the
    // generated primes.
    EXPECT_EQ(key.error().message, "RSA private key: private exponent of " + std::to_string(BitLength(d)) +
                                       " bits is longer than the modulus of 512 bits");
  }
}

// The three inputs differ in how they start: an INTEGER then a SEQUENCE, a SEQUENCE at once, and
// an INTEGER then an OCTET STRING. A PKCS #1 key starts with two INTEGERs.
TEST(ParseRsaPrivateKeyTest, NamesTheFormatWhenTheBytesHoldAnotherKindOfKey) {
  std::string pkcs1 = EncodeKey(TwoPrimeKey());
  std::string rsa_encryption = FromHex("30 0d 06 09 2a 86 48 86 f7 0d 01 01 01 05 00");
  // The OCTET STRING wraps a complete, valid PKCS #1 key, so this also shows that the parser
  // refuses the wrapper and does not unwrap it.
  std::string pkcs8 =
      DerElement(kSequence, {DerSmallInteger(0), rsa_encryption, kit::der::Element(kit::der::kOctetString, pkcs1)});
  std::string pbes2 = FromHex("30 0b 06 09 2a 86 48 86 f7 0d 01 05 0d");
  std::string encrypted_pkcs8 =
      DerElement(kSequence, {pbes2, kit::der::Element(kit::der::kOctetString, std::string(48, '\x5a'))});
  std::string ec =
      DerElement(kSequence, {DerSmallInteger(1), kit::der::Element(kit::der::kOctetString, std::string(32, '\x11')),
                             FromHex("a0 0a 06 08 2a 86 48 ce 3d 03 01 07")});
  const std::pair<std::string, std::string> cases[] = {
      {pkcs8, "a PKCS #8 private key"},
      {encrypted_pkcs8, "an encrypted PKCS #8 private key"},
      {ec, "an EC private key"},
  };
  for (const auto& [der, format] : cases) {
    auto key = ParseRsaPrivateKey(der);
    ASSERT_FALSE(key) << format;
    EXPECT_EQ(key.error().message, "RSA private key: the bytes are " + format + ", not a PKCS #1 RSA private key");
  }
}

// One key file, served in reads of at most `chunk` bytes; the read after
// `fail_after` bytes fails with `read_errno`, and the open with
// `open_errno` when set.
class OneFile final : public kit::Files {
 public:
  explicit OneFile(std::string content) : content_(std::move(content)) {}

  // SIZE_MAX in this field and the next means no limit, so by default the content is served as
  // fast as the caller's buffer allows.
  std::size_t chunk = SIZE_MAX;
  std::size_t fail_after = SIZE_MAX;
  int read_errno = EIO;
  int open_errno = 0;
  // True from a successful Open until Close. The test reads it after the call to find a descriptor
  // left open.
  bool open = false;

  int Open(const std::string&, int, mode_t) override {
    // Returns before `open` is set, so a failed open does not count as a file left open.
    if (open_errno != 0) return Failed(open_errno);
    open = true;
    return kFd;
  }
  // No size, as for a pipe: the reader grows its buffer as bytes arrive.
  int Stat(int, struct stat* st) override {
    *st = {};
    st->st_mode = S_IFIFO;
    return 0;
  }
  ssize_t Read(int fd, void* data, std::size_t size) override {
    EXPECT_EQ(fd, kFd);
    // Has to come before the subtraction below: once done_ is less than fail_after, fail_after -
    // done_ cannot wrap.
    if (done_ >= fail_after) return Failed(read_errno);
    // The smallest limit wins. With a chunk of 16 and fail_after at 100, six reads give 96 bytes,
    // the seventh gives 4 and the eighth fails. When the content is used up, n is 0, which read
    // reports as end of file.
    std::size_t n = std::min({size, chunk, content_.size() - done_, fail_after - done_});
    std::memcpy(data, content_.data() + done_, n);
    done_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(int, const void*, std::size_t) override { return Failed(EBADF); }
  int Close(int fd) override {
    EXPECT_EQ(fd, kFd);
    open = false;
    return 0;
  }
  int SetBlocking(int fd) override {
    EXPECT_EQ(fd, kFd);
    return 0;
  }

 private:
  // An arbitrary number that no system call ever sees; Read, Close and SetBlocking compare against
  // it to show that the reader hands back what Open returned.
  static constexpr int kFd = 7;
  // Follows the convention of the system calls: -1 with the reason in errno, from which the
  // reader's message is made.
  static int Failed(int errnum) {
    errno = errnum;
    return -1;
  }
  std::string content_;
  // Neither Open nor Close resets this, so one object serves its content once.
  std::size_t done_ = 0;
};

// The key file is read through the file calls it is given: the key arrives
// whole however the reads are cut, and a failed open or read is named by
// the path, with the file closed on every way out.
TEST(ReadRsaPrivateKeyFileTest, ReadsThroughTheFileCallsAndNamesThePath) {
  const std::string pem = kit::testing::PemText(kit::kRsaPrivateKeyLabel, EncodeKey(TwoPrimeKey()));
  const std::string path = "/keys/signer.pem";
  struct Case {
    const char* name;
    std::size_t chunk;
    std::size_t fail_after;
    int open_errno;
    std::string want_error;  // "" when the key is read
  };
  // Half the file in pieces of 16 bytes makes the failure come after some data was buffered; a
  // fail_after of 0 makes the very first read fail.
  const Case cases[] = {
      {"whole", SIZE_MAX, SIZE_MAX, 0, ""},
      {"three bytes a read", 3, SIZE_MAX, 0, ""},
      {"read fails halfway", 16, pem.size() / 2, 0, "read " + path + ": Input/output error"},
      {"read fails at once", SIZE_MAX, 0, 0, "read " + path + ": Input/output error"},
      {"open fails", SIZE_MAX, SIZE_MAX, EACCES, "open " + path + ": Permission denied"},
  };
  for (const Case& c : cases) {
    // A new object for each row, since the read position and the open flag carry over.
    OneFile file(pem);
    file.chunk = c.chunk;
    file.fail_after = c.fail_after;
    file.open_errno = c.open_errno;
    auto key = ReadRsaPrivateKeyFile(file, path);
    // Checked before the rows split into success and failure, so it covers both, including the
    // reads that fail midway.
    EXPECT_FALSE(file.open) << c.name << ": the file was left open";
    if (c.want_error.empty()) {
      ASSERT_TRUE(key) << c.name << ": " << key.error().message;
      EXPECT_EQ(key->modulus, TwoPrimeKey().n) << c.name;
      EXPECT_EQ(key->private_exponent, TwoPrimeKey().d) << c.name;
      continue;
    }
    ASSERT_FALSE(key) << c.name;
    EXPECT_EQ(key.error().message, c.want_error) << c.name;
  }
}

}  // namespace
}  // namespace sealwright
