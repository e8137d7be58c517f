// SPDX-License-Identifier: Apache-2.0
#include "envwright/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/testing/temp_dir.h"

namespace envwright {
namespace {

// The mixed rows show the order of the rules. In "a/../../b/./c/" the first ".." removes "a", the
// second finds nothing left to remove and stays, and "." and the trailing slash go, which leaves
// "../b/c".
TEST(CleanPathTest, ResolvesLexically) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/a/b", "/a/b"},
      {"/a//b///c", "/a/b/c"},
      {"/a/b/", "/a/b"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"/a/..b/c", "/a/..b/c"},  // only a whole element of two dots goes up
      {"/a/.b", "/a/.b"},
      {"/a/b.../", "/a/b..."},
      {"", "."},
      {".", "."},
      {"./", "."},
      {"a/..", "."},
      {"a/../..", ".."},
      {"../../a", "../../a"},
      {"a/../../b/./c/", "../b/c"},
      {"a/b/../../../x", "../x"},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << "input " << c.in;
}

// A dot counts only after the last slash: "/x/assets.d/logo" has no extension, and neither has
// "/x/a.d/", whose last element is empty. A leading dot counts like any other, so ".yml" is all
// extension.
TEST(ExtensionTest, TakesTheLastDotOfTheLastElement) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"logo.png", ".png"},
      {"/x/logo.tar.png", ".png"},
      {"logo.png.bak", ".bak"},
      {"/x/assets.d/logo", ""},
      {"/x/.png", ".png"},
      {"/x/logo.", "."},
      {"logo", ""},
      {"/x/logo.PNG", ".PNG"},
      {"", ""},
      {"/x/a.d/", ""},
      {".yml", ".yml"},
  };
  for (const Case& c : cases) EXPECT_EQ(Extension(c.path), c.want) << "path " << c.path;
}

// Each test changes the process's working directory; this puts it back.
class WorkingDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    if (const char* pwd = std::getenv("PWD")) saved_pwd_ = pwd;
    // The real path, so comparisons do not depend on links above the
    // temporary directory.
    real_ = std::filesystem::canonical(dir_.path()).string();
  }
  // This runs before the fixture's members are destroyed, and also after a failed ASSERT, so the
  // process has left the scratch directory by the time dir_ goes.
  void TearDown() override {
    std::filesystem::current_path(saved_);
    setenv("PWD", saved_pwd_.c_str(), 1);
  }

  kit::testing::TempDir dir_;
  std::filesystem::path saved_;
  std::string saved_pwd_;
  std::string real_;
};

TEST_F(WorkingDirectoryTest, PrefersPwdOnlyWhenItNamesTheSameDirectory) {
  std::filesystem::create_directory(real_ + "/real");
  std::filesystem::create_directory(real_ + "/other");
  // The link gives one directory two spellings, so the text that comes back tells whether PWD or
  // the system supplied it.
  std::filesystem::create_directory_symlink(real_ + "/real", real_ + "/link");
  ASSERT_EQ(chdir((real_ + "/real").c_str()), 0);

  struct Case {
    const char* name;
    std::string pwd;
    // False passes a null pointer, which keeps an unset PWD apart from an empty one.
    bool set;
    std::string want;
  };
  // An accepted PWD comes back exactly as written, even with "//" and "/." in it; each refused one
  // gives the system's spelling, real_ + "/real".
  const Case cases[] = {
      {"link to the same directory", real_ + "/link", true, real_ + "/link"},
      {"same directory, uncleaned", real_ + "//real/.", true, real_ + "//real/."},
      {"another directory", real_ + "/other", true, real_ + "/real"},
      {"missing directory", real_ + "/gone", true, real_ + "/real"},
      {"relative", "real", true, real_ + "/real"},
      {"empty", "", true, real_ + "/real"},
      {"unset", "", false, real_ + "/real"},
  };
  for (const Case& c : cases) {
    auto got = WorkingDirectory(c.set ? c.pwd.c_str() : nullptr);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST_F(WorkingDirectoryTest, RemovedDirectoryFailsOnlyForRelativePaths) {
  std::string gone = real_ + "/gone";
  std::filesystem::create_directory(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // Linux lets a process remove the directory it stands in; from then on getcwd fails with ENOENT.
  ASSERT_EQ(rmdir(gone.c_str()), 0);

  // Null leaves no PWD to accept, so the answer has to come from the system.
  auto dir = WorkingDirectory(nullptr);
  ASSERT_FALSE(dir);
  SystemEnv env;
  EXPECT_EQ(dir.error().message, "getcwd .: No such file or directory");

  auto relative = AbsolutePath("config.yaml", env);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message, dir.error().message);

  // The working directory is still gone here, so success shows that it was not needed. The ".."
  // takes "etc" away and the double slash becomes one.
  auto absolute = AbsolutePath("/etc/../srv//config.yaml", env);
  ASSERT_TRUE(absolute);
  EXPECT_EQ(*absolute, "/srv/config.yaml");
}

TEST_F(WorkingDirectoryTest, RelativePathsJoinTheWorkingDirectory) {
  std::filesystem::create_directory(real_ + "/etc");
  ASSERT_EQ(chdir((real_ + "/etc").c_str()), 0);
  // PWD holds the same real path that the system would report, so the expected text is the same
  // whichever of the two is used.
  ASSERT_EQ(setenv("PWD", (real_ + "/etc").c_str(), 1), 0);

  SystemEnv env;
  // The joined path is real_ + "/etc/../conf/./admin.yml". No "conf" directory exists, since
  // cleaning works on the text alone.
  auto got = AbsolutePath("../conf/./admin.yml", env);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, real_ + "/conf/admin.yml");
}

}  // namespace
}  // namespace envwright
