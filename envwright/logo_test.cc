// SPDX-License-Identifier: Apache-2.0
#include "envwright/logo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/testing/temp_dir.h"

namespace envwright {
namespace {

using kit::testing::TempDir;

TEST(ImagePrefixTest, JudgesTheLastExtensionCaseSensitively) {
  struct Case {
    const char* path;
    const char* want;  // prefix, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"/a/logo.png", "data:image/png;base64,", true},
      {"/a/logo.jpg", "data:image/jpeg;base64,", true},
      {"/a/logo.jpeg", "data:image/jpeg;base64,", true},
      {"/a/logo.svg", "data:image/svg+xml;base64,", true},
      {"/a/logo.tar.png", "data:image/png;base64,", true},
      {"/a/.png", "data:image/png;base64,", true},
      {"/a/logo.gif", "unsupported image format: .gif", false},
      {"/a/logo.PNG", "unsupported image format: .PNG", false},
      {"/a/logo.Jpg", "unsupported image format: .Jpg", false},
      {"/a/logo.png.bak", "unsupported image format: .bak", false},
      {"/a/assets.d/logo", "unsupported image format: ", false},
      {"/a/logo", "unsupported image format: ", false},
      {"/a/logo.", "unsupported image format: .", false},
  };
  for (const Case& c : cases) {
    auto got = getBase64EncodedImagePrefix(c.path);
    ASSERT_EQ(got.has_value(), c.ok) << c.path;
    EXPECT_EQ(c.ok ? *got : got.error().message, c.want) << c.path;
  }
}

// The encoding as another implementation makes it, so that the logo's own
// encoder and buffer handling are both under test.
std::string IndependentBase64(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  int n =
      EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n));
}

// Every size of a small logo, and the sizes around the pieces the file is
// read in: a line that holds a byte more or less than the file, or bytes
// that are not the file's, differs from the independent encoding.
TEST(ReadLogoLineTest, EncodesExactlyTheFilesBytesAtEverySize) {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 100; ++n) sizes.push_back(n);
  for (std::size_t n : {4095, 4096, 4097, 196607, 196608, 196609, 393216, 393217, 1000003}) {
    sizes.push_back(n);
  }
  TempDir dir;
  kit::SystemFiles files;
  std::mt19937 random(20261215);
  for (std::size_t size : sizes) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    std::string path = dir.WriteFile("logo.png", bytes);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto line = ReadLogoLine(files, fd, "logo.png", path);
    ::close(fd);
    ASSERT_TRUE(line) << size << ": " << line.error().message;
    EXPECT_EQ(*line, "export ALT_LOGO=\"data:image/png;base64," + IndependentBase64(bytes) + "\"")
        << "a logo of " << size << " bytes";
  }
}

// Bytes that come from a pipe in pieces, at whatever pace its writer
// keeps.
class PipeWriter {
 public:
  explicit PipeWriter(std::string bytes) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    read_end_ = ends[0];
    writer_ = std::thread([bytes = std::move(bytes), fd = ends[1]] {
      for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 1000));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      ::close(fd);
    });
  }
  ~PipeWriter() {
    ::close(read_end_);
    writer_.join();
  }
  int fd() const { return read_end_; }

 private:
  int read_end_;
  std::thread writer_;
};

// The size the file system reports is no measure of a logo: a pipe reports
// none, and a file read from part-way holds fewer bytes than its size.
TEST(ReadLogoLineTest, ReadsToTheEndWhateverTheSizeSays) {
  kit::SystemFiles files;
  for (std::size_t size : {std::size_t{0}, std::size_t{18}, std::size_t{196608}, std::size_t{500001}}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    PipeWriter pipe(bytes);
    auto line = ReadLogoLine(files, pipe.fd(), "logo.png", "/logo.png");
    ASSERT_TRUE(line) << size << ": " << line.error().message;
    EXPECT_EQ(*line, "export ALT_LOGO=\"data:image/png;base64," + IndependentBase64(bytes) + "\"") << size;
  }

  TempDir dir;
  std::string path = dir.WriteFile("logo.svg", std::string(400, 'a') + std::string(600, 'b'));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 400, SEEK_SET), 400);
  auto line = ReadLogoLine(files, fd, "logo.svg", path);
  ::close(fd);
  ASSERT_TRUE(line) << line.error().message;
  EXPECT_EQ(*line, "export ALT_LOGO=\"data:image/svg+xml;base64," + IndependentBase64(std::string(600, 'b')) + "\"");
}

// The limit holds for every kind of file and for types that are never
// encoded, and a logo of exactly the limit passes.
TEST(ReadLogoLineTest, ALogoOverTheLimitIsRefused) {
  constexpr std::size_t kLimit = 200000;
  TempDir dir;
  kit::SystemFiles files;
  struct Case {
    const char* name;
    std::size_t size;
    bool pipe;
    bool refused;
  };
  const Case cases[] = {
      {"logo.png", kLimit, false, false},   {"logo.png", kLimit + 1, false, true}, {"logo.png", kLimit, true, false},
      {"logo.png", kLimit + 1, true, true}, {"logo.gif", kLimit + 1, true, true},
  };
  for (const Case& c : cases) {
    std::string bytes(c.size, 'x');
    std::optional<PipeWriter> pipe;
    int fd;
    if (c.pipe) {
      pipe.emplace(bytes);
      fd = pipe->fd();
    } else {
      fd = ::open(dir.WriteFile(c.name, bytes).c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
    }
    auto line = ReadLogoLine(files, fd, c.name, std::string("/") + c.name, kLimit);
    if (!c.pipe) ::close(fd);
    ASSERT_EQ(line.has_value(), !c.refused) << c.name << " of " << c.size << (c.pipe ? " from a pipe" : "");
    if (c.refused) {
      EXPECT_EQ(line.error().message, std::string("read ") + c.name + ": file is larger than 200000 bytes");
    }
  }

  int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  auto endless = ReadLogoLine(files, zero, "zero.png", "/zero.png", kLimit);
  ::close(zero);
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message, "read zero.png: file is larger than 200000 bytes");
}

}  // namespace
}  // namespace envwright
