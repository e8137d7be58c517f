// SPDX-License-Identifier: Apache-2.0
#include "hostprint/machine_id/machine_id.h"

#include "common/file.h"
#include "common/printable.h"
#include "common/secret.h"
#include "hostprint/machine_id/hmac_sha256.h"
#include "hostprint/machine_id/trim.h"

namespace machine_id {
namespace {

// A machine identifier is 33 bytes; anything past this is not one, and an
// endless device must not exhaust memory.
constexpr std::size_t kMaxFileSize = 1 << 20;

constexpr std::string_view kTag = "machine-id: ";

kit::Error Tagged(std::string_view text) { return kit::Error{std::string(kTag) + std::string(text)}; }

// The trimmed identifier in `path`; never empty on success. The file's
// whole text is as secret as the identifier in it.
kit::Result<kit::SecretString> ReadOne(const std::string& path) {
  auto raw = kit::ReadWholeFile(path, kMaxFileSize);
  if (!raw) return kit::Fail(raw.error());
  kit::SecretString text(std::move(*raw));
  kit::SecretString id(TrimMachineId(text.view()));
  // An empty identifier would give every such host the same output.
  if (id.empty()) return kit::Fail(kit::Error{kit::Printable(path) + ": machine identifier is empty"});
  return id;
}

// The identifier from the primary file, else from the fallback. Only the
// fallback's failure is reported, with the tag in front.
kit::Result<kit::SecretString> ReadId(const MachineIdFiles& files) {
  auto primary = ReadOne(files.primary);
  if (primary) return primary;
  auto fallback = ReadOne(files.fallback);
  if (fallback) return fallback;
  return kit::Fail(Tagged(fallback.error().message));
}

}  // namespace

kit::Result<std::string> GetTessaryMachineID() {
  return GetTessaryMachineID(MachineIdFiles{"/var/lib/dbus/machine-id", "/etc/machine-id"});
}

kit::Result<std::string> GetTessaryMachineID(const MachineIdFiles& files) {
  auto id = ReadId(files);
  // ReadId has tagged the failure already; the second tag is wanted.
  if (!id) return kit::Fail(Tagged(id.error().message));
  return ToLowerHex(HmacSha256(id->view(), kTessaryAppId));
}

}  // namespace machine_id
