/*
 * Tests the in-memory registry through its Win32-style calls (RegOpenKeyExW, RegQueryValueExW,
 * RegDeleteTreeW and the rest) and through the Registry helpers that set, get, dump and load
 * values. The fixture clears the store before and after every test and fails any test that leaves
 * a handle open, so each RegOpenKeyExW or RegCreateKeyExW needs a matching RegCloseKey. dump gives
 * one line per root, key and value, with each root followed by the keys beneath it and each key
 * followed by its own value lines. load reads that same text back, so dump and load together can
 * seed a store from a file.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace win;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { Registry::clear(); }
  void TearDown() override {
    // An ASSERT that fails between an open and its RegCloseKey returns early, so that test also
    // fails here for the handle it left open.
    EXPECT_EQ(Registry::openHandleCount(), 0u) << "a key was left open";
    Registry::clear();
  }
};

TEST_F(RegistryTest, EmptyAtStart) {
  // A cleared store still holds the three roots, always in this order and with nothing beneath
  // them.
  EXPECT_EQ(Registry::dump(),
            (std::vector<std::string>{"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"}));
  HKEY key{};
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".txt", 0, KEY_QUERY_VALUE, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesComparedWithoutLetterCase) {
  // The key is created as ".Txt" and the value as "Content Type"; each lookup below spells both
  // with other letter cases and must still find them.
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u".Txt", u"Content Type", u"text/plain"));
  const struct {
    std::u16string path, name;
  } cases[] = {{u".txt", u"content type"}, {u".TXT", u"CONTENT TYPE"}, {u".tXt", u"Content Type"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, c.path, c.name), u"text/plain");
  }
  // The key keeps the case it was created with.
  EXPECT_EQ(Registry::dump()[1], "HKEY_CLASSES_ROOT\\.Txt");
  // Latin-1 letters fold too.
  ASSERT_TRUE(Registry::setDword(HKEY_CURRENT_USER, u"\u00e9t\u00e9", u"n", 1));
  // U+00E9 and U+00C9 differ only in case, so the key created lowercase is found through its
  // uppercase spelling.
  EXPECT_TRUE(Registry::keyExists(HKEY_CURRENT_USER, u"\u00c9T\u00c9"));
}

TEST_F(RegistryTest, QueryReportsSizeFirstThenData) {
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u".html", u"Content Type", u"text/html"));
  HKEY key{};
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".html", 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer asks only for the type and the byte size, which is the first of the two
  // calls a reader makes.
  ASSERT_EQ(RegQueryValueExW(key, u"Content Type", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 20u);  // nine units and the terminator
  // Four units are 8 bytes, too few for the 20 the value needs: the call fails with
  // ERROR_MORE_DATA and writes the needed size back.
  std::u16string small(4, u'\0');
  DWORD smallSize = 8;
  EXPECT_EQ(RegQueryValueExW(key, u"Content Type", nullptr, reinterpret_cast<BYTE*>(small.data()), &smallSize),
            ERROR_MORE_DATA);
  EXPECT_EQ(smallSize, 20u);
  // 20 bytes make 10 char16_t units, room for "text/html" and its terminator, which the check
  // below expects to be copied too.
  std::u16string text(size / 2, u'\0');
  ASSERT_EQ(RegQueryValueExW(key, u"Content Type", &type, reinterpret_cast<BYTE*>(text.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(text, std::u16string(u"text/html\0", 10));
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A handle stops being valid once closed, so a second close is refused rather than closing
  // anything else.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DefaultValueHasTheEmptyName) {
  // The empty name addresses the key's default value, which dump writes as "@".
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u"Vendor.Thing", u"", u"A Thing"));
  EXPECT_EQ(Registry::getString(HKEY_CLASSES_ROOT, u"vendor.thing", u""), u"A Thing");
  EXPECT_EQ(Registry::dump()[2], "HKEY_CLASSES_ROOT\\Vendor.Thing : @ = REG_SZ \"A Thing\"");
}

TEST_F(RegistryTest, TypedValues) {
  ASSERT_TRUE(Registry::setDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Count", 0));
  EXPECT_EQ(Registry::getDword(HKEY_LOCAL_MACHINE, u"software\\x", u"count"), 0u);
  // The typed getters give nullopt when the stored type differs, rather than converting a DWORD to
  // text or text to a DWORD.
  EXPECT_EQ(Registry::getString(HKEY_LOCAL_MACHINE, u"Software\\X", u"Count"), std::nullopt);
  ASSERT_TRUE(Registry::setString(HKEY_LOCAL_MACHINE, u"Software\\X", u"Name", u"x"));
  EXPECT_EQ(Registry::getDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Name"), std::nullopt);
  // Setting a value under "Software\X" created the missing "Software" key as well, so it gets its
  // own line.
  EXPECT_EQ(Registry::dump(), (std::vector<std::string>{
                                  "HKEY_CLASSES_ROOT",
                                  "HKEY_CURRENT_USER",
                                  "HKEY_LOCAL_MACHINE",
                                  "HKEY_LOCAL_MACHINE\\Software",
                                  "HKEY_LOCAL_MACHINE\\Software\\X",
                                  "HKEY_LOCAL_MACHINE\\Software\\X : Count = REG_DWORD 0",
                                  "HKEY_LOCAL_MACHINE\\Software\\X : Name = REG_SZ \"x\"",
                              }));
}

TEST_F(RegistryTest, CreateReportsDisposition) {
  HKEY key{};
  DWORD disposition = 0;
  // All three levels are missing, so each is created and the disposition reports a new key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A\\B\\C", KEY_WRITE, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // The same path in lower case opens the key made above instead of adding a second one.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\b\\c", KEY_WRITE, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
}

TEST_F(RegistryTest, BadPathsRefused) {
  HKEY key{};
  // A leading backslash, an empty segment and a trailing backslash are each refused before
  // anything is created.
  for (const std::u16string path : {u"\\A", u"A\\\\B", u"A\\"}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, KEY_WRITE, &key), ERROR_BAD_PATHNAME);
  }
  // A handle value that was never handed out is refused.
  EXPECT_EQ(RegOpenKeyExW(HKEY{12345}, u"", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, AccessMaskIsEnforced) {
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u".a", u"v", u"1"));
  HKEY readOnly{};
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".a", 0, KEY_QUERY_VALUE, &readOnly), ERROR_SUCCESS);
  const DWORD one = 1;
  // KEY_QUERY_VALUE allows reading only, so setting and deleting are both denied.
  EXPECT_EQ(RegSetValueExW(readOnly, u"v", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(readOnly, u"v"), ERROR_ACCESS_DENIED);
  RegCloseKey(readOnly);
  HKEY writeOnly{};
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".a", 0, KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
  DWORD size = 0;
  // KEY_SET_VALUE allows changing the key but not reading it; deleting counts as a change, and the
  // name "V" matches "v" without regard to case.
  EXPECT_EQ(RegQueryValueExW(writeOnly, u"v", nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueW(writeOnly, u"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(writeOnly, u"V"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(writeOnly);
}

TEST_F(RegistryTest, DeleteKeyRefusesKeysWithSubkeys) {
  ASSERT_TRUE(Registry::setString(HKEY_LOCAL_MACHINE, u"P\\Q", u"", u"q"));
  // P still has the subkey Q, so a plain delete is refused; once Q is gone, P can be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"P"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"p\\q"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"P"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"P"), ERROR_FILE_NOT_FOUND);
  // The empty subkey names the root itself, which is never deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  ASSERT_TRUE(Registry::setString(HKEY_LOCAL_MACHINE, u"P\\Q\\R", u"x", u"1"));
  ASSERT_TRUE(Registry::setString(HKEY_LOCAL_MACHINE, u"P", u"y", u"2"));
  HKEY inner{};
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"P\\Q\\R", 0, KEY_READ, &inner), ERROR_SUCCESS);
  // Removing P\Q takes R along with it, while P and its value stay.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"P\\Q"), ERROR_SUCCESS);
  EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, u"P\\Q"));
  EXPECT_EQ(Registry::getString(HKEY_LOCAL_MACHINE, u"P", u"y"), u"2");
  // A handle kept open on a removed key sees it gone.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(inner, u"x", nullptr, nullptr, &size), ERROR_KEY_DELETED);
  RegCloseKey(inner);
  // An empty subkey clears the key's contents but keeps the key.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u""), ERROR_SUCCESS);
  // After the tree below the root is cleared, the root is the last line of the dump and nothing
  // follows it.
  EXPECT_EQ(Registry::dump().back(), "HKEY_LOCAL_MACHINE");
}

TEST_F(RegistryTest, EnumeratesSubkeysInNameOrder) {
  // The names are added out of order and with mixed case on purpose.
  for (const auto* name : {u"b", u"C", u"a"}) ASSERT_TRUE(Registry::setString(HKEY_CURRENT_USER, name, u"", u""));
  std::vector<std::u16string> names;
  std::u16string name;
  // Indexes count up from zero until the call stops returning ERROR_SUCCESS.
  for (DWORD i = 0; RegEnumKeyExW(HKEY_CURRENT_USER, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
  // "C" comes after "b" because names sort without regard to case; in plain code-unit order 'C'
  // (0x43) would come before 'a' (0x61).
  EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"b", u"C"}));
}

TEST_F(RegistryTest, InfoCountsSubkeysAndValues) {
  ASSERT_TRUE(Registry::setString(HKEY_CURRENT_USER, u"K\\A", u"", u""));
  ASSERT_TRUE(Registry::setString(HKEY_CURRENT_USER, u"K\\B", u"", u""));
  ASSERT_TRUE(Registry::setDword(HKEY_CURRENT_USER, u"K", u"n", 1));
  HKEY key{};
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"K", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD subKeys = 0, values = 0;
  // Only the direct subkeys A and B count, and the one value n.
  EXPECT_EQ(RegQueryInfoKeyW(key, &subKeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 2u);
  EXPECT_EQ(values, 1u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, LoadReadsWhatDumpWrites) {
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u".eml", u"Content Type", u"message/rfc822"));
  ASSERT_TRUE(Registry::setString(HKEY_CLASSES_ROOT, u"Quoted", u"", u"say \"hi\" = ok \u00e9"));
  // 4294967295 is the largest DWORD and must survive the text form unchanged.
  ASSERT_TRUE(Registry::setDword(HKEY_LOCAL_MACHINE, u"Software\\X", u"Count", 4294967295u));
  HKEY key{};
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Bin", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // A zero byte and a high byte check that binary data is not cut short or sign-extended in the
  // text form.
  const BYTE bytes[] = {0x00, 0xAB, 0x10};
  ASSERT_EQ(RegSetValueExW(key, u"Blob", REG_BINARY, bytes, 3), ERROR_SUCCESS);
  RegCloseKey(key);
  const auto dump = Registry::dump();
  // A leading comment line and a blank line must be skipped without adding anything to the store.
  std::string text = "; seeded by a test\n\n";
  for (const auto& line : dump) text += line + "\n";
  Registry::clear();
  std::string error;
  ASSERT_TRUE(Registry::load(text, &error)) << error;
  EXPECT_EQ(Registry::dump(), dump);
}

// Loading stops at the first bad line and reports its 1-based number: an unknown root, an empty
// path segment, a DWORD one past the largest, an unclosed quote, a non-hex digit and a byte that
// is not valid UTF-8.
TEST_F(RegistryTest, LoadStopsAtABadLine) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"HKEY_NOWHERE\\A", "line 1: unknown root"},
      {"HKEY_CURRENT_USER\\A\nHKEY_CURRENT_USER\\\\B", "line 2: bad key path"},
      {"HKEY_CURRENT_USER\\A : n = REG_DWORD 4294967296", "line 1: bad value"},
      {"HKEY_CURRENT_USER\\A : n = REG_SZ \"open", "line 1: bad value"},
      {"HKEY_CURRENT_USER\\A : n = type 3 bytes 0g", "line 1: bad value"},
      {"HKEY_CURRENT_USER\\A : n = REG_SZ \"\xff\"", "line 1: not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Cleared for each case, so anything a failed load added does not carry over into the next
    // case.
    Registry::clear();
    std::string error;
    EXPECT_FALSE(Registry::load(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
