// SPDX-License-Identifier: Apache-2.0
// envwright: turns the administrator configuration of a Tessary
// installation into an environment file of shell export lines.
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "common/flags.h"
#include "common/out_of_memory.h"
#include "common/output.h"
#include "envwright/admin_config.h"
#include "envwright/signal_cleanup.h"

namespace {

// Install scripts read envwright's complaints from standard output. The
// status already tells them something went wrong, so a failed write of the
// complaint itself has nowhere better to go.
int Complain(std::string_view text) {
  (void)kit::WriteAll(STDOUT_FILENO, text, "/dev/stdout");
  return 1;
}

int ConfigError(const kit::Error& error) { return Complain("Tessary Config Error:  " + error.message + "\n"); }

// Loads the configuration at `configFile` and writes its environment file
// to `outpath`; returns the exit status.
int Run(const std::string& configFile, const std::string& outpath) {
  envwright::SystemDisk disk;
  auto config = envwright::NewTessaryAdminConfig(configFile, outpath, disk);
  if (!config) return ConfigError(config.error());
  if (auto loaded = config->Load(); !loaded) return ConfigError(loaded.error());
  // The file is written and usable by other means, so this is no failure:
  // standard error keeps it out of what scripts read as errors.
  for (const std::string& warning : config->warnings) {
    (void)kit::WriteAll(STDERR_FILENO, warning + "\n", "/dev/stderr");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  kit::InstallBrokenPipeRule();
  kit::InstallFileSizeRule();
  envwright::InstallSignalCleanup();
  kit::FlagSet flags(argc > 0 ? argv[0] : "envwright");
  flags.Define("config", "", "configPath to Tessary admin config file");
  flags.Define("outfile", "tessary-config.vars", "file to write resulting environment variables to");
  flags.ParseOrExit(argc, argv);
  const std::string& configFile = flags.Value("config");
  const std::string& outpath = flags.Value("outfile");

  if (configFile.empty()) return Complain("must supply --config\n");
  if (outpath.empty()) return Complain("must supply --outfile\n");

  // Whatever runs out of memory without naming its own file is still this
  // configuration's failure, not a crash.
  return kit::RunUntilOutOfMemory(
      [&] { return Run(configFile, outpath); },
      [&](std::optional<kit::Error> context) {
        return ConfigError(context ? *context : kit::SystemError("load", configFile, ENOMEM));
      });
}
