// Zip extraction as a download runs it: the archive lies in the extraction
// folder under a download's temporary name, and the folder already holds
// links planted by an attacker (a folder link where flattened entries would
// go, a file link where an entry of that name would be written, both
// pointing at a folder outside).
//
// Checked: nothing is written outside the extraction folder, directly or
// through a link; no link is created; the archive is left as it was.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/FuzzSupport.h"
#include "platform/base/utf.h"
#include "transfer/download/UnzipArchive.h"

namespace fs = std::filesystem;

namespace {

constexpr char kVictim[] = "keep me";

class QuietObserver : public TUnzipObserver {
 public:
  void onUnzipProgress(std::uint64_t, std::uint64_t) override {}
  bool unzipStopRequested() const override { return false; }
};

// root/outside/victim.txt, root/out/{archive, links into outside}.
class Scene {
 public:
  explicit Scene(std::string_view archive) {
    std::string pattern = (fs::temp_directory_path() / "qvfuzz-zip.XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    root_ = pattern;
    fs::create_directory(outside());
    fs::create_directory(out());
    write(outside() / "victim.txt", kVictim);
    write(archivePath(), archive);
    fs::create_directory_symlink(outside(), out() / "a_b");
    fs::create_directory_symlink(outside(), out() / "docs");
    fs::create_symlink(outside() / "victim.txt", out() / "x.txt");
  }
  ~Scene() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  fs::path outside() const { return root_ / "outside"; }
  fs::path out() const { return root_ / "out"; }
  fs::path archivePath() const { return out() / "pack.zip.qvtmp"; }
  const fs::path& root() const { return root_; }

  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path root_;
};

void expectNothingEscaped(const Scene& scene, std::string_view archive) {
  std::size_t rootEntries = 0;
  for (const auto& entry : fs::directory_iterator(scene.root())) {
    FUZZ_CHECK(entry.path() == scene.outside() || entry.path() == scene.out());
    ++rootEntries;
  }
  FUZZ_CHECK(rootEntries == 2);
  std::size_t outsideEntries = 0;
  for (const auto& entry : fs::directory_iterator(scene.outside())) {
    FUZZ_CHECK(entry.path().filename() == "victim.txt");
    ++outsideEntries;
  }
  FUZZ_CHECK(outsideEntries == 1);
  FUZZ_CHECK(Scene::read(scene.outside() / "victim.txt") == kVictim);
  FUZZ_CHECK(Scene::read(scene.archivePath()) == archive);

  // Inside, only the planted links may be links (an entry may replace one
  // by a file of its name, never write through it).
  for (const auto& entry : fs::recursive_directory_iterator(scene.out())) {
    if (!entry.is_symlink()) continue;
    const fs::path name = entry.path().lexically_relative(scene.out());
    FUZZ_CHECK(name == "a_b" || name == "docs" || name == "x.txt");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view archive(reinterpret_cast<const char*>(data), size);
  const Scene scene(archive);
  QuietObserver observer;
  // Entry names in either charset family: UTF-8 first, or code page 936 first.
  const std::string charset = size % 2 ? "gbk" : "";
  unzipArchiveToFolder(base::utf8ToWide(scene.archivePath().string()), base::utf8ToWide(scene.out().string()), 0,
                       observer, charset);
  expectNothingEscaped(scene, archive);
  return 0;
}
