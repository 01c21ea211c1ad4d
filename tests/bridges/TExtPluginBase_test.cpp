#include "bridges/TExtPluginBase.h"

#include <link.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/bridges/CountingUploader.h"
#include "tests/bridges/ModuleFolder.h"
#include "tests/support/Command.h"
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

  placeModule(QV_ANSWER_MODULE, folder.native("answer.so"));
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
  placeModule(QV_ANSWER_MODULE, folder.native("lib/answer.so"));
  const auto working = std::filesystem::current_path();
  std::filesystem::current_path(folder.root());
  TWinExtPluginBase relative("lib/npQVPlugin.so", "answer.so", {});
  void* const bound = relative.bindExport("testAnswer");
  std::filesystem::current_path(working);
  EXPECT_EQ(bound, nullptr) << "found in the working folder";

  TWinExtPluginBase absolute(folder.native("lib/npQVPlugin.so").string(), "answer.so", {});
  EXPECT_NE(absolute.bindExport("testAnswer"), nullptr);
}

// The module file's program headers.
std::vector<ElfW(Phdr)> programHeaders(const std::filesystem::path& file) {
  std::ifstream image(file, std::ios::binary);
  ElfW(Ehdr) header{};
  image.read(reinterpret_cast<char*>(&header), sizeof header);
  std::vector<ElfW(Phdr)> table(header.e_phnum);
  image.seekg(static_cast<std::streamoff>(header.e_phoff));
  image.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size() * sizeof(ElfW(Phdr))));
  return table;
}

// Makes the last loadable segment of a module file reach 64 KiB past the
// file's end, as a file whose tail was lost on its way would claim.
void segmentPastEnd(const std::filesystem::path& file) {
  const std::vector<ElfW(Phdr)> table = programHeaders(file);
  const auto size = std::filesystem::file_size(file);
  std::fstream image(file, std::ios::binary | std::ios::in | std::ios::out);
  ElfW(Ehdr) header{};
  image.read(reinterpret_cast<char*>(&header), sizeof header);
  std::streamoff last = -1;
  ElfW(Phdr) segment{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].p_type == PT_LOAD) {
      last = static_cast<std::streamoff>(header.e_phoff + i * sizeof segment);
      segment = table[i];
    }
  }
  ASSERT_GE(last, 0) << "no loadable segment";
  segment.p_filesz = size - segment.p_offset + 65536;
  segment.p_memsz = std::max(segment.p_memsz, segment.p_filesz);
  image.seekp(last);
  image.write(reinterpret_cast<const char*>(&segment), sizeof segment);
}

void zeroBytes(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length) {
  std::fstream image(file, std::ios::binary | std::ios::in | std::ios::out);
  image.seekp(static_cast<std::streamoff>(offset));
  const std::string zeros(length, '\0');
  image.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// Damage that keeps the file's size and every header the loader reads
// first, as a crash during an install or an update leaves a file: blocks
// of zeros in place of the bytes.
void zeroedDynamicSection(const std::filesystem::path& file) {
  for (const ElfW(Phdr)& segment : programHeaders(file)) {
    if (segment.p_type == PT_DYNAMIC) return zeroBytes(file, segment.p_offset, segment.p_filesz);
  }
  FAIL() << "no dynamic section";
}

void zeroedPagesFrom64KiB(const std::filesystem::path& file) {
  const std::uint64_t size = std::filesystem::file_size(file);
  for (std::uint64_t page = 65536; page < size; page += 4096) zeroBytes(file, page, std::min<std::uint64_t>(4096, size - page));
}

void strippedWithItsSecondHalfZero(const std::filesystem::path& file) {
  ASSERT_TRUE(qvtest::commandOutput("strip '" + file.string() + "'"));
  const std::uint64_t size = std::filesystem::file_size(file);
  zeroBytes(file, size / 2, size - size / 2);
}

// The real modules, damaged as files cut short on their way or zeroed by
// a crash during an install are, lie beside the plug-in: each is refused as
// a bad file is (no export, and the load is tried again later) instead of
// killing the process inside the loader.  Once the whole file is in place,
// the next bind loads it.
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
      {"a zeroed dynamic section", zeroedDynamicSection},
      {"zeroed 4 KiB pages from 64 KiB on", zeroedPagesFrom64KiB},
      {"stripped, its second half zero", strippedWithItsSecondHalfZero},
  };
  for (const auto& m : modules) {
    for (const auto& d : damages) {
      SCOPED_TRACE(std::string(m.module) + ", " + d.what);
      ScratchFolder folder;
      const auto placed = folder.native(m.module);
      const auto built = std::filesystem::path(QV_DIST_DIR) / m.module;
      placeModule(built, placed);
      d.damage(placed);
      TWinExtPluginBase bridge(folder.native("npQVPlugin.so").string(), m.module, {});
      EXPECT_EQ(bridge.bindExport(m.exportName), nullptr);
      EXPECT_EQ(bridge.bindExport(m.exportName), nullptr);

      placeModule(built, placed);
      EXPECT_NE(bridge.bindExport(m.exportName), nullptr);
    }
  }
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A module is loaded only with the digest its build wrote: none, one of
// another module, or one that is not a digest refuses it.
TEST(TWinExtPluginBase, AModuleWithoutItsOwnDigestIsRefused) {
  const std::string digestOfAnother = fileText(QV_CAPTURE_MODULE QV_MODULE_DIGEST_SUFFIX);
  const std::string own = fileText(QV_ANSWER_MODULE QV_MODULE_DIGEST_SUFFIX);
  std::string upper = own;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const struct {
    const char* what;
    std::optional<std::string> digest;
    bool loads;
  } cases[] = {
      {"its own", own, true},
      {"its own without the line end", own.substr(0, 40), true},
      {"none", std::nullopt, false},
      {"another module's", digestOfAnother, false},
      {"empty", "", false},
      {"in capitals", upper, false},
      {"cut short", own.substr(0, 39), false},
      {"with more after it", own + own, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    std::filesystem::copy_file(QV_ANSWER_MODULE, folder.native("answer.so"));
    if (c.digest) std::ofstream(folder.native("answer.so" QV_MODULE_DIGEST_SUFFIX), std::ios::binary) << *c.digest;
    TWinExtPluginBase bridge(folder.native("npQVPlugin.so").string(), "answer.so", {});
    EXPECT_EQ(bridge.bindExport("testAnswer") != nullptr, c.loads);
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
