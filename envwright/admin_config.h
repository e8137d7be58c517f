// SPDX-License-Identifier: Apache-2.0
// The configuration object of one envwright run: from the administrator
// configuration file to the environment file.
#ifndef KIT_ENVWRIGHT_ADMIN_CONFIG_H_
#define KIT_ENVWRIGHT_ADMIN_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "envwright/config.h"
#include "envwright/env.h"

namespace envwright {

// Every operation returns its first failure unchanged and prints nothing.
// The run's data travels through the fields below, not through arguments:
// each operation reads what the earlier ones left there (loadConfig fills
// c, the line operations read it and append to outputEnvVars, writeEnvFile
// writes those), so the operations take nothing and their order is the
// run's road. Each states what it needs of the fields; it relies on that
// without checking, as Load establishes it.
class tessaryAdminConfigImpl {
 public:
  std::string configPath;                  // absolute and cleaned
  std::string outPath;                     // as the operator wrote it
  std::optional<Config> c;                 // absent until loadConfig
  std::vector<std::string> outputEnvVars;  // export lines, in file order
  Env* env = nullptr;                      // where every file is read and written
  // Lines for the operator about a file that is written all the same, each
  // without its line feed, in the order found.
  std::vector<std::string> warnings;

  // loadConfig, enterprise and writeEnvFile in turn, stopping at the first
  // failure; so a configuration that cannot be turned into lines leaves any
  // existing environment file untouched.
  kit::Status Load();

  // Needs: configPath and env, as NewTessaryAdminConfig sets them.
  // Does nothing and succeeds when c is already present. Otherwise reads
  // the whole file at configPath and decodes it into c with the YAML reader
  // (".yaml", ".yml") or the JSON reader (".json"), chosen by the
  // case-sensitive extension; any other fails with "unsupported config
  // format", but only after the file was read. Memory that runs out while
  // decoding is reported as "decode <configPath>" (see OutOfMemoryContext).
  kit::Status loadConfig();

  // Needs: c holds the decoded configuration.
  // logo, theme and superAdmins in turn, stopping at the first failure;
  // nothing when the configuration has no enterprise section.
  kit::Status enterprise();

  // Needs: c holds a configuration with an enterprise section.
  // Appends the ALT_LOGO line: the image file named by the configured path
  // (opened as written, so relative to the working directory) as a base64
  // data URL whose type comes from the extension of the path's absolute
  // form. Fails with the file system's error naming the path as configured,
  // or the unsupported-format error; a failed close is reported only when
  // nothing failed before. Nothing when no logo is configured. A line too
  // long for the kernel to pass to a program adds a warning naming the
  // path, the environment string's length and the kernel's limit.
  kit::Status logo();

  // Needs: c holds a configuration with an enterprise section.
  // Appends the colour lines of the custom theme, if there is one.
  kit::Status theme();

  // Needs: c holds a configuration with an enterprise section.
  // Appends SUPER_ADMINS with the names joined by commas, exactly as
  // listed, when the list has any entry. Never fails.
  kit::Status superAdmins();

  // Needs: outputEnvVars holds every line of the file.
  // Writes outputEnvVars to outPath through a temporary file in TMPDIR (or
  // /tmp) and a rename.
  kit::Status writeEnvFile();
};

// A configuration object for the file at `configPath`, made absolute
// against the working directory of `env` (which can fail only for a
// relative path), writing to `outPath`, with every file of the run on
// `env`, which must outlive it. Touches no file.
kit::Result<tessaryAdminConfigImpl> NewTessaryAdminConfig(std::string_view configPath, std::string outPath, Env& env);

}  // namespace envwright

#endif  // KIT_ENVWRIGHT_ADMIN_CONFIG_H_
