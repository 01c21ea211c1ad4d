/*
 * Checks the root object's "mycrc" method: every call returns a new checksum object whose kind is
 * chosen by the argument, fed with update, closed with finish and read with result as text.
 */
#include <gtest/gtest.h>

#include "platform/fb/testing/TestBrowserHost.h"
#include "plugin/PluginFactory.h"
#include "plugin/QVPlugin.h"

namespace {

// "mycrc" hands the page a new checksum object on every call.
TEST(RootMycrc, MakesANewChecksumObjectEachCall) {
  auto host = FB::testing::TestBrowserHost::create();
  FB::PluginInstance instance(*getFactoryInstance(), "NPAPI", host, nullptr);
  const FB::JSAPIPtr root = instance.getRootJSAPI();
  const auto first = root->invoke("mycrc", {0}).convert_cast<FB::JSAPIPtr>();
  const auto second = root->invoke("mycrc", {1}).convert_cast<FB::JSAPIPtr>();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  // Kind 0 gives a fixed result before any data; kind 1 after three bytes gives 32 hex characters;
  // kind 7 gives 48 characters.
  EXPECT_EQ(first->invoke("result", {}), FB::variant("4294967295"));
  second->invoke("update", {FB::variant(FB::VariantList{97, 98, 99})});
  second->invoke("finish", {});
  EXPECT_EQ(second->invoke("result", {}), FB::variant("900150983cd24fb0d6963f7d28e17f72"));
  const auto combined = root->invoke("mycrc", {7}).convert_cast<FB::JSAPIPtr>();
  EXPECT_EQ(combined->invoke("result", {}).convert_cast<std::string>().size(), 48u);
}

}  // namespace
