// SPDX-License-Identifier: Apache-2.0
#include "envwright/admin_config.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "common/file.h"
#include "common/out_of_memory.h"
#include "common/printable.h"
#include "envwright/env.h"
#include "envwright/env_file.h"
#include "envwright/export_line.h"
#include "envwright/json/json_reader.h"
#include "envwright/logo.h"
#include "envwright/paths.h"
#include "envwright/yaml/yaml_reader.h"

namespace envwright {
namespace {

// An administrator configuration is a few hundred bytes. The cap leaves
// room for any real one while a wrong path, such as a device that never
// ends, cannot take the host's memory.
constexpr std::size_t kMaxConfigBytes = std::size_t{64} << 20;

kit::Status Decode(std::string_view configPath, std::string_view bytes, Config& config) {
  std::string_view extension = Extension(configPath);
  if (extension == ".yaml" || extension == ".yml") return DecodeYaml(bytes, config);
  if (extension == ".json") return DecodeJson(bytes, config);
  return kit::Fail("unsupported config format");
}

}  // namespace

kit::Result<tessaryAdminConfigImpl> NewTessaryAdminConfig(std::string_view configPath, std::string outPath, Env& env) {
  auto absolute = AbsolutePath(configPath, env);
  if (!absolute) return kit::Fail(absolute.error());
  tessaryAdminConfigImpl config;
  config.configPath = std::move(*absolute);
  config.outPath = std::move(outPath);
  config.env = &env;
  return config;
}

kit::Status tessaryAdminConfigImpl::Load() {
  if (auto loaded = loadConfig(); !loaded) return loaded;
  if (auto derived = enterprise(); !derived) return derived;
  return writeEnvFile();
}

kit::Status tessaryAdminConfigImpl::loadConfig() {
  // The configuration is read once a run; what is decoded stays as it is.
  if (c) return {};
  auto bytes = kit::ReadWholeFile(*env, configPath, kMaxConfigBytes);
  if (!bytes) return kit::Fail(bytes.error());
  c.emplace();
  // A configuration can ask for more memory than its bytes, in aliases or
  // in long lists; running out is then this file's failure.
  kit::OutOfMemoryContext decoding("decode", configPath);
  return Decode(configPath, *bytes, *c);
}

kit::Status tessaryAdminConfigImpl::enterprise() {
  if (!c->Enterprise) return {};
  if (auto done = logo(); !done) return done;
  if (auto done = theme(); !done) return done;
  return superAdmins();
}

kit::Status tessaryAdminConfigImpl::logo() {
  const std::string& path = c->Enterprise->Logo;
  if (path.empty()) return {};
  auto absolute = AbsolutePath(path, *env);
  if (!absolute) return kit::Fail(absolute.error());
  auto fd = kit::OpenForReading(*env, path);
  if (!fd) return kit::Fail(fd.error());
  kit::Result<std::string> line = ReadLogoLine(*env, *fd, path, *absolute);
  int closed = env->Close(*fd);
  int close_errno = errno;
  if (!line) return kit::Fail(line.error());
  if (std::size_t size = LogoEnvironmentStringSize(*line); size > kMaxEnvironmentString) {
    warnings.push_back("warning: logo " + kit::Printable(path) + ": ALT_LOGO takes " + std::to_string(size) +
                       " bytes in the environment, more than the kernel's limit of " +
                       std::to_string(kMaxEnvironmentString) +
                       "; programs started with it fail with \"Argument list too long\"");
  }
  outputEnvVars.push_back(std::move(*line));
  if (closed != 0) return kit::Fail(kit::SystemError("close", path, close_errno));
  return {};
}

kit::Status tessaryAdminConfigImpl::theme() {
  const std::optional<Theme>& configured = c->Enterprise->Theme;
  if (!configured || !configured->Custom) return {};
  auto lines = configured->Custom->GetEnvVars();
  if (!lines) return kit::Fail(lines.error());
  for (std::string& line : *lines) outputEnvVars.push_back(std::move(line));
  return {};
}

kit::Status tessaryAdminConfigImpl::superAdmins() {
  const std::optional<TextList>& listed = c->Enterprise->SuperAdmins;
  if (!listed || listed->empty()) return {};
  const TextList& names = *listed;
  // Joined straight into the line: a list of millions of names is not
  // copied once more.
  std::size_t size = names.size() - 1;
  for (std::string_view name : names) size += EscapedSize(name);
  std::string line = OpenExportLine("SUPER_ADMINS", size);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) line.push_back(',');
    AppendEscaped(line, names[i]);
  }
  CloseExportLine(line);
  outputEnvVars.push_back(std::move(line));
  return {};
}

kit::Status tessaryAdminConfigImpl::writeEnvFile() {
  return WriteEnvFile(*env, env->TempDirectory(), outPath, outputEnvVars);
}

}  // namespace envwright
