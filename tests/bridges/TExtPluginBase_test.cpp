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
      {"npQVPlugin.so", "snapdeck.so"},
      {"C:\\qv\\npQVPlugin.dll", "snapdeck.so"},  // a backslash is part of a name here
      {"", "snapdeck.so"},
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
