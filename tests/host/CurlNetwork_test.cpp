/*
 * Drives the libcurl network through the test browser host against a local reference server: each
 * test hands a request to the host, through the simple stream helper or a raw stream with an
 * observer, then pumps the host's queue until completion is seen. Results land in done_, which
 * looped tests reset per case, and the checks cover what the server saw, which outcomes count as
 * success, how body pieces are handed over, and that each request completes exactly once.
 */
#include "host/net/CurlNetwork.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fb/SimpleStreamHelper.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "tests/servers/ReferenceServer.h"

namespace {

using FB::testing::TestBrowserHost;

// One request's outcome as the completion callback saw it; count shows whether the callback ran
// zero, one or more times.
struct Completion {
  int count = 0;
  bool success = false;
  std::string body;
  FB::HeaderMap headers;
};

class CurlNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_->setStreamFactory(network_->streamFactory());
  }
  // Blocks the network queued for a stream closed early may still wait in
  // the host's queue, holding the stream and with it the host: once the
  // network has stopped, they run and let go.
  void TearDown() override {
    network_.reset();
    host_->runUntilIdle();
  }

  // Builds a request for a server path whose callback records into done_, copying the body bytes
  // for later checks.
  FB::BrowserStreamRequest request(const std::string& path, const std::string& method = "GET") {
    FB::BrowserStreamRequest r(FB::URI::fromString(server_.url(path)), method);
    r.setCallback([this](bool ok, const FB::HeaderMap& headers, const std::uint8_t* data, std::size_t size) {
      ++done_.count;
      done_.success = ok;
      done_.headers = headers;
      done_.body.assign(reinterpret_cast<const char*>(data), size);
    });
    return r;
  }

  // Pumps the host's queue until the callback has run; tests assert on the result.
  bool waitDone() {
    return host_->runUntil([this] { return done_.count > 0; });
  }

  // Declared first, so the server is up before the network and host and outlives both.
  qvtest::ReferenceServer server_{QV_SERVERS_DIR "/mailserver.py"};
  std::shared_ptr<hostnet::CurlNetwork> network_ = hostnet::CurlNetwork::create();
  std::shared_ptr<TestBrowserHost> host_ = TestBrowserHost::create();
  Completion done_;
};

// Counts matches, resuming one past each, so overlapping ones count: countOf("aaa", "aa") is 2.
std::size_t countOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(CurlNetworkTest, GetCompletesWithBodyOnTheMainThreadOnly) {
  auto r = request("/echo/request");
  FB::SimpleStreamHelper::asyncRequest(host_, r);
  // Still zero straight after the call: completion is delivered only when the host's queue runs.
  EXPECT_EQ(done_.count, 0);
  ASSERT_TRUE(waitDone());
  EXPECT_TRUE(done_.success);
  // rfind with position 0 matches only at the start, so this checks the echo begins with the
  // method line.
  EXPECT_EQ(done_.body.rfind("method GET\n", 0), 0u) << done_.body;
  host_->runUntilIdle();
  EXPECT_EQ(done_.count, 1);
}

TEST_F(CurlNetworkTest, FormPostGetsTheFormContentTypeAndOneLength) {
  auto r = request("/echo/request", "POST");
  // Empty header text: the network must supply the form content type itself.
  r.setPostData("a=1&b=2", "");
  FB::SimpleStreamHelper::asyncRequest(host_, r);
  ASSERT_TRUE(waitDone());
  EXPECT_TRUE(done_.success);
  EXPECT_NE(done_.body.find("header content-type: application/x-www-form-urlencoded\n"), std::string::npos)
      << done_.body;
  // One length header, even though the network may add its own; the echoed length 7 is the byte
  // count of a=1&b=2.
  EXPECT_EQ(countOf(done_.body, "header content-length:"), 1u);
  EXPECT_NE(done_.body.find("length 7\nbody a=1&b=2"), std::string::npos);
}

TEST_F(CurlNetworkTest, PostHeadersAreSplitOnLineFeedsAndLengthIsNeverSentTwice) {
  // No trailing line end, a CRLF end, and a wrong Content-Length of 999: each must reach the
  // server as one length of 5 and no expect header.
  const struct {
    const char* headers;
  } cases[] = {
      {"Content-Type: application/octet-stream\nContent-Length: 5"},
      {"Content-Type: application/octet-stream\r\n"},
      {"Content-Type: application/octet-stream\nContent-Length: 999\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.headers);
    done_ = {};
    auto r = request("/echo/request", "POST");
    r.setPostData("12345", c.headers);
    FB::SimpleStreamHelper::asyncRequest(host_, r);
    ASSERT_TRUE(waitDone());
    EXPECT_TRUE(done_.success);
    EXPECT_NE(done_.body.find("header content-type: application/octet-stream\n"), std::string::npos) << done_.body;
    EXPECT_EQ(countOf(done_.body, "header content-length:"), 1u) << done_.body;
    EXPECT_NE(done_.body.find("header content-length: 5\n"), std::string::npos) << done_.body;
    EXPECT_EQ(countOf(done_.body, "header expect:"), 0u);
    EXPECT_NE(done_.body.find("length 5\nbody 12345"), std::string::npos);
  }
}

TEST_F(CurlNetworkTest, OnlyA2xxStatusIsSuccessAndFailuresCarryNoBody) {
  // 204 carries no body yet succeeds; 404, 500 and a dropped connection all fail.
  const struct {
    const char* path;
    bool success;
  } cases[] = {{"/echo/status/200", true}, {"/echo/status/204", true}, {"/echo/status/404", false},
               {"/echo/status/500", false}, {"/echo/drop", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    done_ = {};
    FB::SimpleStreamHelper::asyncRequest(host_, request(c.path));
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done_.success, c.success);
    if (!c.success) {
      EXPECT_EQ(done_.body, "");
    }
  }
}

TEST_F(CurlNetworkTest, RefusedConnectionCompletesWithFailure) {
  // Port 1 on the loopback address, where the test expects no listener, so the connection is
  // refused before any answer.
  FB::BrowserStreamRequest r(FB::URI::fromString("http://127.0.0.1:1/none"), "GET");
  r.setCallback([this](bool ok, const FB::HeaderMap&, const std::uint8_t*, std::size_t) {
    ++done_.count;
    done_.success = ok;
  });
  FB::SimpleStreamHelper::asyncRequest(host_, r);
  ASSERT_TRUE(waitDone());
  EXPECT_FALSE(done_.success);
}

TEST_F(CurlNetworkTest, ClosingAnUnfinishedStreamCompletesOnceWithFailure) {
  auto helper = FB::SimpleStreamHelper::asyncRequest(host_, request("/echo/hang"));
  // Let the engine start the transfer; it stays unanswered.
  host_->runUntilIdle();
  // Closing before any answer: the completion must still arrive, through the queue and not from
  // inside closeStream.
  helper->closeStream();
  EXPECT_EQ(done_.count, 0);
  ASSERT_TRUE(waitDone());
  EXPECT_FALSE(done_.success);
  host_->runUntilIdle();
  EXPECT_EQ(done_.count, 1);
}

// A body past the small size is read from its buffer by the read callback;
// when a kept-alive connection closes without an answer, libcurl sends the
// request again on a new one, from the body's start.
TEST_F(CurlNetworkTest, LargePostBodyIsSentWholeAndAgainAfterADroppedConnection) {
  // 300 KiB plus 5 bytes in a position-dependent pattern, so misplaced bytes show in the
  // comparison.
  std::string body(300 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13 + i / 1000);
  for (const std::string path : {"/echo/request", "/echo/drop-once/large-post"}) {
    SCOPED_TRACE(path);
    done_ = {};
    FB::BrowserStreamRequest r = request(path, "POST");
    r.setPostData(body, "Content-Type: application/octet-stream");
    FB::SimpleStreamHelper::asyncRequest(host_, r);
    ASSERT_TRUE(waitDone());
    ASSERT_TRUE(done_.success);
    EXPECT_NE(done_.body.find("length " + std::to_string(body.size()) + "\n"), std::string::npos);
    const std::size_t at = done_.body.find("body ");
    ASSERT_NE(at, std::string::npos);
    // Skips the five characters of "body " and compares the whole rest, so a truncated or repeated
    // body fails.
    EXPECT_TRUE(done_.body.substr(at + 5) == body);
  }
}

TEST_F(CurlNetworkTest, LargeBodyArrivesWholeAndInOrder) {
  const std::size_t size = 20 * 1024 * 1024 + 7;
  FB::SimpleStreamHelper::asyncRequest(host_, request("/echo/bytes/" + std::to_string(size)));
  ASSERT_TRUE(waitDone());
  ASSERT_TRUE(done_.success);
  ASSERT_EQ(done_.body.size(), size);
  std::size_t wrong = 0;
  // Counts mismatches against the i % 251 pattern instead of asserting per byte, so a bad body
  // gives one failure line.
  for (std::size_t i = 0; i < size; ++i) wrong += static_cast<unsigned char>(done_.body[i]) != i % 251;
  EXPECT_EQ(wrong, 0u);
  const auto length = done_.headers.find("Content-Length");
  ASSERT_NE(length, done_.headers.end());
  EXPECT_EQ(length->second, std::to_string(size));
}

// While the main thread is busy, what the socket gives joins the one
// hand-over already queued instead of queueing a call per piece: three calls
// wait at most (the answer, the data, the end), and the body then reaches
// the plug-in whole, in one write.
TEST_F(CurlNetworkTest, PiecesThatArriveWhileTheMainThreadIsBusyReachItAsOneBlock) {
  const std::size_t size = 4 * 1024 * 1024 + 3;
  // A raw stream rather than the helper, so the observer sees each separate data write.
  auto stream = host_->createStream(request("/echo/bytes/" + std::to_string(size)));
  ASSERT_TRUE(stream);
  struct Watch : FB::DefaultBrowserStreamHandler {
    std::string body;
    int writes = 0;
    bool done = false;
    bool onStreamDataArrived(const std::uint8_t* data, std::size_t size, std::uint64_t) override {
      body.append(reinterpret_cast<const char*>(data), size);
      ++writes;
      return true;
    }
    bool onStreamCompleted(bool) override {
      done = true;
      return true;
    }
  };
  auto watch = std::make_shared<Watch>();
  stream->attachObserver(watch);
  // Three calls are queued before the queue runs at all, so the whole body arrives unread.
  ASSERT_TRUE(host_->waitForQueued(3));
  ASSERT_TRUE(host_->runUntil([&] { return watch->done; }));
  // One write means the pieces were merged into a single block before reaching the observer.
  EXPECT_EQ(watch->writes, 1);
  ASSERT_EQ(watch->body.size(), size);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < size; ++i) wrong += static_cast<unsigned char>(watch->body[i]) != i % 251;
  EXPECT_EQ(wrong, 0u);
}

TEST_F(CurlNetworkTest, AnnouncedLengthReachesTheStream) {
  FB::BrowserStreamRequest r(FB::URI::fromString(server_.url("/echo/bytes/1000")), "GET");
  std::uint64_t announced = 0;
  auto stream = host_->createStream(r);
  ASSERT_TRUE(stream);
  struct Watch : FB::DefaultBrowserStreamHandler {
    std::uint64_t* length;
    bool done = false;
    // Reads the stream's announced length at the first data write; 1000 matches the size asked of
    // the server.
    bool onStreamDataArrived(const std::uint8_t*, std::size_t, std::uint64_t) override {
      *length = getStream()->getLength();
      return true;
    }
    bool onStreamCompleted(bool) override {
      done = true;
      return true;
    }
  };
  auto watch = std::make_shared<Watch>();
  watch->length = &announced;
  stream->attachObserver(watch);
  ASSERT_TRUE(host_->runUntil([&] { return watch->done; }));
  EXPECT_EQ(announced, 1000u);
}

// Pages reach the web and nothing else: a URL of another scheme fails as a
// transport failure before anything is read, and so does a redirect to one.
TEST_F(CurlNetworkTest, OnlyHttpAndHttpsAreFetched) {
  const std::string port = std::to_string(server_.port());
  // file, ftp, gopher and dict URLs, the last three aimed at the reference server's own port, plus
  // an HTTP redirect to a file URL.
  const std::string urls[] = {"file:///etc/hostname", "ftp://127.0.0.1:" + port + "/f",
                              "gopher://127.0.0.1:" + port + "/", "dict://127.0.0.1:" + port + "/d",
                              server_.url("/echo/redirect?to=file:///etc/hostname")};
  for (const std::string& url : urls) {
    SCOPED_TRACE(url);
    done_ = {};
    FB::BrowserStreamRequest r(FB::URI::fromString(url), "GET");
    r.setCallback([this](bool ok, const FB::HeaderMap&, const std::uint8_t* data, std::size_t size) {
      ++done_.count;
      done_.success = ok;
      done_.body.assign(reinterpret_cast<const char*>(data), size);
    });
    FB::SimpleStreamHelper::asyncRequest(host_, r);
    ASSERT_TRUE(waitDone());
    EXPECT_FALSE(done_.success);
    EXPECT_EQ(done_.body, "");
  }
  // A redirect to another HTTP path is still followed, so the failures above come from the scheme.
  done_ = {};
  FB::SimpleStreamHelper::asyncRequest(host_, request("/echo/redirect?to=/echo/status/200"));
  ASSERT_TRUE(waitDone());
  EXPECT_TRUE(done_.success);
  EXPECT_EQ(done_.body, "status 200");
}

TEST_F(CurlNetworkTest, AnAnswerBeyondTheCallersCapFails) {
  // 64 KiB cap: an answer of exactly 65536 bytes passes, 65537 and 1 MiB fail with an empty body.
  constexpr std::size_t kCap = 64 * 1024;
  const struct {
    std::size_t size;
    bool success;
  } cases[] = {{kCap, true}, {kCap + 1, false}, {1 << 20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    done_ = {};
    FB::SimpleStreamHelper::asyncRequest(host_, request("/echo/bytes/" + std::to_string(c.size)), kCap);
    ASSERT_TRUE(waitDone());
    EXPECT_EQ(done_.success, c.success);
    EXPECT_EQ(done_.body.size(), c.success ? c.size : 0u);
    host_->runUntilIdle();
    EXPECT_EQ(done_.count, 1);
  }
}

}  // namespace
