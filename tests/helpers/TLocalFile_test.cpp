/*
 * Checks TLocalFile, which holds one path and opens it on demand. read and seek open it for
 * reading, write creates it when no handle is open, and openForAppend moves to the end and reports
 * the size. close and setPath drop the handle, so the next call reopens the file. Failed opens
 * leave it closed with an errno value in win::lastError. Paths are converted from UTF-16 to UTF-8,
 * and only regular files are accepted.
 */
#include "helpers/TLocalFile.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/LastError.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// Asks for count bytes and shrinks the string to what read returned. An empty result means end of
// file or failure.
std::string readSome(TLocalFile& file, std::uint32_t count) {
  std::string bytes(count, '\0');
  bytes.resize(file.read(bytes.data(), count));
  return bytes;
}

std::uint32_t writeText(TLocalFile& file, std::string_view text) {
  return file.write(text.data(), static_cast<std::uint32_t>(text.size()));
}

TEST(TLocalFile, WriteCreatesThenReadsBack) {
  ScratchFolder scratch;
  TLocalFile file(scratch.wide("out.bin"));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(writeText(file, "hello "), 6u);
  EXPECT_EQ(writeText(file, "world"), 5u);
  file.close();
  EXPECT_EQ(scratch.readFile("out.bin"), "hello world");

  // After close, read reopens the file and starts from offset 0.
  EXPECT_EQ(readSome(file, 5), "hello");
  EXPECT_EQ(readSome(file, 100), " world");
  EXPECT_EQ(readSome(file, 100), "");  // the end reads as 0
}

TEST(TLocalFile, CreateTruncatesAnExistingFile) {
  ScratchFolder scratch;
  scratch.writeFile("f", "long old content");
  TLocalFile file(scratch.wide("f"));
  ASSERT_TRUE(file.create());
  EXPECT_EQ(writeText(file, "new"), 3u);
  file.close();
  EXPECT_EQ(scratch.readFile("f"), "new");
}

TEST(TLocalFile, CreateReplacesAReadHandle) {
  ScratchFolder scratch;
  scratch.writeFile("f", "old");
  TLocalFile file(scratch.wide("f"));
  ASSERT_TRUE(file.openForRead());
  ASSERT_TRUE(file.create());
  EXPECT_EQ(writeText(file, "x"), 1u);
  file.close();
  EXPECT_EQ(scratch.readFile("f"), "x");
}

TEST(TLocalFile, SeekAndReadAtTheEnd) {
  ScratchFolder scratch;
  scratch.writeFile("f", "0123456789");
  TLocalFile file(scratch.wide("f"));
  ASSERT_TRUE(file.seek(7));  // opens for reading
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(readSome(file, 10), "789");
  ASSERT_TRUE(file.seek(10));
  EXPECT_EQ(readSome(file, 10), "");
  ASSERT_TRUE(file.seek(1000));  // past the end is allowed, and reads nothing
  EXPECT_EQ(readSome(file, 10), "");
  ASSERT_TRUE(file.seek(0));
  EXPECT_EQ(readSome(file, 3), "012");
}

// Offsets beyond the signed 64-bit range fail with EINVAL before any file call.
TEST(TLocalFile, SeekBeyondSigned64BitsFails) {
  ScratchFolder scratch;
  scratch.writeFile("f", "x");
  TLocalFile file(scratch.wide("f"));
  EXPECT_FALSE(file.seek(UINT64_MAX));
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_TRUE(file.seek(0xFFFFFFFFu));  // a low half of all ones is a success
}

TEST(TLocalFile, ReadFillsTheWholeCount) {
  ScratchFolder scratch;
  // The file is 3 MiB + 17 bytes with a pattern that does not repeat every block. Reading in 1 MiB
  // blocks ends with a short 17-byte read, and any misplaced block would change the result.
  std::string big(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  scratch.writeFile("big", big);
  TLocalFile file(scratch.wide("big"));
  std::string back;
  for (std::string block; !(block = readSome(file, 1024 * 1024)).empty();) back += block;
  EXPECT_EQ(back, big);
}

TEST(TLocalFile, OpenForAppendOnMissingFileCreatesIt) {
  ScratchFolder scratch;
  TLocalFile file(scratch.wide("new"));
  // The starting value of 99 shows that size is overwritten with 0 for a file that did not exist.
  std::uint64_t size = 99;
  ASSERT_TRUE(file.openForAppend(size));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(fs::exists(scratch.native("new")));
}

TEST(TLocalFile, OpenForAppendWritesAtTheEnd) {
  ScratchFolder scratch;
  scratch.writeFile("part", "first ");
  TLocalFile file(scratch.wide("part"));
  std::uint64_t size = 0;
  ASSERT_TRUE(file.openForAppend(size));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(writeText(file, "second"), 6u);
  ASSERT_TRUE(file.openForAppend(size));  // reopening closes the old handle first
  EXPECT_EQ(size, 12u);
  file.close();
  EXPECT_EQ(scratch.readFile("part"), "first second");
}

TEST(TLocalFile, SizesBeyondFourGigabytes) {
  ScratchFolder scratch;
  // 5 GiB + 3 makes sure sizes and offsets above 32 bits survive.
  const std::uint64_t size = (5ULL << 30) + 3;  // sparse: no real disk use
  {
    scratch.writeFile("sparse", "");
    fs::resize_file(scratch.native("sparse"), size);
  }
  TLocalFile file(scratch.wide("sparse"));
  std::uint64_t reported = 0;
  ASSERT_TRUE(file.openForAppend(reported));
  EXPECT_EQ(reported, size);
  EXPECT_EQ(writeText(file, "tail"), 4u);
  file.close();
  // After close, seek reopens for reading at the given offset.
  ASSERT_TRUE(file.seek(size));
  EXPECT_EQ(readSome(file, 10), "tail");
}

TEST(TLocalFile, FailedOpenStaysClosedAndRetries) {
  ScratchFolder scratch;
  TLocalFile file(scratch.wide("later"));
  EXPECT_FALSE(file.openForRead());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ENOENT));
  EXPECT_FALSE(file.isOpen());
  char byte = 0;
  EXPECT_EQ(file.read(&byte, 1), 0u);
  // seek also fails while the file is missing.
  EXPECT_FALSE(file.seek(0));

  scratch.writeFile("later", "now");
  // A failed open is not remembered, so the next read tries the path again.
  EXPECT_EQ(readSome(file, 3), "now");
}

TEST(TLocalFile, RefusesWhatIsNotARegularFile) {
  ScratchFolder scratch;
  fs::create_directory(scratch.native("folder"));
  ASSERT_EQ(::mkfifo(scratch.native("pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::uint32_t error;
  } cases[] = {{"folder", EISDIR}, {"pipe", EINVAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLocalFile file(scratch.wide(c.name));
    EXPECT_FALSE(file.openForRead());  // a pipe must not hang the caller
    EXPECT_EQ(win::lastError(), c.error);
    EXPECT_FALSE(file.isOpen());
  }
}

TEST(TLocalFile, WriteFailsInAMissingFolder) {
  ScratchFolder scratch;
  TLocalFile file(scratch.wide("missing/f"));
  EXPECT_EQ(writeText(file, "x"), 0u);
  EXPECT_FALSE(file.isOpen());
  std::uint64_t size = 7;
  EXPECT_FALSE(file.openForAppend(size));
  // A failed openForAppend leaves size as it was.
  EXPECT_EQ(size, 7u);
}

TEST(TLocalFile, SetPathClosesTheOldFile) {
  ScratchFolder scratch;
  scratch.writeFile("a", "AAA");
  scratch.writeFile("b", "BBB");
  TLocalFile file(scratch.wide("a"));
  EXPECT_EQ(readSome(file, 1), "A");
  // The next read opens "b" from its start instead of continuing in "a".
  file.setPath(scratch.wide("b"));
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.path(), scratch.wide("b"));
  EXPECT_EQ(readSome(file, 3), "BBB");
}

TEST(TLocalFile, NonAsciiNamesBecomeUtf8OnDisk) {
  ScratchFolder scratch;
  const std::u16string name = u"\u6587\u4ef6 \U0001F600.txt";
  TLocalFile file(scratch.wide() + u"/" + name);
  EXPECT_EQ(writeText(file, "x"), 1u);
  file.close();
  // The characters, including a surrogate pair, are stored as their UTF-8 bytes.
  EXPECT_EQ(scratch.readFile("\xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x98\x80.txt"), "x");
}

TEST(TLocalFile, UndecodablePathFailsCleanly) {
  // A lone low surrogate cannot be converted, so both openForRead and create fail and set EINVAL.
  TLocalFile file(u"/tmp/half\xDC00pair");
  EXPECT_FALSE(file.openForRead());
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(EINVAL));
  EXPECT_FALSE(file.create());
}

}  // namespace
