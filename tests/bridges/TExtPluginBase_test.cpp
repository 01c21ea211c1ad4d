#include "bridges/TExtPluginBase.h"

#include <link.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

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

// Makes the last loadable segment of a module file reach 64 KiB past the
// file's end, as a file whose tail was lost on its way would claim.
void segmentPastEnd(const std::filesystem::path& file) {
  std::fstream image(file, std::ios::binary | std::ios::in | std::ios::out);
  ElfW(Ehdr) header{};
  image.read(reinterpret_cast<char*>(&header), sizeof header);
  const auto size = std::filesystem::file_size(file);
  std::streamoff last = -1;
  ElfW(Phdr) segment{};
  for (int i = 0; i < header.e_phnum; ++i) {
    const std::streamoff at = static_cast<std::streamoff>(header.e_phoff + i * sizeof segment);
    image.seekg(at);
    ElfW(Phdr) entry{};
    image.read(reinterpret_cast<char*>(&entry), sizeof entry);
    if (entry.p_type == PT_LOAD) {
      last = at;
      segment = entry;
    }
  }
  ASSERT_GE(last, 0) << "no loadable segment";
  segment.p_filesz = size - segment.p_offset + 65536;
  segment.p_memsz = std::max(segment.p_memsz, segment.p_filesz);
  image.seekp(last);
  image.write(reinterpret_cast<const char*>(&segment), sizeof segment);
}

// The real modules, damaged as files cut short on their way are, lie beside
// the plug-in: each is refused as a bad file is (no export, and the load
// is tried again later) instead of killing the process inside the loader.
// Once the whole file is in place, the next bind loads it.
TEST(TWinExtPluginBase, DamagedModuleFilesAreRefusedWithoutACrash) {
  const struct {
    const char* module;
    const char* exportName;
  } modules[] = {{QV_SNAPDECK_FILE, "goCapture"}, {QV_TONETRAP_FILE, "createRecorder"},
                 {QV_FILMTRAP_FILE, "createRecorder"}};
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> damage;
  } damages[] = {
      {"cut at 8192 bytes", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 8192); }},
      {"cut at 1000 bytes", [](const std::filesystem::path& f) { std::filesystem::resize_file(f, 1000); }},
      {"a segment past its end", segmentPastEnd},
  };
  for (const auto& m : modules) {
    for (const auto& d : damages) {
      SCOPED_TRACE(std::string(m.module) + ", " + d.what);
      ScratchFolder folder;
      const auto placed = folder.native(m.module);
      std::filesystem::copy_file(std::filesystem::path(QV_DIST_DIR) / m.module, placed);
      d.damage(placed);
      TWinExtPluginBase bridge(folder.native("npQVPlugin.so").string(), m.module, {});
      EXPECT_EQ(bridge.bindExport(m.exportName), nullptr);
      EXPECT_EQ(bridge.bindExport(m.exportName), nullptr);

      std::filesystem::copy_file(std::filesystem::path(QV_DIST_DIR) / m.module, placed,
                                 std::filesystem::copy_options::overwrite_existing);
      EXPECT_NE(bridge.bindExport(m.exportName), nullptr);
    }
  }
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
