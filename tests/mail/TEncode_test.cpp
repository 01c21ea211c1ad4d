/*
 * Tests the page-facing encoding object by calling its methods by name through invoke, as a page
 * would: the member list and its order, the text, charset, header and binary-string conversions,
 * argument-count errors, and decodeBase64AndSave's save-dialog flow. The fixture builds a test
 * browser host, a plug-in that only owns the dialogs, and the encoding object from both.
 * ScriptedUser holds the scripted dialog answers and the recorded dialog calls; each save test
 * sets its answer with choosePath or cancel, then checks the returned path or "-Err" text and the
 * file in the scratch folder.
 */
#include "mail/TEncode.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/fb/PluginCore.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/win/ScriptedUser.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Oracle.h"

namespace {

using FB::variant;
using win::ScriptedUser;

// A plug-in object that is nothing but a window owner for the dialogs.
class WindowOwner : public FB::PluginCore {
 public:
  bool HandleEvent(FB::PluginEvent*, FB::PluginEventSource*) override { return false; }

 protected:
  // No script object of its own: the encoding object is made separately by the fixture.
  FB::JSAPIPtr createJSAPI() override { return nullptr; }
};

class TEncodeTest : public ::testing::Test {
 protected:
  // ScriptedUser's answers and recorded calls are static, so they are cleared on both sides of a
  // test to keep one test's dialogs out of the next.
  void SetUp() override { ScriptedUser::reset(); }
  void TearDown() override { ScriptedUser::reset(); }

  variant call(const std::string& method, const FB::VariantList& args) { return encode->invoke(method, args); }
  // The result is the chosen path on success, empty on a cancel or refusal, or "-Err ..." text on
  // a file error.
  std::u16string save(const std::string& data, const std::u16string& name) {
    return call("decodeBase64AndSave", {data, name}).convert_cast<std::u16string>();
  }

  std::shared_ptr<FB::testing::TestBrowserHost> host = FB::testing::TestBrowserHost::create();
  // GonePluginGivesNothingWithoutADialog resets this pointer and expects no dialog to open.
  std::shared_ptr<FB::PluginCore> plugin = std::make_shared<WindowOwner>();
  // Members initialise in declaration order, so host and plugin exist before this line uses them.
  FB::JSAPIPtr encode = std::make_shared<TEncode>(plugin, host);
  ScratchFolder folder;
};

TEST_F(TEncodeTest, EighteenMethodsInOrder) {
  ASSERT_TRUE(encode);
  // The order checked is the order getMemberNames reports.
  EXPECT_EQ(encode->getMemberNames(),
            (std::vector<std::string>{"encodeQP", "decodeQP", "encodeQPFromBin", "decodeQPToBin", "encodeBase64",
                                      "decodeBase64", "decodeBase64Length", "decodeBase64AndSave",
                                      "encodeBase64FromBin", "decodeBase64ToBin", "encodeCharset",
                                      "encodeCharsetFromBin", "encodeMailbox", "decodeMailbox", "encodeSubject",
                                      "decodeSubject", "stringToBinary", "binaryToString"}));
  EXPECT_EQ(encode->getDescription(), "<JSAPI-Auto Javascript Object>");
}

TEST_F(TEncodeTest, PageCalls) {
  // Results are compared as variants, so their type counts: a length is std::uint64_t, a binary
  // string is std::u16string. Worked cases: encodeQPFromBin takes U+0141 as byte 0x41, giving "A";
  // stringToBinary packs "abc" two bytes per unit, low byte first, so 0x6261 then 0x0063;
  // binaryToString unpacks 0x80FF as 0x00FF, 0x0080.
  struct Case {
    std::string method;
    FB::VariantList args;
    variant result;
  } const cases[] = {
      {"encodeQP", {"caf\xC3\xA9="}, "caf=C3=A9=3D"},
      {"decodeQP", {"caf=C3=A9"}, "caf\xC3\xA9"},
      {"encodeQPFromBin", {u"\u00E9\u0141"}, "=E9A"},
      {"encodeQPFromBin", {u"a\rb\nc\r\n"}, "a=0Db=0Ac\r\n"},
      {"decodeQPToBin", {"=FF=00a"}, std::u16string(u"\u00FF\0a", 3)},
      {"encodeBase64", {"Ann"}, "QW5u"},
      {"decodeBase64", {"QW5u"}, "Ann"},
      {"decodeBase64Length", {"AAECAw==\r\n"}, std::uint64_t{4}},
      {"encodeBase64FromBin", {u"\u00FF\u01FE"}, "//4="},
      {"decodeBase64ToBin", {"//4="}, u"\u00FF\u00FE"},
      // Bytes that are not UTF-8 reach the page as escapes, one per byte.
      {"encodeCharset", {"\xE4\xB8\xAD", "utf-8", "gbk"}, std::u16string(u"\xDCD6\xDCD0")},
      {"encodeCharset", {std::u16string(u"\xDCD6\xDCD0"), "gbk", "utf-8"}, "\xE4\xB8\xAD"},
      {"encodeCharset", {"abc", "utf-8", "no-such"}, ""},
      {"encodeCharsetFromBin", {u"\u00D6\u00D0", "gb2312"}, "\xE4\xB8\xAD"},
      {"encodeMailbox", {"Ann <ann@example.com>"}, "\"=?UTF-8?B?QW5u?=\" <ann@example.com>"},
      {"decodeMailbox", {"\"=?UTF-8?B?QW5u?=\" <ann@example.com>"}, "\"Ann\" <ann@example.com>"},
      {"encodeSubject", {""}, "=?UTF-8?B?" "?="},
      {"decodeSubject", {"=?ISO-8859-1?Q?caf=E9?="}, "caf\xC3\xA9"},
      {"stringToBinary", {u"abc"}, std::u16string{0x6261, 0x0063}},
      // A unit above 255 is no byte: nothing, rather than its low byte.
      {"stringToBinary", {u"\u00E9\u4E2D"}, std::u16string()},
      {"stringToBinary", {u"\u00E9"}, std::u16string{0x00E9}},
      {"binaryToString", {std::u16string{0x80FF}}, std::u16string{0x00FF, 0x0080}},
  };
  for (const auto& c : cases) {
    // Several methods appear more than once, so the trace names the failing method.
    SCOPED_TRACE(c.method);
    EXPECT_EQ(call(c.method, c.args), c.result);
  }
}

TEST_F(TEncodeTest, WrongArgumentCountIsAScriptError) {
  EXPECT_THROW(call("encodeQP", {}), FB::script_error);
  EXPECT_THROW(call("encodeCharset", {"a", "utf-8"}), FB::script_error);
  // decodeBase64AndSave needs both the data and the offered name.
  EXPECT_THROW(call("decodeBase64AndSave", {"QW5u"}), FB::script_error);
}

TEST_F(TEncodeTest, SavesToTheChosenPath) {
  const std::string bytes = [] {
    // 3 MiB plus 17 bytes: 17 mod 3 is 2, so the Base64 ends in one "=". Adding i / 251 keeps the
    // bytes from repeating every 256.
    std::string b((1 << 20) * 3 + 17, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + i / 251);
    return b;
  }();
  // Python splits its output into lines of 76 characters, so the save must skip line breaks.
  const auto data = qvtest::python("out=base64.encodebytes(data)", bytes);
  ASSERT_TRUE(data);
  const std::u16string path = folder.wide("saved.bin");
  // The old file is larger than the data, so the equality below holds only if it was truncated.
  folder.writeFile("saved.bin", std::string(5 << 20, 'x'));  // an existing file is emptied first
  ScriptedUser::choosePath(path);
  EXPECT_EQ(save(*data, u"offered.bin"), path);
  EXPECT_EQ(folder.readFile("saved.bin"), bytes);
  const auto calls = ScriptedUser::calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].dialog, ScriptedUser::Dialog::Save);
  EXPECT_EQ(calls[0].initialName, u"offered.bin");
}

TEST_F(TEncodeTest, DataEndsAtTheFirstEquals) {
  ScriptedUser::choosePath(folder.wide("part.bin"));
  // "QW5u" decodes to "Ann" and "Qg==" to "B"; the "QW5u" after the first "=" is dropped, giving
  // "AnnB".
  EXPECT_EQ(save("QW5u\r\nQg==QW5u", u"x"), folder.wide("part.bin"));
  EXPECT_EQ(folder.readFile("part.bin"), "AnnB");
}

TEST_F(TEncodeTest, EmptyDataLeavesAnEmptyFile) {
  ScriptedUser::choosePath(folder.wide("empty.bin"));
  EXPECT_EQ(save("", u"empty.bin"), folder.wide("empty.bin"));
  EXPECT_TRUE(std::filesystem::exists(folder.native("empty.bin")));
  EXPECT_EQ(std::filesystem::file_size(folder.native("empty.bin")), 0u);
}

TEST_F(TEncodeTest, CancelGivesNothing) {
  ScriptedUser::cancel(ScriptedUser::Dialog::Save);
  EXPECT_EQ(save("QW5u", u"a.bin"), u"");
  EXPECT_EQ(ScriptedUser::calls().size(), 1u);
}

// A name the save dialog's buffer cannot hold is refused like a cancel,
// never cut to a name the page did not offer.
TEST_F(TEncodeTest, OverlongOfferedNameGivesNothing) {
  ScriptedUser::choosePath(folder.wide("never.bin"));
  // 65537 units are more than the dialog's buffer holds; the scripted path must stay unwritten.
  EXPECT_EQ(save("QW5u", std::u16string(0x10001, u'n')), u"");
  EXPECT_FALSE(std::filesystem::exists(folder.native("never.bin")));
}

TEST_F(TEncodeTest, GonePluginGivesNothingWithoutADialog) {
  plugin.reset();
  ScriptedUser::choosePath(folder.wide("never.bin"));
  EXPECT_EQ(save("QW5u", u"a.bin"), u"");
  EXPECT_TRUE(ScriptedUser::calls().empty());
  EXPECT_FALSE(std::filesystem::exists(folder.native("never.bin")));
}

TEST_F(TEncodeTest, UnopenablePathIsReported) {
  const std::u16string path = folder.wide("missing/a.bin");
  ScriptedUser::choosePath(path);
  // The folder "missing" does not exist, so opening the chosen path fails.
  EXPECT_EQ(save("QW5u", u"a.bin"), u"-Err Fail to open:" + path);
}

// A file-size limit makes the system refuse writes past it: the file keeps
// what was written before the failure.
TEST_F(TEncodeTest, FailedWriteIsReportedAndKeepsTheWrittenBytes) {
  constexpr rlim_t kLimit = 4096;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error rather than ending the
  // process.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = saved;
  limited.rlim_cur = kLimit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const std::u16string path = folder.wide("limited.bin");
  ScriptedUser::choosePath(path);
  // 12288 bytes, three times the limit, so the write must fail after the first 4096.
  const std::string data = call("encodeBase64", {std::string(3 * kLimit, 'z')}).convert_cast<std::string>();
  const std::u16string result = save(data, u"limited.bin");
  // Restored straight after the save, so nothing else in the process runs under the 4096-byte cap.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, u"-Err Fail to write to:" + path);
  EXPECT_EQ(folder.readFile("limited.bin"), std::string(kLimit, 'z'));
}

}  // namespace
