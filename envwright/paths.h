// SPDX-License-Identifier: Apache-2.0
// Turning the paths an administrator writes into the absolute paths that
// error messages and file-type checks rely on.
#ifndef KIT_ENVWRIGHT_PATHS_H_
#define KIT_ENVWRIGHT_PATHS_H_

#include <string>
#include <string_view>

#include "common/status.h"
#include "envwright/env.h"

namespace envwright {

// The shortest path naming the same file as `path` by lexical rules alone:
// repeated slashes become one, "." elements go, ".." removes the element
// before it (at the root it is dropped, in a relative path with nothing left
// to remove it stays), and a trailing slash goes. The empty path becomes ".".
std::string CleanPath(std::string_view path);

// The process's working directory. `pwd` is the value of PWD, or null; it
// is returned when it is absolute and names the same directory as ".".
// Otherwise the operating system is asked, which fails when the directory
// has been removed or cannot be reached.
kit::Result<std::string> WorkingDirectory(const char* pwd);

// `path` made absolute against the working directory of `env` and
// cleaned. Only a relative `path` asks for the working directory, so an
// absolute one never fails.
kit::Result<std::string> AbsolutePath(std::string_view path, Env& env);

// The extension of the last element of `path`: from its last "." to the
// end, the dot included; empty when the last element has no dot.
std::string_view Extension(std::string_view path);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_PATHS_H_
