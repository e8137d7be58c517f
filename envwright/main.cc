// SPDX-License-Identifier: Apache-2.0
// envwright: turns the administrator configuration of a Tessary
// installation into an environment file of shell export lines.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/flags.h"
#include "common/memory_reserve.h"
#include "common/out_of_memory.h"
#include "common/output.h"
#include "common/printable.h"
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

constexpr std::string_view kErrorPrefix = "Tessary Config Error:  ";

int ConfigError(const kit::Error& error) { return Complain(std::string(kErrorPrefix) + error.message + "\n"); }

// Standard output, written without taking memory.
bool Write(std::string_view text) noexcept { return kit::WriteAllWithoutMemory(STDOUT_FILENO, text); }

// The error line when memory has run out, "<operation> <name>: Cannot
// allocate memory", with the name escaped as every printed name is: written
// piece by piece, since making it one string could fail too, and a failure
// here would have no memory left to be thrown with.
int ComplainWithoutMemory(std::string_view operation, std::string_view name) noexcept {
  (void)(Write(kErrorPrefix) && Write(operation) && Write(" ") && kit::WritePrintable(STDOUT_FILENO, name) &&
         Write(": ") && Write(std::strerror(ENOMEM)) && Write("\n"));
  return 1;
}

// The error line of a context a failed allocation left, whose text is
// escaped already.
int ComplainWithoutMemory(const kit::Error& context) noexcept {
  (void)(Write(kErrorPrefix) && Write(context.message) && Write("\n"));
  return 1;
}

// Loads the configuration at `configFile` and writes its environment file
// to `outpath`; returns the exit status.
int Run(const std::string& configFile, const std::string& outpath) {
  envwright::SystemEnv env;
  auto config = envwright::NewTessaryAdminConfig(configFile, outpath, env);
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
  const char* program = argc > 0 ? argv[0] : "envwright";
  if (!kit::ReserveMemoryForFailure()) {
    return ComplainWithoutMemory("start", program);
  }
  kit::InstallBrokenPipeRule();
  kit::InstallFileSizeRule();
  envwright::InstallSignalCleanup();
  // Outside the work, so that the configuration's name outlives the stack
  // a failed allocation unwinds. Set once the flags are read: a run that
  // runs out of memory before then has no configuration to name yet.
  std::optional<kit::FlagSet> flags;
  const std::string* configFile = nullptr;
  // Whatever runs out of memory without naming its own file is still this
  // configuration's failure, not a crash; so is running out while the
  // flags are read.
  return kit::RunUntilOutOfMemory(
      [&] {
        flags.emplace(program);
        flags->Define("config", "", "configPath to Tessary admin config file");
        flags->Define("outfile", "tessary-config.vars", "file to write resulting environment variables to");
        flags->ParseOrExit(argc, argv);
        configFile = &flags->Value("config");
        const std::string& outpath = flags->Value("outfile");

        if (configFile->empty()) return Complain("must supply --config\n");
        if (outpath.empty()) return Complain("must supply --outfile\n");
        return Run(*configFile, outpath);
      },
      [&](const std::optional<kit::Error>& context) {
        if (context) return ComplainWithoutMemory(*context);
        if (configFile == nullptr) return ComplainWithoutMemory("start", program);
        return ComplainWithoutMemory("load", *configFile);
      });
}
