// Page objects the plug-in holds, through the NPAPI binding with the page
// host as the browser: each reference is given back on the main thread, and
// every one still held when the instance goes is given back then.

#include "platform/fb/npapi/NpapiPageObject.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fb/JSAPI.h"
#include "platform/fb/npapi/NpapiBrowser.h"
#include "platform/fb/npapi/NpapiBrowserHost.h"
#include "platform/fb/npapi/NpapiVariant.h"
#include "tests/host/PageFixture.h"

namespace {

using qvhost::Browser;

class NpapiPageObjectTest : public qvhost::testing::PageFixture {
 protected:
  NpapiPageObjectTest() {
    FB::Npapi::setBrowserFuncs(Browser::functionTable());
    host_ = FB::Npapi::NpapiBrowserHost::create(browser_.npp());
  }
  ~NpapiPageObjectTest() override {
    host_->shutdown();
    FB::Npapi::clearBrowserFuncs();
  }

  // A page function as the plug-in receives it (an option's callback).
  FB::JSObjectPtr pageFunction() {
    npapi::Variant v = evaluate("function (x) { return x + 1; }");
    FB::variant value = FB::Npapi::toVariant(host_, v);
    FB::Npapi::releaseVariant(v);
    return value.convert_cast<FB::JSObjectPtr>();
  }

  // Drops the last reference on a thread of its own, as a worker that held
  // an item (and the item its callback) does when it ends.
  static void dropOnWorker(FB::JSObjectPtr object) {
    std::thread([held = std::move(object)]() mutable { held.reset(); }).join();
  }

  std::shared_ptr<FB::Npapi::NpapiBrowserHost> host_;
};

TEST_F(NpapiPageObjectTest, DroppedOnTheMainThreadIsGivenBackAtOnce) {
  FB::JSObjectPtr fn = pageFunction();
  ASSERT_EQ(engine_.keptCount(), 1u);
  EXPECT_EQ(fn->invoke("", {41}).convert_cast<int>(), 42);
  fn.reset();
  EXPECT_EQ(engine_.keptCount(), 0u);
}

TEST_F(NpapiPageObjectTest, DroppedOnAWorkerJustBeforeTheInstanceGoesIsGivenBackWhenItGoes) {
  dropOnWorker(pageFunction());
  // Not from the worker: the browser's objects belong to its main thread.
  EXPECT_EQ(engine_.keptCount(), 1u);
  host_->shutdown();
  EXPECT_EQ(engine_.keptCount(), 0u);
}

TEST_F(NpapiPageObjectTest, HeldPastTheInstanceIsGivenBackWhenItGoesAndIsThenInert) {
  FB::JSObjectPtr fn = pageFunction();
  host_->shutdown();
  EXPECT_EQ(engine_.keptCount(), 0u);
  EXPECT_THROW(fn->invoke("", {1}), FB::script_error);
  // The worker's late drop touches nothing of the browser's.
  dropOnWorker(std::move(fn));
  EXPECT_EQ(engine_.keptCount(), 0u);
}

}  // namespace
