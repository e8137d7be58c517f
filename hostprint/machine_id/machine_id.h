// SPDX-License-Identifier: Apache-2.0
// The application's own identifier of this host, derived from the machine
// identifier that the operating system keeps.
#ifndef KIT_HOSTPRINT_MACHINE_ID_MACHINE_ID_H_
#define KIT_HOSTPRINT_MACHINE_ID_MACHINE_ID_H_

#include <string>
#include <string_view>

#include "common/status.h"

namespace machine_id {

// The key Tessary's identifier is derived under; changing it changes every
// host's identifier.
inline constexpr std::string_view kTessaryAppId = "w7kq3zr";

// Reads the operating system's machine identifier from a primary file and,
// when that cannot be read or holds nothing but white space, from a
// fallback file.
class MachineIdReader {
 public:
  static constexpr std::string_view kTag = "machine-id: ";

  MachineIdReader(std::string primary_path, std::string fallback_path);
  // The operating system's files: /var/lib/dbus/machine-id, then
  // /etc/machine-id.
  static MachineIdReader System();

  // The trimmed machine identifier; never empty on success. Errors carry
  // kTag in front.
  kit::Result<std::string> ReadId() const;

  // HMAC-SHA-256 of `app_id` keyed with the machine identifier, as 64
  // lower-case hex digits. A failure of ReadId is handed on with kTag put
  // in front once more, so that it reads "machine-id: machine-id: open
  // /etc/machine-id: ...". The doubled tag is deliberate: installation
  // scripts match that exact text, so neither layer may drop its tag.
  kit::Result<std::string> ProtectedId(std::string_view app_id) const;

 private:
  kit::Result<std::string> ReadOne(const std::string& path) const;

  std::string primary_path_;
  std::string fallback_path_;
};

// The identifier of this host for Tessary, from the system's files.
kit::Result<std::string> GetTessaryMachineID();

// The same, from the files `reader` reads.
kit::Result<std::string> GetTessaryMachineID(const MachineIdReader& reader);

}  // namespace machine_id

#endif  // KIT_HOSTPRINT_MACHINE_ID_MACHINE_ID_H_
