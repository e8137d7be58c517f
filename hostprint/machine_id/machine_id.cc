// SPDX-License-Identifier: Apache-2.0
#include "hostprint/machine_id/machine_id.h"

#include "common/file.h"
#include "common/wipe.h"
#include "hostprint/machine_id/hmac_sha256.h"
#include "hostprint/machine_id/trim.h"

namespace machine_id {
namespace {

// A machine identifier is 33 bytes; anything past this is not one, and an
// endless device must not exhaust memory.
constexpr std::size_t kMaxFileSize = 1 << 20;

kit::Error Tagged(std::string_view text) {
  return kit::Error{std::string(MachineIdReader::kTag) + std::string(text)};
}

}  // namespace

MachineIdReader::MachineIdReader(std::string primary_path, std::string fallback_path)
    : primary_path_(std::move(primary_path)), fallback_path_(std::move(fallback_path)) {}

MachineIdReader MachineIdReader::System() {
  return MachineIdReader("/var/lib/dbus/machine-id", "/etc/machine-id");
}

kit::Result<std::string> MachineIdReader::ReadOne(const std::string& path) const {
  auto raw = kit::ReadWholeFile(path, kMaxFileSize);
  if (!raw) return kit::Fail(raw.error());
  std::string id(TrimMachineId(*raw));
  kit::WipeString(*raw);
  // An empty identifier would give every such host the same output.
  if (id.empty()) return kit::Fail(kit::Error{path + ": machine identifier is empty"});
  return id;
}

kit::Result<std::string> MachineIdReader::ReadId() const {
  auto primary = ReadOne(primary_path_);
  if (primary) return primary;
  auto fallback = ReadOne(fallback_path_);
  if (fallback) return fallback;
  return kit::Fail(Tagged(fallback.error().message));
}

kit::Result<std::string> MachineIdReader::ProtectedId(std::string_view app_id) const {
  auto id = ReadId();
  // ReadId has tagged the failure already; the second tag is wanted.
  if (!id) return kit::Fail(Tagged(id.error().message));
  Digest mac = HmacSha256(*id, app_id);
  kit::WipeString(*id);
  return ToLowerHex(mac);
}

kit::Result<std::string> GetTessaryMachineID() {
  return GetTessaryMachineID(MachineIdReader::System());
}

kit::Result<std::string> GetTessaryMachineID(const MachineIdReader& reader) {
  return reader.ProtectedId(kTessaryAppId);
}

}  // namespace machine_id
