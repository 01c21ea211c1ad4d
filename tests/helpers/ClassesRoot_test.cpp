/*
 * Tests readClassesRootString and registeredContentType against a registry that CleanRegistry
 * empties for each test and checks for unclosed keys. setRaw writes values of any type and byte
 * length. That lets tests store strings without a terminator, with an embedded NUL, or as binary.
 * Reads are expected to ignore letter case, stop at the first NUL, and leave out unchanged on any
 * failure.
 */
#include "helpers/ClassesRoot.h"

#include <gtest/gtest.h>

#include "platform/win/Registry.h"
#include "CleanRegistry.h"

namespace {

class ClassesRoot : public ::testing::Test {
 protected:
  CleanRegistry registry;

  // size is in bytes, so callers pass size() * 2 for UTF-16 text. The key is closed afterwards so
  // CleanRegistry's open-handle count ends at zero.
  static void setRaw(std::u16string_view path, std::u16string_view name, win::DWORD type,
                     const void* bytes, std::size_t size) {
    win::HKEY key{};
    ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CLASSES_ROOT, path, win::KEY_ALL_ACCESS, &key),
              win::ERROR_SUCCESS);
    EXPECT_EQ(win::RegSetValueExW(key, name, type, static_cast<const win::BYTE*>(bytes),
                                  static_cast<win::DWORD>(size)),
              win::ERROR_SUCCESS);
    win::RegCloseKey(key);
  }
};

TEST_F(ClassesRoot, ReadsStringValues) {
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u"MIME\\Database\\Content Type\\text/plain",
                           u"Extension", u".txt");
  std::u16string out;
  // Key path and value name differ in case from what was stored, and the read still succeeds.
  EXPECT_TRUE(readClassesRootString(u"mime\\database\\content type\\TEXT/PLAIN", u"extension", out));
  EXPECT_EQ(out, u".txt");
}

TEST_F(ClassesRoot, DefaultValueAndTextWithoutTerminator) {
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".eml", u"", u"message");
  const std::u16string bare = u"abc";
  setRaw(u".raw", u"v", win::REG_SZ, bare.data(), bare.size() * 2);
  const std::u16string inner = std::u16string(u"ab") + u'\0' + u"cd";
  setRaw(u".nul", u"v", win::REG_SZ, inner.data(), inner.size() * 2);
  std::u16string out;
  EXPECT_TRUE(readClassesRootString(u".eml", u"", out));
  EXPECT_EQ(out, u"message");
  EXPECT_TRUE(readClassesRootString(u".raw", u"v", out));
  EXPECT_EQ(out, u"abc");
  EXPECT_TRUE(readClassesRootString(u".nul", u"v", out));
  EXPECT_EQ(out, u"ab");
}

// A missing key, a missing value, a DWORD, a REG_EXPAND_SZ value and a key that exists only under
// HKEY_CURRENT_USER must each return false and keep out as it was.
TEST_F(ClassesRoot, FailuresLeaveOutUnchanged) {
  win::Registry::setDword(win::HKEY_CLASSES_ROOT, u".num", u"v", 7);
  const std::u16string text = u"x";
  setRaw(u".exp", u"v", win::REG_EXPAND_SZ, text.data(), text.size() * 2);
  win::Registry::setString(win::HKEY_CURRENT_USER, u".user", u"v", u"elsewhere");
  const struct {
    const char16_t* key;
    const char16_t* name;
  } cases[] = {{u".missing", u"v"}, {u".num", u"absent"}, {u".num", u"v"}, {u".exp", u"v"}, {u".user", u"v"}};
  for (const auto& c : cases) {
    std::u16string out = u"unchanged";
    EXPECT_FALSE(readClassesRootString(c.key, c.name, out));
    EXPECT_EQ(out, u"unchanged");
  }
}

// Unlike readClassesRootString, this lookup accepts REG_EXPAND_SZ and REG_BINARY data. It reads
// whole UTF-16 units and drops a trailing odd byte; a missing key gives nullopt.
TEST_F(ClassesRoot, RegisteredContentTypeTakesAnyValueType) {
  win::Registry::setString(win::HKEY_CLASSES_ROOT, u".a", u"Content Type", u"text/a");
  const std::u16string text = u"text/b";
  setRaw(u".b", u"Content Type", win::REG_EXPAND_SZ, text.data(), text.size() * 2);
  const unsigned char odd[] = {'c', 0, '/', 0, 'd', 0, 'x'};  // the odd byte is no unit
  setRaw(u".c", u"Content Type", win::REG_BINARY, odd, sizeof odd);
  EXPECT_EQ(registeredContentType(u".a"), u"text/a");
  EXPECT_EQ(registeredContentType(u".b"), u"text/b");
  EXPECT_EQ(registeredContentType(u".c"), u"c/d");
  EXPECT_EQ(registeredContentType(u".missing"), std::nullopt);
}

}  // namespace
