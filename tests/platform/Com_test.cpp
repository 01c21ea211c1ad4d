/*
 * Tests the COM helpers: BSTRs that keep their length across embedded zeros and end in a
 * terminator, VariantClear freeing the held string and leaving the variant empty, GUID text in
 * braces, and ComModule allowing unload only when its lock count is back to zero.
 */
#include <gtest/gtest.h>

#include "platform/com/Com.h"

namespace win {
namespace {

TEST(Com, StringsKeepTheirLengthAndVariantsFreeThem) {
  const BSTR text = SysAllocString(std::u16string_view(u"a\0b", 3));
  ASSERT_TRUE(text);
  EXPECT_EQ(SysStringLen(text), 3u);
  EXPECT_EQ(text[3], u'\0');
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = text;
  EXPECT_EQ(VariantClear(&value), S_OK);  // frees the string (ASan would see a leak otherwise)
  EXPECT_EQ(value.vt, VT_EMPTY);
}

TEST(Com, GuidTextAsRegistryScriptsWriteIt) {
  EXPECT_EQ(guidText(IID_IDispatch), u"{00020400-0000-0000-C000-000000000046}");
  ComModule module;
  module.lock();
  EXPECT_EQ(module.canUnloadNow(), S_FALSE);
  module.unlock();
  EXPECT_EQ(module.canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace win
