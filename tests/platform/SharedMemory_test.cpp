/*
 * Tests mapSharedMemory, which maps a named shared memory object of at least the requested size
 * and returns null with lastError set when it cannot.
 */
#include "platform/win/SharedMemory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/win/LastError.h"
#include "tests/support/ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

class SharedMemoryTest : public ::testing::Test {
 protected:
  void TearDown() override { ::shm_unlink(name.c_str()); }
  // The process id keeps concurrent runs apart, and TearDown unlinks the name even when the test
  // fails.
  const std::string name = "/qvtest.shm." + std::to_string(::getpid());
};

TEST_F(SharedMemoryTest, TwoMappingsOfOneNameShareTheBytesAndASmallObjectGrows) {
  auto* first = static_cast<unsigned char*>(win::mapSharedMemory(name, 16));
  ASSERT_NE(first, nullptr);
  std::memset(first, 7, 16);
  auto* second = static_cast<unsigned char*>(win::mapSharedMemory(name, 4096));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[15], 7);
  EXPECT_EQ(second[4095], 0);  // grown with zeros
  second[0] = 9;
  EXPECT_EQ(first[0], 9);
  ::munmap(first, 16);
  ::munmap(second, 4096);
}

// A link planted under the name would hand the caller's record to whoever
// owns its target.
TEST_F(SharedMemoryTest, ALinkUnderTheNameIsRefused) {
  // Named objects appear under /dev/shm without their leading slash, so a link planted there is
  // what opening the name would meet.
  const fs::path place = fs::path("/dev/shm") / name.substr(1);
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  ScratchFolder scratch;
  scratch.writeFile("target", "theirs");
  fs::create_symlink(scratch.native("target"), place);
  EXPECT_EQ(win::mapSharedMemory(name, 4096), nullptr);
  // The link is not followed: the call fails with ELOOP and the target file keeps its content.
  EXPECT_EQ(win::lastError(), static_cast<std::uint32_t>(ELOOP));
  EXPECT_EQ(scratch.readFile("target"), "theirs");
  fs::remove(place);
}

}  // namespace
