#include "mail/mime/ExtendedParameter.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtendedParameter, ReadsEachForm) {
  const struct {
    const char* value;
    const char* bytes;
    const char* charset;
  } cases[] = {
      {"attachment; filename*=UTF-8''%e4%B8%AD.txt", "\xe4\xb8\xad.txt", "UTF-8"},
      {"attachment; FILENAME*=iso-8859-1'en'caf%E9", "caf\xe9", "iso-8859-1"},
      {"a; filename*0*=utf-8''%41; filename*1*=%42;\r\n filename*2=\"C D\"", "ABC D", "utf-8"},
      {"a; filename*1=\"two\"; filename*0=one-", "one-two", ""},
      {"a; filename*0=a; filename*2=c", "a", ""},
      {"a; filename*=''100%; x=1", "100%", ""},
      {"a; filename*=no-quotes%20here", "no-quotes here", ""},
      {"a; filename*0=piece; filename*=whole", "whole", ""},
      {"a; filename*0=\"q\\\"uote\"", "q\"uote", ""},
      // A piece numbered -1 is no piece: the single form names the part.
      {"a; filename*-1=evil.exe; filename*=good.txt", "good.txt", ""},
      {"a; filename*0=good; filename*-1=evil; filename*1=.txt", "good.txt", ""},
      // Nor is a signed piece the single form.
      {"attachment; filename*-1=evil; filename*0=good", "good", ""},
      {"a; filename*+0=evil; filename*-1*=UTF-8''evil; filename*0=good", "good", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto found = findExtendedParameter(c.value, "filename");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bytes, c.bytes);
    EXPECT_EQ(found->charset, c.charset);
  }
}

TEST(ExtendedParameter, IgnoresOtherNamesAndPlainForms) {
  for (const char* value : {"attachment; filename=\"a.txt\"", "attachment", "a; filenames*=x", "a; file*=x",
                            "a; filename*1*=x", "a; filename*x=y", "a; filename*12345=y", "filename*=x",
                            "a; filename*-1=y", "a; filename*-1*=utf-8''y", "a; filename*+1=y", "a; filename* 1=y",
                            "a; filename*-0=x"}) {
    SCOPED_TRACE(value);
    EXPECT_FALSE(findExtendedParameter(value, "filename"));
  }
}

}  // namespace
