// SPDX-License-Identifier: Apache-2.0
#include "envwright/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace envwright {
namespace {

bool SameDirectory(const char* a, const char* b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> kept;
  std::size_t leading_dotdots = 0;  // ".." of a relative path that cannot be removed
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view element = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (element.empty() || element == ".") continue;
    if (element != "..") {
      kept.push_back(element);
    } else if (kept.size() > leading_dotdots) {
      kept.pop_back();
    } else if (!rooted) {
      kept.push_back(element);
      ++leading_dotdots;
    }
  }
  std::string out;
  if (rooted) out.push_back('/');
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  if (out.empty()) return ".";
  return out;
}

kit::Result<std::string> WorkingDirectory(const char* pwd) {
  // PWD keeps the symbolic links the operator went through, so messages
  // show the path as they know it; it is trusted only while it still names
  // the directory the process really is in.
  if (pwd != nullptr && pwd[0] == '/' && SameDirectory(pwd, ".")) return std::string(pwd);
  std::string dir(256, '\0');
  while (::getcwd(dir.data(), dir.size()) == nullptr) {
    if (errno != ERANGE) return kit::Fail(kit::SystemError("getcwd", ".", errno));
    dir.resize(dir.size() * 2);
  }
  dir.resize(dir.find('\0'));
  return dir;
}

kit::Result<std::string> AbsolutePath(std::string_view path, Env& env) {
  if (!path.empty() && path.front() == '/') return CleanPath(path);
  auto dir = env.WorkingDirectory();
  if (!dir) return kit::Fail(dir.error());
  dir->append("/").append(path);
  return CleanPath(*dir);
}

std::string_view Extension(std::string_view path) {
  std::size_t at = path.find_last_of("./");
  if (at == std::string_view::npos || path[at] == '/') return {};
  return path.substr(at);
}

}  // namespace envwright
