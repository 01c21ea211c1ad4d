#include "platform/win/AllowedSites.h"

#include <gtest/gtest.h>

#include "platform/base/utf.h"
#include "platform/win/Registry.h"

namespace {

using win::Registry;

TEST(PageHost, OnlyWebAddressesHaveOne) {
  const struct {
    const char16_t* url;
    const char16_t* host;
  } cases[] = {
      {u"https://Mail.Example.COM/inbox?x=1", u"mail.example.com"},
      {u"HTTP://example.com", u"example.com"},
      {u"http://user:secret@example.com:8080/", u"example.com"},
      {u"https://example.com#frag", u"example.com"},
      {u"https://example.com\\evil.org/", u"example.com"},  // browsers read "\" as "/"
      {u"http://[::1]:80/", u"[::1]"},
      {u"ftp://example.com/", u""},
      {u"file:///home/u/page.html", u""},
      {u"javascript:alert(1)", u""},
      {u"example.com", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::wideToUtf8(c.url));
    EXPECT_EQ(win::pageHost(c.url), c.host);
  }
}

TEST(AllowedSites, ASiteCoversItselfAndTheHostsBelowIt) {
  Registry::clear();
  const std::u16string sites =
      std::u16string(win::kBrowserExtKey) + u"\\" + win::allowedSitesKey(u"{control}") + u"\\";
  for (const char16_t* site : {u"Example.com", u"*.wild.org"}) {
    ASSERT_TRUE(Registry::setString(win::HKEY_LOCAL_MACHINE, sites + site, u"", u""));
  }
  ASSERT_TRUE(Registry::setString(win::HKEY_CURRENT_USER, sites + u"mine.net", u"", u""));
  const struct {
    const char16_t* url;
    bool allowed;
  } cases[] = {
      {u"https://example.com/", true},
      {u"https://a.b.example.com/", true},
      {u"https://wild.org/", true},
      {u"https://x.wild.org/", true},
      {u"https://mine.net/", true},
      {u"https://notexample.com/", false},
      {u"https://example.com.evil.org/", false},
      {u"file:///example.com/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::wideToUtf8(c.url));
    EXPECT_EQ(win::isPageOnAllowedSites(c.url, u"{control}"), c.allowed);
    EXPECT_FALSE(win::isPageOnAllowedSites(c.url, u"{another control}"));
  }
  ASSERT_TRUE(Registry::setString(win::HKEY_CURRENT_USER, sites + u"*", u"", u""));
  EXPECT_TRUE(win::isPageOnAllowedSites(u"https://anywhere.example/", u"{control}"));
  EXPECT_FALSE(win::isPageOnAllowedSites(u"file:///anywhere", u"{control}")) << "still only web pages";
  EXPECT_EQ(Registry::openHandleCount(), 0u);
  Registry::clear();
}

}  // namespace
