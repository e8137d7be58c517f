// SPDX-License-Identifier: Apache-2.0
#include "envwright/logo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "common/base64.h"
#include "common/out_of_memory.h"
#include "common/printable.h"
#include "envwright/config.h"
#include "envwright/export_line.h"
#include "envwright/paths.h"

namespace envwright {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kImagePrefixes{{
    {".jpg", "data:image/jpeg;base64,"},
    {".jpeg", "data:image/jpeg;base64,"},
    {".png", "data:image/png;base64,"},
    {".svg", "data:image/svg+xml;base64,"},
}};

// What an ALT_LOGO line holds besides its value.
constexpr std::string_view kVariable = "ALT_LOGO=";
constexpr std::string_view kLineFrame = "export ALT_LOGO=\"\"";

// The image goes through in pieces of this many bytes, a multiple of three
// so that only the last piece is padded. The raw image is never held whole:
// a logo of many megabytes costs its encoding and one piece.
constexpr std::size_t kPieceBytes = 3 * 64 * 1024;

// The encoded logo line, growing under a ceiling: the line for a logo of
// the largest size allowed. Growth goes through a fresh buffer of the size
// chosen here rather than through the string's own doubling, so that a
// device that never ends costs at most this line and its predecessor.
class LogoLine {
 public:
  LogoLine(std::string line, std::size_t ceiling) : line_(std::move(line)), ceiling_(ceiling) {}

  void Append(const char* data, std::size_t size) {
    if (line_.capacity() - line_.size() < size) Grow(line_.size() + size);
    line_.append(data, size);
  }
  std::string Take() { return std::move(line_); }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = line_.capacity() > ceiling_ / 2 ? ceiling_ : line_.capacity() * 2;
    // Room for the closing quote as well, so that closing the line never
    // copies it again.
    if (capacity <= needed) capacity = needed + 1;
    std::string larger;
    larger.reserve(capacity);
    larger.append(line_);
    line_.swap(larger);
  }

  std::string line_;
  std::size_t ceiling_;
};

// Reads `fd` to its end and appends the encoding of its bytes to `*line`.
// With no line the bytes are only read: a logo of a type that has no data
// URL still reports a failed read or a file over the limit first, without
// the cost of an encoding nobody will see.
kit::Status AppendEncodedFile(kit::Files& files, int fd, std::size_t limit, const std::string& path, LogoLine* line) {
  auto piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  auto encoded = std::make_unique_for_overwrite<char[]>(kit::Base64EncodedSize(kPieceBytes));
  std::size_t done = 0;
  while (true) {
    // Only a short piece, which ends the file, is padded.
    auto got = kit::ReadUpTo(files, fd, piece.get(), kPieceBytes, path);
    if (!got) return kit::Fail(got.error());
    if (*got > limit - done) return kit::Fail(kit::FileTooLarge(path, limit));
    if (line != nullptr && *got > 0) {
      kit::EncodeBase64(std::string_view(piece.get(), *got), encoded.get());
      line->Append(encoded.get(), kit::Base64EncodedSize(*got));
    }
    done += *got;
    if (*got < kPieceBytes) return {};
  }
}

// How many bytes of logo to make room for at first: the size a regular file
// reports, within the limit.
std::size_t ExpectedSize(const struct stat& st, std::size_t limit) {
  if (!S_ISREG(st.st_mode) || st.st_size <= 0) return 0;
  return std::min(static_cast<std::size_t>(st.st_size), limit);
}

}  // namespace

kit::Result<std::string> getBase64EncodedImagePrefix(std::string_view imagePath) {
  std::string_view extension = Extension(imagePath);
  for (const auto& [known, prefix] : kImagePrefixes) {
    if (extension == known) return std::string(prefix);
  }
  return kit::Fail("unsupported image format: " + kit::Printable(extension));
}

kit::Result<std::string> ReadLogoLine(kit::Files& files, int fd, const std::string& path, std::string_view absolute,
                                      std::size_t limit) {
  struct stat st;
  if (files.Stat(fd, &st) != 0) return kit::Fail(kit::SystemError("stat", path, errno));
  // A regular file's size is good enough to refuse it without reading a
  // byte: a sparse file of gigabytes would otherwise cost the whole limit.
  if (S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > limit) {
    return kit::Fail(kit::FileTooLarge(path, limit));
  }
  // The type is known from the name alone, but a file that cannot be read
  // reports that first, whatever its name.
  auto prefix = getBase64EncodedImagePrefix(absolute);
  std::string line;
  {
    // The encoding of a large logo is the run's largest allocation; when it
    // does not fit, the operator learns which file asked for it.
    kit::OutOfMemoryContext reading("read", path);
    if (prefix) {
      auto value_size = [&](std::size_t bytes) { return prefix->size() + kit::Base64EncodedSize(bytes); };
      LogoLine encoded(OpenExportLine("ALT_LOGO", value_size(ExpectedSize(st, limit))),
                       kLineFrame.size() + value_size(limit));
      // Neither the prefixes nor the base64 alphabet hold a character that
      // needs escaping.
      encoded.Append(prefix->data(), prefix->size());
      if (auto read = AppendEncodedFile(files, fd, limit, path, &encoded); !read) return kit::Fail(read.error());
      line = encoded.Take();
    } else if (auto read = AppendEncodedFile(files, fd, limit, path, nullptr); !read) {
      return kit::Fail(read.error());
    }
  }
  if (!prefix) return kit::Fail(prefix.error());
  CloseExportLine(line);
  return line;
}

std::size_t LogoEnvironmentStringSize(std::string_view line) {
  // The line is `export ALT_LOGO="<value>"` and the value is never escaped,
  // so the environment string is the line less "export " and the two
  // quotes, plus the NUL.
  return line.size() - (kLineFrame.size() - kVariable.size()) + 1;
}

}  // namespace envwright
