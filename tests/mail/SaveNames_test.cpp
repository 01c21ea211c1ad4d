#include "mail/SaveNames.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fb/JSAPI.h"

namespace {

TEST(ReduceSaveName, KeepsOnePlainLevel) {
  const struct {
    std::string name;
    std::u16string reduced;
  } cases[] = {
      {"report.pdf", u"report.pdf"},
      {"../../etc/passwd", u"passwd"},
      {"C:\\Windows\\evil.dll", u"evil.dll"},
      {"a/..", u""},
      {"dir/.", u""},
      {"dir/", u""},
      {"bad\nname.txt", u""},
      {std::string(300, 'a') + ".txt", std::u16string(251, u'a') + u".txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reduceSaveName(c.name), c.reduced);
  }
}

// A long name of stray continuation bytes and a final "." must neither
// shorten to "." nor pass as UTF-8 because its bad bytes were cut away.
TEST(ReduceSaveName, BytesThatAreNotUtf8FailEvenWhereTheCutDropsThem) {
  for (const std::string& name : {std::string(300, '\x94') + ".", "." + std::string(300, '\xA9') + ".",
                                   std::string(250, 'a') + std::string(20, '\x9F') + ".txt"}) {
    EXPECT_THROW(reduceSaveName(name), FB::script_error);
  }
}

}  // namespace
