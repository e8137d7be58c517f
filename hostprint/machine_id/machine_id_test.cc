// SPDX-License-Identifier: Apache-2.0
#include "hostprint/machine_id/machine_id.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "common/testing/temp_dir.h"
#include "hostprint/machine_id/hmac_sha256.h"

namespace machine_id {
namespace {

using kit::testing::TempDir;

// Checks how the identifier is found, trimmed and reported, using two files in a temporary
// directory in place of the system's. Expected computes its digest with the same HMAC code as the
// library, so these tests say nothing about the hash itself. Each test writes the files it needs
// and passes their paths through Files.
constexpr char kId[] = "3d1219c7c4c5404aaa1f6d2a48adfda4";

std::string Expected(std::string_view id) { return ToLowerHex(HmacSha256(id, kTessaryAppId)); }

class MachineIdTest : public ::testing::Test {
 protected:
  // Only builds the paths; a file that the test has not written is a missing one.
  MachineIdFiles Files() const { return {dir_.Join("dbus"), dir_.Join("etc")}; }
  TempDir dir_;
};

TEST_F(MachineIdTest, PrimaryFileWins) {
  dir_.WriteFile("dbus", std::string(kId) + "\n");
  dir_.WriteFile("etc", "something else\n");
  EXPECT_EQ(GetTessaryMachineID(Files()), Expected(kId));
}

TEST_F(MachineIdTest, FallsBackWhenPrimaryIsUnusable) {
  // The line feed is trimmed first; the space, tab and carriage return go in the later white-space
  // passes.
  dir_.WriteFile("etc", std::string(" \t") + kId + "\r\n");
  // Missing, a directory, unreadable, or holding nothing but white space.
  EXPECT_EQ(GetTessaryMachineID(Files()), Expected(kId)) << "missing";
  std::filesystem::create_directory(dir_.Join("dbus"));
  EXPECT_EQ(GetTessaryMachineID(Files()), Expected(kId)) << "directory";
  // The directory has to go before a file can take its name.
  std::filesystem::remove(dir_.Join("dbus"));
  dir_.WriteFile("dbus", " \n\n");
  EXPECT_EQ(GetTessaryMachineID(Files()), Expected(kId)) << "blank";
  if (geteuid() != 0) {  // root reads any file
    dir_.WriteFile("dbus", "secret", 0000);
    EXPECT_EQ(GetTessaryMachineID(Files()), Expected(kId)) << "no permission";
  }
}

TEST_F(MachineIdTest, TrimsButKeepsInnerWhiteSpaceAndLongIds) {
  dir_.WriteFile("dbus", "a b\n");
  EXPECT_EQ(GetTessaryMachineID(Files()), Expected("a b"));
  // Shows that the check above would notice a lost inner space.
  EXPECT_NE(Expected("a b"), Expected("ab"));
  // 200 bytes is past HMAC's 64-byte block, so this key is hashed first.
  std::string long_id(200, 'f');
  dir_.WriteFile("dbus", long_id);
  EXPECT_EQ(GetTessaryMachineID(Files()), Expected(long_id));
}

TEST_F(MachineIdTest, ErrorsCarryTheReaderTagTwiceAndNameTheFallbackPath) {
  auto neither = GetTessaryMachineID(Files());
  ASSERT_FALSE(neither);
  EXPECT_EQ(neither.error().message,
            "machine-id: machine-id: open " + dir_.Join("etc") + ": No such file or directory");

  // Both files are blank, yet only the fallback's path appears in the error.
  dir_.WriteFile("dbus", "\n");
  dir_.WriteFile("etc", "  \n");
  auto empty = GetTessaryMachineID(Files());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "machine-id: machine-id: " + dir_.Join("etc") + ": machine identifier is empty");
}

}  // namespace
}  // namespace machine_id
