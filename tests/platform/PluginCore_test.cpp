#include "platform/fb/PluginCore.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The loader reports the plug-in by the name it was given: a link to the
// file, or a name relative to the working folder.  The plug-in's path is
// the file's real one, whose folder holds the modules.
TEST(PluginCoreFilesystemPath, IsTheRealPathOfThePluginFile) {
  ScratchFolder scratch;
  const fs::path root = fs::canonical(scratch.root());
  fs::create_directories(root / "dist");
  scratch.writeFile("dist/npQVPlugin.so", "x");
  fs::create_directories(root / "plugins");
  fs::create_symlink(root / "dist/npQVPlugin.so", root / "plugins/npQVPlugin.so");
  fs::create_directory_symlink(root / "dist", root / "linked");
  const std::string real = (root / "dist/npQVPlugin.so").string();

  const fs::path working = fs::current_path();
  fs::current_path(root / "plugins");
  const struct {
    const char* what;
    std::string given;
    std::string path;
  } cases[] = {
      {"the file itself", real, real},
      {"a link to the file", (root / "plugins/npQVPlugin.so").string(), real},
      {"through a linked folder", (root / "linked/npQVPlugin.so").string(), real},
      {"relative to the working folder", "../dist/npQVPlugin.so", real},
      {"a link, relative", "npQVPlugin.so", real},
      {"a file that is gone keeps its name", "../dist/gone.so", "../dist/gone.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FB::PluginCore::setFilesystemPath(c.given);
    EXPECT_EQ(FB::PluginCore::getFilesystemPath(), c.path);
  }
  // Resolved when it is recorded: a later change of working folder does not
  // move the plug-in.
  FB::PluginCore::setFilesystemPath("../dist/npQVPlugin.so");
  fs::current_path(working);
  EXPECT_EQ(FB::PluginCore::getFilesystemPath(), real);
  FB::PluginCore::setFilesystemPath("");
}

}  // namespace
