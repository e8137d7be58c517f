#include "envwright/admin_config.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <utility>

#include "common/base64.h"
#include "common/file.h"
#include "envwright/disk.h"
#include "envwright/env_file.h"
#include "envwright/export_line.h"
#include "envwright/json_reader.h"
#include "envwright/paths.h"
#include "envwright/yaml_reader.h"

namespace envwright {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kImagePrefixes{{
    {".jpg", "data:image/jpeg;base64,"},
    {".jpeg", "data:image/jpeg;base64,"},
    {".png", "data:image/png;base64,"},
    {".svg", "data:image/svg+xml;base64,"},
}};

// Asks for the untouched buffer at `data` to be backed by 2 MiB pages. The
// logo's two buffers are the only large memory of a run, and on virtual
// machines faulting them in 4 KiB at a time cost several times more than
// reading, encoding and writing the image. Only advice: where the kernel
// declines, nothing changes but the speed.
void PreferHugePages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = 2 << 20;
  auto start = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Reads exactly `size` bytes from the start of `fd`, into one buffer of
// exactly that size: the logo may be large, and it is held only twice, raw
// and encoded.
kit::Result<std::string> ReadExactly(int fd, std::size_t size, const std::string& path) {
  std::string data;
  try {
    // Every byte is overwritten by the reads below; zeroing first would
    // touch the whole buffer once more for nothing.
    data.resize_and_overwrite(size, [](char* p, std::size_t n) {
      PreferHugePages(p, n);
      return n;
    });
  } catch (const std::exception&) {  // only the allocation can throw
    return kit::Fail(kit::SystemError("read", path, ENOMEM));
  }
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, data.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kit::Fail(kit::SystemError("read", path, errno));
    if (n == 0) {
      return kit::Fail(kit::Error{"read " + path + ": file ended after " + std::to_string(got) +
                                  " of " + std::to_string(size) + " bytes"});
    }
    got += static_cast<std::size_t>(n);
  }
  return data;
}

// The ALT_LOGO line, encoded straight into its final place.
kit::Result<std::string> LogoLine(std::string_view prefix, std::string_view image,
                                  const std::string& path) {
  std::size_t encoded = kit::Base64EncodedSize(image.size());
  try {
    std::string line = OpenExportLine("ALT_LOGO", prefix.size() + encoded);
    // Neither the prefixes nor the base64 alphabet hold a character that
    // needs escaping.
    line.append(prefix);
    std::size_t at = line.size();
    line.resize_and_overwrite(at + encoded, [&](char* p, std::size_t n) {
      PreferHugePages(p + at, encoded);
      kit::EncodeBase64(image, p + at);
      return n;
    });
    CloseExportLine(line);
    return line;
  } catch (const std::exception&) {  // only the allocation can throw
    return kit::Fail(kit::SystemError("encode", path, ENOMEM));
  }
}

// The ALT_LOGO line for the image open at `fd`. The type is judged from
// `absolute` only after the file was read, so that a file that cannot be
// read reports that whatever its name.
kit::Result<std::string> LogoLineFromFile(int fd, const std::string& path,
                                          std::string_view absolute) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return kit::Fail(kit::SystemError("stat", path, errno));
  auto image = ReadExactly(fd, static_cast<std::size_t>(st.st_size), path);
  if (!image) return kit::Fail(image.error());
  auto prefix = getBase64EncodedImagePrefix(absolute);
  if (!prefix) return kit::Fail(prefix.error());
  return LogoLine(*prefix, *image, path);
}

}  // namespace

kit::Result<tessaryAdminConfigImpl> NewTessaryAdminConfig(std::string_view configPath,
                                                          std::string outPath) {
  auto absolute = AbsolutePath(configPath);
  if (!absolute) return kit::Fail(absolute.error());
  tessaryAdminConfigImpl config;
  config.configPath = std::move(*absolute);
  config.outPath = std::move(outPath);
  return config;
}

kit::Status tessaryAdminConfigImpl::Load() {
  if (auto loaded = loadConfig(); !loaded) return loaded;
  if (auto derived = enterprise(); !derived) return derived;
  return writeEnvFile();
}

kit::Status tessaryAdminConfigImpl::loadConfig() {
  if (c) return {};
  auto bytes = kit::ReadWholeFile(configPath);
  if (!bytes) return kit::Fail(bytes.error());
  c.emplace();
  std::string_view extension = Extension(configPath);
  if (extension == ".yaml" || extension == ".yml") return DecodeYaml(*bytes, *c);
  if (extension == ".json") return DecodeJson(*bytes, *c);
  return kit::Fail("unsupported config format");
}

kit::Status tessaryAdminConfigImpl::enterprise() {
  if (!c || !c->Enterprise) return {};
  if (auto done = logo(); !done) return done;
  if (auto done = theme(); !done) return done;
  return superAdmins();
}

kit::Status tessaryAdminConfigImpl::logo() {
  if (!c || !c->Enterprise || c->Enterprise->Logo.empty()) return {};
  const std::string& path = c->Enterprise->Logo;
  auto absolute = AbsolutePath(path);
  if (!absolute) return kit::Fail(absolute.error());

  // Not blocking keeps a named pipe from hanging the run; its size is zero,
  // so nothing is read from it.
  // The system would stop reading the name at a NUL byte and open some
  // other file.
  if (path.find('\0') != std::string::npos) {
    return kit::Fail(kit::SystemError("open", path, EINVAL));
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kit::Fail(kit::SystemError("open", path, errno));

  auto line = LogoLineFromFile(fd, path, *absolute);
  int closed = ::close(fd);
  int close_errno = errno;
  if (!line) return kit::Fail(line.error());
  outputEnvVars.push_back(std::move(*line));
  if (closed != 0) return kit::Fail(kit::SystemError("close", path, close_errno));
  return {};
}

kit::Status tessaryAdminConfigImpl::theme() {
  if (!c || !c->Enterprise || !c->Enterprise->Theme || !c->Enterprise->Theme->Custom) return {};
  auto lines = c->Enterprise->Theme->Custom->GetEnvVars();
  if (!lines) return kit::Fail(lines.error());
  for (std::string& line : *lines) outputEnvVars.push_back(std::move(line));
  return {};
}

kit::Status tessaryAdminConfigImpl::superAdmins() {
  if (!c || !c->Enterprise || !c->Enterprise->SuperAdmins) return {};
  const std::vector<std::string>& names = *c->Enterprise->SuperAdmins;
  if (names.empty()) return {};
  std::string joined = names.front();
  for (std::size_t i = 1; i < names.size(); ++i) joined.append(",").append(names[i]);
  outputEnvVars.push_back(ExportLine("SUPER_ADMINS", joined));
  return {};
}

kit::Status tessaryAdminConfigImpl::writeEnvFile() {
  SystemDisk disk;
  return WriteEnvFile(disk, TempDirectory(std::getenv("TMPDIR")), outPath, outputEnvVars);
}

kit::Result<std::string> getBase64EncodedImagePrefix(std::string_view imagePath) {
  std::string_view extension = Extension(imagePath);
  for (const auto& [known, prefix] : kImagePrefixes) {
    if (extension == known) return std::string(prefix);
  }
  return kit::Fail("unsupported image format: " + fileType(extension));
}

}  // namespace envwright
