// The browser side of a stream: bytes the plug-in does not take (a ready
// size of 0, a write that takes nothing or a part) are offered again, the
// same bytes at the same offset, and the stream ends only once every byte
// was taken.  Driven against a bare plug-in that plans its refusals, over
// a local file and over HTTP.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/browser/Browser.h"
#include "host/browser/MainLoop.h"
#include "tests/host/plugin/StingyPlugin.h"
#include "tests/servers/ReferenceServer.h"

namespace qvhost {
namespace {

// Byte i is i % 251, as the reference server's /echo/bytes/N answers.
std::string patternBytes(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class BrowserStreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(browser_.load(QV_STINGY_PLUGIN), std::nullopt);
    ASSERT_EQ(browser_.createInstance(), std::nullopt);
    plugin_ = dlopen(QV_STINGY_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin_, nullptr);
    setPlan_ = reinterpret_cast<stingy::SetPlanFn>(dlsym(plugin_, stingy::kSetPlan));
    record_ = reinterpret_cast<stingy::RecordFn>(dlsym(plugin_, stingy::kRecord));
    ASSERT_TRUE(setPlan_ && record_);
  }

  void TearDown() override {
    if (plugin_) dlclose(plugin_);
  }

  // Fetches url with the plug-in following plan; gives what it recorded.
  const stingy::Record& fetch(const std::string& url, const stingy::Plan& plan) {
    setPlan_(&plan);
    int token = 0;
    EXPECT_EQ(browser_.requestUrl(url.c_str(), "GET", {}, &token), npapi::kNoError);
    // A limit against a hang only: the loop ends as soon as the stream has.
    EXPECT_EQ(loop_.run(MainLoop::Clock::now() + std::chrono::minutes(2)), MainLoop::End::Idle);
    return *record_();
  }

  MainLoop loop_;
  Browser browser_{loop_, makeBrowserNetwork(loop_)};
  void* plugin_ = nullptr;
  stingy::SetPlanFn setPlan_ = nullptr;
  stingy::RecordFn record_ = nullptr;
};

struct PlanRow {
  const char* name;
  stingy::Plan plan;
};

const PlanRow kPlans[] = {
    {"takes everything", {}},
    {"not ready at first", {.notReadyFirst = 5}},
    {"not ready now and then", {.notReadyEvery = 3}},
    {"takes nothing now and then", {.takeNoneEvery = 2}},
    {"takes a part at a time", {.takeAtMost = 7000}},
    {"all of these", {.notReadyFirst = 2, .notReadyEvery = 4, .takeNoneEvery = 3, .takeAtMost = 30000}},
};

void expectWhole(const stingy::Record& record, const std::string& expected, const stingy::Plan& plan) {
  EXPECT_EQ(record.bytes.size(), expected.size());
  EXPECT_TRUE(record.bytes == expected) << "the bytes differ";
  EXPECT_TRUE(record.offsetsInOrder);
  EXPECT_FALSE(record.writeAfterEnd);
  EXPECT_EQ(record.destroyReason, npapi::kReasonDone);
  EXPECT_EQ(record.notifyReason, npapi::kReasonDone);
  // The plan's refusals happened: the test tried what it says.
  EXPECT_EQ(record.takenNone > 0, plan.takeNoneEvery > 0);
  EXPECT_EQ(record.notReady > 0, plan.notReadyFirst > 0 || plan.notReadyEvery > 0);
}

TEST_F(BrowserStreamsTest, LocalFileReachesAStingyPluginWhole) {
  const std::string expected = patternBytes(300000);  // several of the local network's blocks
  const auto path = std::filesystem::temp_directory_path() / ("qvstingy-" + std::to_string(getpid()) + ".bin");
  std::ofstream(path, std::ios::binary) << expected;
  for (const PlanRow& row : kPlans) {
    SCOPED_TRACE(row.name);
    expectWhole(fetch("file://" + path.string(), row.plan), expected, row.plan);
  }
  std::filesystem::remove(path);
}

// Larger than the network's cap on blocks waiting for the page's thread,
// so a transfer held back by the plug-in pauses on the wire too.
TEST_F(BrowserStreamsTest, HttpReachesAStingyPluginWhole) {
  qvtest::ReferenceServer server(QV_SERVERS_DIR "/mailserver.py");
  const std::size_t size = 12 * 1024 * 1024;
  const std::string expected = patternBytes(size);
  for (const PlanRow& row : kPlans) {
    SCOPED_TRACE(row.name);
    expectWhole(fetch(server.url("/echo/bytes/" + std::to_string(size)), row.plan), expected, row.plan);
  }
}

}  // namespace
}  // namespace qvhost
