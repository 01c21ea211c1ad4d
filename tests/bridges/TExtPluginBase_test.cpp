#include "bridges/TExtPluginBase.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/bridges/CountingUploader.h"
#include "tests/support/ScratchFolder.h"

namespace {

TEST(TWinExtPluginBase, ModulePathLiesBesideThePluginFile) {
  const struct {
    const char* pluginPath;
    const char* modulePath;
  } cases[] = {
      {"/opt/qv/npQVPlugin.so", "/opt/qv/snapdeck.so"},
      {"/npQVPlugin.so", "/snapdeck.so"},
      {"/opt/qv/", "/opt/qv/snapdeck.so"},
      // Only an absolute path names a folder of the plug-in's own.
      {"npQVPlugin.so", ""},
      {"lib/npQVPlugin.so", ""},
      {"./npQVPlugin.so", ""},
      {"C:\\qv\\npQVPlugin.dll", ""},  // a backslash is part of a name here
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pluginPath);
    TWinExtPluginBase bridge(c.pluginPath, "snapdeck.so", {});
    EXPECT_EQ(bridge.modulePath(), c.modulePath);
  }
}

TEST(TWinExtPluginBase, BindTriesTheLoadAgainUntilTheFileIsThere) {
  ScratchFolder folder;
  TWinExtPluginBase bridge(folder.native("npQVPlugin.so").string(), "answer.so", {});
  EXPECT_EQ(bridge.bindExport("testAnswer"), nullptr);
  EXPECT_EQ(bridge.bindExport("testAnswer"), nullptr);

  std::filesystem::copy_file(QV_ANSWER_MODULE, folder.native("answer.so"));
  auto* answer = bridge.bindFunction<int()>("testAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(bridge.bindExport("noSuchExport"), nullptr);
  EXPECT_EQ(bridge.bindExport("testAnswer"), reinterpret_cast<void*>(answer));
}

// A plug-in path without a folder of its own loads nothing: not a library
// the search path would find by the bare name, nor one in the working
// folder that a relative path would name.
TEST(TWinExtPluginBase, WithoutAnAbsoluteFolderNothingIsLoaded) {
  TWinExtPluginBase bare("npQVPlugin.so", "libm.so.6", {});
  EXPECT_EQ(bare.bindExport("cos"), nullptr) << "found by the library search";

  ScratchFolder folder;
  std::filesystem::create_directory(folder.native("lib"));
  std::filesystem::copy_file(QV_ANSWER_MODULE, folder.native("lib/answer.so"));
  const auto working = std::filesystem::current_path();
  std::filesystem::current_path(folder.root());
  TWinExtPluginBase relative("lib/npQVPlugin.so", "answer.so", {});
  void* const bound = relative.bindExport("testAnswer");
  std::filesystem::current_path(working);
  EXPECT_EQ(bound, nullptr) << "found in the working folder";

  TWinExtPluginBase absolute(folder.native("lib/npQVPlugin.so").string(), "answer.so", {});
  EXPECT_NE(absolute.bindExport("testAnswer"), nullptr);
}

TEST(TWinExtPluginBase, RegistersNoPageMembersOfItsOwn) {
  TWinExtPluginBase bridge("/x/npQVPlugin.so", "snapdeck.so", {});
  EXPECT_TRUE(bridge.getMemberNames().empty());
  EXPECT_EQ(bridge.getDescription(), "<JSAPI-Auto Javascript Object>");
}

TEST(TExtPluginBase, UploadGivesTheNewIndexOrNothing) {
  auto uploader = std::make_shared<CountingUploader>();
  TExtPluginBase bridge(uploader);
  EXPECT_TRUE(bridge.uploadProducedFile(u"").empty());
  EXPECT_EQ(bridge.uploadProducedFile(u"/tmp/no-such-file.jpg"), (FB::VariantList{std::uint64_t{0}}));
  EXPECT_EQ(uploader->added, (std::vector<std::u16string>{u"/tmp/no-such-file.jpg"}));

  uploader.reset();  // the root object is gone
  EXPECT_TRUE(bridge.uploadProducedFile(u"/tmp/x.jpg").empty());
}

}  // namespace
