/*
 * Tests the asynchronous request helper and the test browser host's main-thread queue. A request
 * starts through SimpleStreamHelper::asyncRequest on a TestBrowserHost, and the host's responder
 * scripts its blocks and failures. Nothing completes until the host loop runs through runUntilIdle
 * or runUntil. The callback then records into a Completion, which must outlive that run. The host
 * tests check three things: calls queued for released objects are dropped, a shut-down host
 * refuses new calls, and a call from a worker thread runs on the main thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/fb/SimpleStreamHelper.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::testing::ScriptedResponse;
using FB::testing::TestBrowserHost;

// `count` exposes a second completion, and `body` stays empty when the request fails.
struct Completion {
  int count = 0;
  bool success = false;
  std::string body;
};

// The callback holds `done` by reference, so `done` must outlive the request's completion.
FB::BrowserStreamRequest requestFor(const std::string& url, Completion& done) {
  FB::BrowserStreamRequest req(FB::URI::fromString(url), "POST");
  req.setPostData("a=1", "");
  req.setCallback([&done](bool ok, const FB::HeaderMap&, const std::uint8_t* data, std::size_t size) {
    ++done.count;
    done.success = ok;
    done.body.assign(reinterpret_cast<const char*>(data), size);
  });
  return req;
}

TEST(SimpleStreamHelper, DeliversBodyOnceAndNeverInsideTheStartingCall) {
  auto host = TestBrowserHost::create();
  host->setResponder([](const FB::testing::RecordedRequest& r) {
    ScriptedResponse resp;
    // The two blocks arrive joined, and the second echoes the post data: "S_" + "OK a=1".
    resp.blocks = {"S_", "OK " + r.postData};
    return resp;
  });
  Completion done;
  auto helper = FB::SimpleStreamHelper::asyncRequest(host, requestFor("http://h/q", done));
  ASSERT_TRUE(helper);
  helper.reset();  // the request keeps itself alive
  // Zero here shows the callback never runs inside asyncRequest itself.
  EXPECT_EQ(done.count, 0);
  host->runUntilIdle();
  EXPECT_EQ(done.count, 1);
  EXPECT_TRUE(done.success);
  EXPECT_EQ(done.body, "S_OK a=1");
  ASSERT_EQ(host->requests().size(), 1u);
  EXPECT_EQ(host->requests()[0].method, "POST");
  EXPECT_EQ(host->requests()[0].url, "http://h/q");
}

TEST(SimpleStreamHelper, FailuresCompleteWithoutBody) {
  // Both scripted responses end in failure, and neither one's block reaches the body.
  for (const ScriptedResponse& resp : {ScriptedResponse{500, false, {}, {"oops"}, 0, false},
                                       ScriptedResponse{200, true, {}, {"half"}, 0, false}}) {
    auto host = TestBrowserHost::create();
    host->setResponder([resp](const FB::testing::RecordedRequest&) { return resp; });
    Completion done;
    FB::SimpleStreamHelper::asyncRequest(host, requestFor("http://h/q", done));
    host->runUntilIdle();
    EXPECT_EQ(done.count, 1);
    EXPECT_FALSE(done.success);
    EXPECT_EQ(done.body, "");
  }
}

TEST(SimpleStreamHelper, ClosingAnUnfinishedStreamCompletesOnceWithFalse) {
  auto host = TestBrowserHost::create();
  host->setResponder([](const FB::testing::RecordedRequest&) {
    ScriptedResponse resp;
    resp.blocks = {"part"};
    // `hang` leaves the stream open after "part", so only closing it can end the request.
    resp.hang = true;
    return resp;
  });
  Completion done;
  auto helper = FB::SimpleStreamHelper::asyncRequest(host, requestFor("http://h/q", done));
  host->runUntilIdle();
  EXPECT_EQ(done.count, 0);
  helper->closeStream();
  // The second close adds no second completion, and the one completion waits for the next run of
  // the loop.
  helper->closeStream();
  EXPECT_EQ(done.count, 0);
  host->runUntilIdle();
  EXPECT_EQ(done.count, 1);
  EXPECT_FALSE(done.success);
}

TEST(SimpleStreamHelper, ABodyBeyondTheCapFailsTheRequestAndClosesTheStream) {
  const struct {
    std::vector<std::string> blocks;
    bool success;
  } cases[] = {{{"1234", "5678"}, true}, {{"1234", "56789"}, false}, {{"123456789", "0"}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks[0] + "+" + c.blocks[1]);
    auto host = TestBrowserHost::create();
    host->setResponder([&c](const FB::testing::RecordedRequest&) {
      ScriptedResponse resp;
      resp.blocks = c.blocks;
      return resp;
    });
    Completion done;
    auto helper = FB::SimpleStreamHelper::asyncRequest(host, requestFor("http://h/q", done), 8);
    // Watching the stream weakly shows whether it is released once the request completes.
    const std::weak_ptr<FB::BrowserStream> stream = helper->getStream();
    helper.reset();
    host->runUntilIdle();
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.success, c.success);
    EXPECT_EQ(done.body, c.success ? "12345678" : "");
    EXPECT_TRUE(stream.expired());  // nothing of the request is left behind
  }
}

TEST(SimpleStreamHelper, RefusedRequestThrows) {
  auto host = TestBrowserHost::create();
  host->refuseStreams(true);
  Completion done;
  // A host that refuses streams makes asyncRequest throw rather than return a helper.
  EXPECT_THROW(FB::SimpleStreamHelper::asyncRequest(host, requestFor("http://h/q", done)), std::runtime_error);
}

TEST(BrowserHost, QueuedCallForAGoneObjectIsDropped) {
  auto host = TestBrowserHost::create();
  int ran = 0;
  auto alive = std::make_shared<int>(1);
  auto gone = std::make_shared<int>(2);
  host->scheduleOnMainThread(alive, [&](int&) { ++ran; });
  host->scheduleOnMainThread(gone, [&](int&) { ran += 10; });
  // "gone" is released before the run, so only the call tied to "alive" runs: ran ends at 1, not
  // 11.
  gone.reset();
  host->runUntilIdle();
  EXPECT_EQ(ran, 1);
  host->shutdown();
  // After shutdown, scheduling returns false.
  EXPECT_FALSE(host->scheduleOnMainThread([&] { ++ran; }));
}

TEST(BrowserHost, RunUntilWaitsForCallsFromOtherThreads) {
  auto host = TestBrowserHost::create();
  bool done = false;
  // The worker only queues the call; runUntil runs the loop until `done`, which records whether
  // the call ran on the main thread.
  std::thread worker([&] { host->scheduleOnMainThread([&] { done = host->isMainThread(); }); });
  EXPECT_TRUE(host->runUntil([&] { return done; }));
  worker.join();
}

}  // namespace
