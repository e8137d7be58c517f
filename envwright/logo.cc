// SPDX-License-Identifier: Apache-2.0
#include "envwright/logo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "common/base64.h"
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

// The image goes through in pieces of this many bytes, a multiple of three
// so that only the last piece is padded. The raw image is never held whole:
// a logo of many megabytes costs its encoding and one piece.
constexpr std::size_t kPieceBytes = 3 * 64 * 1024;

// Reads `size` bytes from `fd` and appends their encoding to `*line`, which
// has room reserved for it. With no line the bytes are only read: a logo of
// a type that has no data URL still reports a failed read first, without
// the cost of an encoding nobody will see.
kit::Status AppendEncodedFile(kit::Files& files, int fd, std::size_t size, const std::string& path,
                              std::string* line) {
  auto piece = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  auto encoded = std::make_unique_for_overwrite<char[]>(kit::Base64EncodedSize(kPieceBytes));
  std::size_t done = 0;
  while (done < size) {
    std::size_t want = std::min(kPieceBytes, size - done);
    auto got = kit::ReadUpTo(files, fd, piece.get(), want, path);
    if (!got) return kit::Fail(got.error());
    if (*got < want) {
      return kit::Fail(kit::Error{"read " + path + ": file ended after " + std::to_string(done + *got) +
                                  " of " + std::to_string(size) + " bytes"});
    }
    if (line != nullptr) {
      kit::EncodeBase64(std::string_view(piece.get(), want), encoded.get());
      line->append(encoded.get(), kit::Base64EncodedSize(want));
    }
    done += want;
  }
  return {};
}

}  // namespace

kit::Result<std::string> getBase64EncodedImagePrefix(std::string_view imagePath) {
  std::string_view extension = Extension(imagePath);
  for (const auto& [known, prefix] : kImagePrefixes) {
    if (extension == known) return std::string(prefix);
  }
  return kit::Fail("unsupported image format: " + fileType(extension));
}

kit::Result<std::string> ReadLogoLine(kit::Files& files, int fd, const std::string& path,
                                      std::string_view absolute) {
  struct stat st;
  if (files.Stat(fd, &st) != 0) return kit::Fail(kit::SystemError("stat", path, errno));
  const auto size = static_cast<std::size_t>(st.st_size);
  // The type is known from the name alone, but a file that cannot be read
  // reports that first, whatever its name.
  auto prefix = getBase64EncodedImagePrefix(absolute);
  std::string line;
  try {
    if (prefix) {
      line = OpenExportLine("ALT_LOGO", prefix->size() + kit::Base64EncodedSize(size));
      // Neither the prefixes nor the base64 alphabet hold a character that
      // needs escaping.
      line.append(*prefix);
    }
    if (auto read = AppendEncodedFile(files, fd, size, path, prefix ? &line : nullptr); !read) {
      return kit::Fail(read.error());
    }
  } catch (const std::bad_alloc&) {
    return kit::Fail(kit::SystemError("read", path, ENOMEM));
  }
  if (!prefix) return kit::Fail(prefix.error());
  CloseExportLine(line);
  return line;
}

}  // namespace envwright
