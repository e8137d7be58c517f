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

// The files the operating system keeps its machine identifier in. The
// fallback is read when the primary cannot be read or holds nothing but
// white space.
struct MachineIdFiles {
  std::string primary;
  std::string fallback;
};

// The identifier of this host for Tessary, from the system's files:
// /var/lib/dbus/machine-id, then /etc/machine-id.
kit::Result<std::string> GetTessaryMachineID();

// The same, from `files`: HMAC-SHA-256 of kTessaryAppId keyed with the
// trimmed machine identifier, as 64 lower-case hex digits. A failure names
// the fallback file and reads "machine-id: machine-id: open /etc/machine-id:
// ...", tag doubled: installation scripts match that exact text.
kit::Result<std::string> GetTessaryMachineID(const MachineIdFiles& files);

}  // namespace machine_id

#endif  // KIT_HOSTPRINT_MACHINE_ID_MACHINE_ID_H_
