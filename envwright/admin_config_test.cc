// SPDX-License-Identifier: Apache-2.0
#include "envwright/admin_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "common/testing/temp_dir.h"
#include "envwright/testing/fake_env.h"

namespace envwright {
namespace {

using kit::testing::ReadFileOrThrow;
using kit::testing::TempDir;

// A configuration object over a scratch directory, which is also the
// working directory, with a temporary directory inside it.
class AdminConfigTest : public ::testing::Test {
 protected:
  // Until here tmp_ is only a path. The directory has to exist before Load puts its temporary file
  // there and before TempFileCount lists it.
  void SetUp() override { std::filesystem::create_directory(tmp_); }

  // An object in the state loadConfig leaves: its configuration decoded,
  // with `enterprise` as the enterprise section, and no reader run.
  tessaryAdminConfigImpl Loaded(Enterprise enterprise) {
    // No admin.yaml is needed: building the object touches no file, and the configuration is put
    // into c by hand below.
    auto config = NewTessaryAdminConfig("admin.yaml", dir_.Join("out.vars"), env_);
    // An ASSERT macro returns without a value, so it cannot be used in a function that returns an
    // object; a failure here is only recorded.
    EXPECT_TRUE(config);
    config->c.emplace();
    config->c->Enterprise = std::move(enterprise);
    // The returned object still points at env_, which belongs to the fixture and so outlives it.
    return std::move(*config);
  }

  static Enterprise WithLogo(std::string path) {
    Enterprise e;
    e.Logo = std::move(path);
    return e;
  }

  // Counts what is left in tmp_. Zero after a run means that its temporary file was renamed away
  // or removed, or was never made.
  std::size_t TempFileCount() const {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(tmp_), std::filesystem::directory_iterator()));
  }

  // The order of these three matters: tmp_ is built from dir_, and env_ from both. Destruction
  // runs the other way, so the directory is removed last.
  TempDir dir_;
  std::string tmp_ = dir_.Join("tmp");
  testing::FakeEnv env_{dir_.path(), tmp_};
};

TEST_F(AdminConfigTest, NewMakesTheConfigPathAbsoluteAndKeepsTheOutputPath) {
  // The path is cleaned as text: "." and the doubled slash drop out and ".." cancels "conf", which
  // leaves admin.yaml in the working directory. No folder named conf has to exist.
  auto config = NewTessaryAdminConfig("./conf//../admin.yaml", "rel/out.vars", env_);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->configPath, dir_.path() + "/admin.yaml");
  EXPECT_EQ(config->outPath, "rel/out.vars");
  EXPECT_FALSE(config->c);
  EXPECT_TRUE(config->outputEnvVars.empty());
  // The output path is kept as written, and its missing folder is not created at this point.
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("rel")));
}

TEST_F(AdminConfigTest, LoadConfigReadsBeforeJudgingTheExtension) {
  struct Case {
    const char* name;
    bool exists;
    const char* want;  // empty: the read error
  };
  // Extensions match by exact case, and the dot in "conf.d" belongs to the folder, so
  // "conf.d/admin" has no extension. The missing.txt case fixes the order: its format is
  // unsupported too, yet the open error is the one reported.
  const Case cases[] = {
      {"admin.YAML", true, "unsupported config format"},
      {"admin.Yml", true, "unsupported config format"},
      {"admin.JSON", true, "unsupported config format"},
      {"admin.txt", true, "unsupported config format"},
      {"conf.d/admin", true, "unsupported config format"},
      {"missing.txt", false, ""},
      {"missing.yaml", false, ""},
  };
  std::filesystem::create_directory(dir_.Join("conf.d"));
  for (const Case& c : cases) {
    if (c.exists) dir_.WriteFile(c.name, "enterprise: {}\n");
    auto config = NewTessaryAdminConfig(c.name, "out.vars", env_);
    ASSERT_TRUE(config);
    auto status = config->loadConfig();
    ASSERT_FALSE(status) << c.name;
    // The configuration's own errors name the absolute path, unlike those of a logo, which repeat
    // the path as configured.
    std::string want = *c.want ? c.want : "open " + dir_.Join(c.name) + ": No such file or directory";
    EXPECT_EQ(status.error().message, want) << c.name;
    // loadConfig creates c after the read and before decoding. An unsupported format therefore
    // leaves an empty configuration behind, while a failed read leaves none.
    EXPECT_EQ(config->c.has_value(), c.exists) << c.name;
  }
}

TEST_F(AdminConfigTest, LoadConfigOfADirectoryNamesTheAbsolutePath) {
  std::filesystem::create_directory(dir_.Join("dir.yaml"));
  auto config = NewTessaryAdminConfig("dir.yaml", "out.vars", env_);
  ASSERT_TRUE(config);
  auto status = config->loadConfig();
  ASSERT_FALSE(status);
  // Opening a directory for reading succeeds on Linux; the first read is what fails, hence "read"
  // and not "open" in the message.
  EXPECT_EQ(status.error().message, "read " + dir_.Join("dir.yaml") + ": Is a directory");
}

TEST_F(AdminConfigTest, LoadConfigStopsReadingAnEndlessFile) {
  // A configuration path that leads to a device never ends; it must be
  // refused, not read until memory runs out.
  std::filesystem::create_symlink("/dev/zero", dir_.Join("zero.yaml"));
  auto config = NewTessaryAdminConfig("zero.yaml", "out.vars", env_);
  ASSERT_TRUE(config);
  auto status = config->loadConfig();
  ASSERT_FALSE(status);
  // 67108864 is 64 << 20, the cap in kMaxConfigBytes. A device such as /dev/zero reports no useful
  // size, so the cap has to hold while bytes are being read.
  EXPECT_EQ(status.error().message, "read " + dir_.Join("zero.yaml") + ": file is larger than 67108864 bytes");
  EXPECT_FALSE(config->c.has_value());
}

TEST_F(AdminConfigTest, LoadConfigKeepsAConfigurationAlreadyDecoded) {
  // Neither a file that would decode to something else nor one that is not
  // there is read again once c is present.
  dir_.WriteFile("other.yaml", "enterprise:\n  logo: other.png\n");
  // The first name would decode to another logo and the second would fail to open, so either one
  // shows up if the early return is lost.
  for (const char* name : {"other.yaml", "missing.yaml"}) {
    auto config = NewTessaryAdminConfig(name, "out.vars", env_);
    ASSERT_TRUE(config);
    config->c.emplace();
    config->c->Enterprise = WithLogo("kept.png");
    ASSERT_TRUE(config->loadConfig()) << name;
    ASSERT_TRUE(config->c && config->c->Enterprise) << name;
    EXPECT_EQ(config->c->Enterprise->Logo, "kept.png") << name;
  }
}

TEST_F(AdminConfigTest, LogoBecomesADataUrlOfTheFileAsConfigured) {
  struct Case {
    const char* file;
    std::string content;
    const char* want;  // the ALT_LOGO value
  };
  // The cases cover an empty file, base64 with and without padding, and a name with two dots,
  // where the last extension counts. The bytes fb ff 00 split into the six-bit values 62, 63, 60
  // and 0, giving "+/8A" with both of the alphabet's symbols; the explicit length 3 keeps the zero
  // byte. In the last case GIF bytes under a .png name still give image/png, as the content is not
  // looked at.
  const Case cases[] = {
      {"logo.png", "", "data:image/png;base64,"},
      {"logo.jpg", "abc", "data:image/jpeg;base64,YWJj"},
      {"logo.jpeg", "ab", "data:image/jpeg;base64,YWI="},
      {"logo.svg", "<svg/>", "data:image/svg+xml;base64,PHN2Zy8+"},
      {"logo.tar.png", std::string("\xfb\xff\x00", 3), "data:image/png;base64,+/8A"},
      {".png", "GIF89a", "data:image/png;base64,R0lGODlh"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile(c.file, c.content);
    auto config = Loaded(WithLogo(c.file));
    ASSERT_TRUE(config.logo()) << c.file;
    // Comparing the whole list also proves that exactly one line was appended.
    EXPECT_EQ(config.outputEnvVars, std::vector<std::string>{"export ALT_LOGO=\"" + std::string(c.want) + "\""})
        << c.file;
  }
}

TEST_F(AdminConfigTest, LogoFailuresComeInTheOrderTheyArise) {
  dir_.WriteFile("logo", "png data");
  dir_.WriteFile("logo.PNG", "png data");
  std::filesystem::create_directory(dir_.Join("assets.d"));
  dir_.WriteFile("assets.d/logo", "png data");
  std::filesystem::create_directory(dir_.Join("folder.png"));
  std::filesystem::create_directory(dir_.Join("folder.gif"));
  // Mode 0 denies reading to everyone but root; the check at the end of this test uses it.
  dir_.WriteFile("secret.png", "x", 0);
  struct Case {
    std::string path;
    std::string want;
  };
  // Opening comes first, then reading, then the format check: missing.gif and folder.gif have an
  // unsupported extension as well, but report the earlier failure. The last path is 13 bytes long
  // with a zero byte after "logo.png"; it must be refused whole, not cut short at that byte as a C
  // string would be.
  const Case cases[] = {
      {"logo", "unsupported image format: "},
      {"logo.PNG", "unsupported image format: .PNG"},
      {"assets.d/logo", "unsupported image format: "},
      {"missing.gif", "open missing.gif: No such file or directory"},
      {"./sub/../missing.png", "open ./sub/../missing.png: No such file or directory"},
      {"folder.png", "read folder.png: Is a directory"},
      {"folder.gif", "read folder.gif: Is a directory"},
      {std::string("logo.png\0.gif", 13), "open logo.png\\x00.gif: Invalid argument"},
  };
  for (const Case& c : cases) {
    auto config = Loaded(WithLogo(c.path));
    auto status = config.logo();
    ASSERT_FALSE(status) << c.path;
    EXPECT_EQ(status.error().message, c.want) << c.path;
    // A failed logo must not leave a partial line for writeEnvFile to pick up.
    EXPECT_TRUE(config.outputEnvVars.empty()) << c.path;
  }
  // Root reads files whatever their mode, so this failure can only be provoked as another user.
  if (geteuid() != 0) {
    auto config = Loaded(WithLogo("secret.png"));
    auto status = config.logo();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "open secret.png: Permission denied");
  }
}

// A file the size of no logo is refused by its size alone, before any
// memory is taken for it: a sparse 8 TiB file costs nothing on disk.
TEST_F(AdminConfigTest, LogoOverTheLimitIsRefusedBeforeReading) {
  std::string path = dir_.WriteFile("huge.png", "");
  // 1 << 43 is 8 TiB; the off_t operand keeps the shift from overflowing an int. Some file systems
  // cannot hold a file of that size, and there the test is skipped.
  if (truncate(path.c_str(), off_t{1} << 43) != 0) GTEST_SKIP() << "no sparse 8 TiB file here";
  auto config = Loaded(WithLogo("huge.png"));
  auto status = config.logo();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "read huge.png: file is larger than 67108864 bytes");
  EXPECT_TRUE(config.outputEnvVars.empty());
}

TEST_F(AdminConfigTest, LogoTypeComesFromTheCleanedAbsolutePath) {
  // The file is opened by the path as written; its type is judged on the
  // cleaned absolute form.
  std::filesystem::create_directory(dir_.Join("img"));
  dir_.WriteFile("img/logo.svg", "<svg/>");
  auto config = Loaded(WithLogo("img/./logo.svg"));
  ASSERT_TRUE(config.logo());
  EXPECT_EQ(config.outputEnvVars.at(0), "export ALT_LOGO=\"data:image/svg+xml;base64,PHN2Zy8+\"");
}

TEST_F(AdminConfigTest, LogoFromANamedPipeDoesNotHang) {
  // A plain blocking open of a pipe waits for a writer, and none comes here. The logo step has to
  // return all the same and take the pipe as an empty file.
  ASSERT_EQ(mkfifo(dir_.Join("pipe.png").c_str(), 0600), 0);
  auto config = Loaded(WithLogo("pipe.png"));
  ASSERT_TRUE(config.logo());
  EXPECT_EQ(config.outputEnvVars.at(0), "export ALT_LOGO=\"data:image/png;base64,\"");
}

TEST_F(AdminConfigTest, SuperAdminsAreJoinedExactlyAsListed) {
  struct Case {
    std::optional<TextList> names;
    std::optional<std::string> want;  // the whole line, or none
  };
  // No list and an empty list give no line, but a list holding one empty name gives a line with an
  // empty value. Duplicates, blanks and empty names are kept: "a", "", "b" becomes "a,,b". Dollar
  // signs and double quotes get a backslash, so that a shell reading the line takes them
  // literally.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {TextList{}, std::nullopt},
      {TextList{"root"}, R"x(export SUPER_ADMINS="root")x"},
      {TextList{"ops", "qa", "ops"}, R"x(export SUPER_ADMINS="ops,qa,ops")x"},
      {TextList{" a b ", "c"}, R"x(export SUPER_ADMINS=" a b ,c")x"},
      {TextList{""}, R"x(export SUPER_ADMINS="")x"},
      {TextList{"a", "", "b"}, R"x(export SUPER_ADMINS="a,,b")x"},
      {TextList{"$x", "\"q\""}, R"x(export SUPER_ADMINS="\$x,\"q\"")x"},
  };
  for (const Case& c : cases) {
    Enterprise e;
    e.SuperAdmins = c.names;
    auto config = Loaded(std::move(e));
    ASSERT_TRUE(config.superAdmins());
    std::vector<std::string> want;
    // Without a wanted line the expected list stays empty, so an unexpected line fails the
    // comparison.
    if (c.want) want.push_back(*c.want);
    EXPECT_EQ(config.outputEnvVars, want) << (c.want ? *c.want : "no line");
  }
}

TEST_F(AdminConfigTest, ThemeNeedsBothThemeAndCustom) {
  Enterprise without_custom;
  // The theme is present but has no custom part, which is a separate early exit from having no
  // theme.
  without_custom.Theme.emplace();
  auto config = Loaded(without_custom);
  ASSERT_TRUE(config.theme());
  EXPECT_TRUE(config.outputEnvVars.empty());

  Enterprise with_custom;
  // One colour is set and one line is expected, so colours left unset must not produce lines.
  with_custom.Theme.emplace().Custom.emplace().RgbLink2 = "#fff";
  // The assignment replaces the whole object, output lines included, so the second half starts
  // afresh.
  config = Loaded(with_custom);
  ASSERT_TRUE(config.theme());
  EXPECT_EQ(config.outputEnvVars, std::vector<std::string>{R"x(export COLOR_OVERRIDE_RGB_LINK_2="#fff")x"});
}

TEST_F(AdminConfigTest, EnterpriseAppendsLogoThenColoursThenSuperAdmins) {
  dir_.WriteFile("logo.png", "abc");
  Enterprise e = WithLogo("logo.png");
  // This reference points into e, so the colours have to be set before e is moved into Loaded.
  ThemeImpl& custom = e.Theme.emplace().Custom.emplace();
  custom.RgbAccent1 = "1";
  custom.RgbLinkLight = "9";
  e.SuperAdmins = {"admin"};
  auto config = Loaded(std::move(e));
  ASSERT_TRUE(config.enterprise());
  EXPECT_EQ(config.outputEnvVars, (std::vector<std::string>{
                                      "export ALT_LOGO=\"data:image/png;base64,YWJj\"",
                                      "export COLOR_OVERRIDE_RGB_ACCENT_1=\"1\"",
                                      "export COLOR_OVERRIDE_RGB_LINK_LIGHT=\"9\"",
                                      "export SUPER_ADMINS=\"admin\"",
                                  }));
}

TEST_F(AdminConfigTest, EnterpriseStopsAtAFailedLogo) {
  dir_.WriteFile("logo.bmp", "BM");
  Enterprise e = WithLogo("logo.bmp");
  // A colour and an administrator are configured so that either later step would leave a line if
  // it ran.
  e.Theme.emplace().Custom.emplace().RgbAccent1 = "1";
  e.SuperAdmins = {"admin"};
  auto config = Loaded(std::move(e));
  auto status = config.enterprise();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message, "unsupported image format: .bmp");
  EXPECT_TRUE(config.outputEnvVars.empty()) << "theme or superAdmins ran after the failure";
}

// The whole road, from the configuration file to the environment file.
TEST_F(AdminConfigTest, LoadWritesTheLinesOfTheConfigurationFile) {
  struct Case {
    const char* name;
    const char* config;
    const char* want;  // the environment file
  };
  const Case cases[] = {
      {"everything",
       "enterprise:\n  logo: logo.png\n  theme: {custom: {rgb_link_1: \"#111111\"}}\n  super_admins: [admin]\n",
       "export ALT_LOGO=\"data:image/png;base64,YWJj\"\n"
       "export COLOR_OVERRIDE_RGB_LINK_1=\"#111111\"\n"
       "export SUPER_ADMINS=\"admin\"\n"},
      {"no enterprise section", "{}\n", ""},
  };
  dir_.WriteFile("logo.png", "abc");
  for (const Case& c : cases) {
    // An older file is already in place, so the test also shows that it is replaced and not
    // appended to, even when the new content is empty.
    dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
    dir_.WriteFile("admin.yaml", c.config);
    testing::FakeEnv env(dir_.path(), tmp_);
    auto config = NewTessaryAdminConfig("admin.yaml", dir_.Join("out.vars"), env);
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->Load()) << c.name;
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")), c.want) << c.name;
    // The temporary file has become the output file by a rename, so nothing may remain in tmp_.
    EXPECT_EQ(TempFileCount(), 0u) << c.name;
  }
}

TEST_F(AdminConfigTest, AFailedStepTouchesNoFile) {
  struct Case {
    const char* config;
    std::string want;
  };
  // The first case decodes and then fails in the logo step; the second fails while decoding. Both
  // stop Load before writeEnvFile.
  const Case cases[] = {
      {"enterprise: {logo: logo.bmp, super_admins: [admin]}\n", "unsupported image format: .bmp"},
      {"enterprise: [admin]\n",
       "decoding the YAML configuration failed:\n  line 1: enterprise: found a list where a mapping is expected"},
  };
  dir_.WriteFile("logo.bmp", "BM");
  for (const Case& c : cases) {
    dir_.WriteFile("out.vars", "export OLD=\"1\"\n");
    dir_.WriteFile("admin.yaml", c.config);
    auto config = NewTessaryAdminConfig("admin.yaml", dir_.Join("out.vars"), env_);
    ASSERT_TRUE(config);
    auto status = config->Load();
    ASSERT_FALSE(status) << c.config;
    EXPECT_EQ(status.error().message, c.want);
    EXPECT_TRUE(config->outputEnvVars.empty()) << c.config;
    // The environment file of an earlier run must survive a failed one byte for byte.
    EXPECT_EQ(ReadFileOrThrow(dir_.Join("out.vars")), "export OLD=\"1\"\n") << c.config;
    EXPECT_EQ(TempFileCount(), 0u) << c.config;
    // An empty tmp_ could also mean a temporary file that was made and then removed, so the
    // environment is asked as well.
    EXPECT_TRUE(env_.created.empty()) << c.config;
  }
}

}  // namespace
}  // namespace envwright
