#include "transfer/download/ZipUtf8Marks.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/ScratchFolder.h"
#include "tests/transfer/download/ZipFixtures.h"

namespace {

struct SourceCloser {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceCloser>;

// Everything a source gives, read in small pieces so that the pieces cut
// across the records.
std::string readAll(zip_source_t* source) {
  if (zip_source_open(source) < 0) return "(no open)";
  std::string bytes;
  char piece[7];
  zip_int64_t n;
  while ((n = zip_source_read(source, piece, sizeof piece)) > 0) bytes.append(piece, static_cast<std::size_t>(n));
  zip_source_close(source);
  return n < 0 ? "(read failed)" : bytes;
}

class ZipUtf8MarksTest : public ::testing::Test {
 protected:
  // The bytes of a crafted archive.
  std::string archive(const std::string& kind, const std::string& arg = "") {
    const auto path = scratch.native("a.zip");
    return zipfixtures::makeZip(path, kind, arg) ? scratch.readFile("a.zip") : "";
  }
  // A source over bytes that outlive it.
  static Source inMemory(const std::string& bytes) {
    return Source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, nullptr));
  }

  ScratchFolder scratch;
};

// Read through the new source, the archive is byte for byte the one written
// with those marks left out and that comment blank, so nothing else changes.
TEST_F(ZipUtf8MarksTest, PresentsTheArchiveWithOnlyFalseMarksCleared) {
  for (const char* kind : {"false-utf8", "false-utf8-zip64"}) {
    SCOPED_TRACE(kind);
    const std::string marked = archive(kind);
    const std::string cleared = archive(kind, "cleared");
    ASSERT_FALSE(marked.empty());
    ASSERT_NE(marked, cleared);
    Source source = inMemory(marked);
    const Source unmarked(withoutFalseUtf8Marks(source.get()));
    ASSERT_NE(unmarked, nullptr);
    source.release();  // owned by the new source
    EXPECT_EQ(readAll(unmarked.get()), cleared);
  }
}

// Nothing to clear, or records that do not hold together: no new source, and
// the archive's own is the caller's still.
TEST_F(ZipUtf8MarksTest, GivesNothingForArchivesItCannotOrNeedNotMend) {
  const struct {
    const char* kind;
    const char* arg;
  } cases[] = {
      {"flatten", ""},
      {"utf8-flag", ""},
      {"false-utf8-hostile", "directory-outside"},
      {"false-utf8-hostile", "local-outside"},
      {"false-utf8-hostile", "too-many-entries"},
      {"false-utf8-hostile", "name-past-directory"},
      {"false-utf8-hostile", "cut"},
      {"false-utf8-hostile", "zip64-end-outside"},
      {"false-utf8-hostile", "zip64-offset-missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.arg);
    const std::string bytes = archive(c.kind, c.arg);
    ASSERT_FALSE(bytes.empty());
    const Source source = inMemory(bytes);
    EXPECT_EQ(withoutFalseUtf8Marks(source.get()), nullptr);
    EXPECT_EQ(readAll(source.get()), bytes);
  }
}

}  // namespace
