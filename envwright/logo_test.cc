// SPDX-License-Identifier: Apache-2.0
#include "envwright/logo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <random>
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
  int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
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

TEST(ReadLogoLineTest, AFileThatShrankIsAnError) {
  TempDir dir;
  std::string path = dir.WriteFile("logo.svg", std::string(1000, 'x'));
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Reading starts where the descriptor stands, so skipping bytes stands
  // in for a file cut short after its size was taken.
  ASSERT_EQ(::lseek(fd, 400, SEEK_SET), 400);
  kit::SystemFiles files;
  auto line = ReadLogoLine(files, fd, "logo.svg", path);
  ::close(fd);
  ASSERT_FALSE(line);
  EXPECT_EQ(line.error().message, "read logo.svg: file ended after 600 of 1000 bytes");
}

}  // namespace
}  // namespace envwright
