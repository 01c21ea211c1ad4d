/*
 * Exercises CMimeParse's page-callback path, its saving of mail parts to temporary folders and
 * files, and its reading of attachment files, with a test browser host and a scratch folder
 * standing in for the page and the temporary folder. A read callback is a page function whose
 * returned value becomes text: ApplyReadCallback puts that text in place of the data,
 * ThroughReadCallback also Base64-decodes it, and a value that is not text is refused. SaveToTemp
 * and SaveAsBodyPart write parts and record what they made, and destroying the parser deletes its
 * own files and folders while leaving other files alone. Failures are checked through errorNumber,
 * which holds a system error number, and errorText.
 */
#include "mail/CMimeParse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "MailTestSupport.h"
#include "mail/TMime.h"
#include "platform/fb/JSAPI.h"
#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

using FB::testing::PageObject;
using FB::testing::TestBrowserHost;
namespace fs = std::filesystem;

class MailParse : public ::testing::Test {
 protected:
  // Members are built in declaration order, so scratch exists before parse is made, and parse is
  // destroyed first, letting its cleanup run while the scratch folder still exists.
  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  MailScratch scratch;
  CMimeParse parse;

  // Makes a page function that ignores its arguments, returns value on each call and records every
  // call made to it.
  std::shared_ptr<PageObject> returning(FB::variant value) {
    return PageObject::function(host, [value](const FB::VariantList&) { return value; });
  }
};

TEST_F(MailParse, ReadCallbackValuesBecomeText) {
  struct Case {
    const char* label;
    FB::variant value;
    std::string text;
  };
  // Text, wide text, numbers and booleans all become their text form, for example 42 becomes "42"
  // and 1.5 becomes "1.5".
  const Case cases[] = {
      {"text", FB::variant("replaced"), "replaced"},
      {"wide text", FB::variant(u"wide"), "wide"},
      {"integer", FB::variant(42), "42"},
      {"double", FB::variant(1.5), "1.5"},
      {"true", FB::variant(true), "true"},
      {"false", FB::variant(false), "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    parse.setReadMailCallback(returning(c.value));
    std::string data = "original";
    // The result replaces data as given, without Base64 decoding; "replaced" is not valid Base64,
    // yet it arrives unchanged.
    parse.ApplyReadCallback(data);
    EXPECT_EQ(data, c.text);
  }
}

TEST_F(MailParse, ReadCallbackGetsTheDataAsItsOneArgument) {
  const auto callback = returning(FB::variant("x"));
  parse.setReadMailCallback(callback);
  // The data holds an embedded zero byte, so the check shows the callback receives all three
  // bytes.
  std::string data = std::string("a\0b", 3);
  parse.ApplyReadCallback(data);
  ASSERT_EQ(callback->calls().size(), 1u);
  // A plain call of the function is recorded with an empty method name.
  EXPECT_EQ(callback->calls()[0].method, "");
  ASSERT_EQ(callback->calls()[0].args.size(), 1u);
  EXPECT_EQ(callback->calls()[0].args[0].convert_cast<std::string>(), std::string("a\0b", 3));
}

TEST_F(MailParse, ReadCallbackRefusesValuesThatAreNotText) {
  // undefined, null, an object and an array are all refused.
  const FB::variant refused[] = {FB::variant(), FB::variant(FB::null_type{}),
                                 FB::variant(FB::JSObjectPtr(PageObject::create(host))),
                                 FB::variant(FB::VariantList{FB::variant(1)})};
  for (const auto& value : refused) {
    parse.setReadMailCallback(returning(value));
    std::string data = "kept";
    // Refusal throws a script error, leaves data as it was, and leaves errorNumber at 0, so it is
    // not reported as a system error.
    EXPECT_THROW(parse.ApplyReadCallback(data), FB::script_error);
    EXPECT_EQ(data, "kept");
    EXPECT_EQ(parse.errorNumber(), 0);
  }
}

TEST_F(MailParse, WithoutCallbackDataStays) {
  std::string data = "not base64 at all!";
  // Without a callback, ApplyReadCallback leaves the data untouched and ThroughReadCallback
  // returns its input as is, with no Base64 decoding.
  parse.ApplyReadCallback(data);
  EXPECT_EQ(data, "not base64 at all!");
  EXPECT_EQ(parse.ThroughReadCallback("plain text, not Base64"), "plain text, not Base64");
}

TEST_F(MailParse, CallbackTextIsBase64Decoded) {
  // The callback's returned text, not the argument, is what ThroughReadCallback decodes and
  // returns.
  parse.setReadMailCallback(returning(FB::variant("aGVsbG8=")));
  EXPECT_EQ(parse.ThroughReadCallback("ignored"), "hello");
}

TEST_F(MailParse, SecondCallbackReplacesTheFirst) {
  const auto first = returning(FB::variant("Zmlyc3Q="));
  const auto second = returning(FB::variant("c2Vjb25k"));
  parse.setReadMailCallback(first);
  parse.setReadMailCallback(second);
  // A use count of 1 shows that parse dropped its reference to the first callback when the second
  // replaced it.
  EXPECT_EQ(first.use_count(), 1);  // released by the object
  EXPECT_EQ(parse.ThroughReadCallback("x"), "second");
  EXPECT_TRUE(first->calls().empty());
}

TEST_F(MailParse, NamedPartGoesIntoItsOwnNewFolder) {
  // A named part goes into a new folder under the scratch root, named "Mim", four more characters,
  // then ".tmp" (3 + 4 + 4 = 11), and the folder is open to its owner only.
  const std::u16string path = parse.SaveToTemp("report.pdf", "%PDF-1.4 body");
  ASSERT_FALSE(path.empty());
  const fs::path file = nativeOf(path);
  EXPECT_EQ(file.filename(), "report.pdf");
  EXPECT_EQ(file.parent_path().parent_path(), scratch.root());
  const std::string folder = file.parent_path().filename().string();
  EXPECT_EQ(folder.size(), 11u);
  EXPECT_EQ(folder.substr(0, 3), "Mim");
  EXPECT_EQ(folder.substr(7), ".tmp");
  EXPECT_EQ(readNative(file), "%PDF-1.4 body");
  EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  const std::u16string again = parse.SaveToTemp("report.pdf", "other");
  // Each save makes a fresh folder, even for the same name, and tempFiles lists the saved paths in
  // the order they were made.
  EXPECT_NE(nativeOf(again).parent_path(), file.parent_path());
  EXPECT_EQ(parse.tempFiles(), (std::vector<std::u16string>{path, again}));
}

TEST_F(MailParse, UnnamedPartIsSavedAsHtm) {
  // An unnamed part is saved directly in the root under a name ending in ".tmp.htm".
  const std::u16string path = parse.SaveToTemp("", "<p>hi</p>");
  const fs::path file = nativeOf(path);
  EXPECT_EQ(file.parent_path(), scratch.root());
  EXPECT_EQ(file.extension(), ".htm");
  EXPECT_EQ(file.stem().extension(), ".tmp");
  EXPECT_EQ(readNative(file), "<p>hi</p>");
}

TEST_F(MailParse, HostileNamesStayInsideTheirFolder) {
  struct Case {
    std::string name;
    std::string saved;  // "" when saved as an unnamed part
  };
  // Each name is cut to its last component after either "/" or "\\": "../../x" gives "x". If what
  // is left is empty, "." or "..", or holds a zero byte or a tab, the part is saved as unnamed;
  // "a/" and "x\\.." both end that way.
  const Case cases[] = {
      {"../../x", "x"},          {"..\\x", "x"},         {"/etc/passwd", "passwd"},
      {"C:\\a\\b", "b"},         {"a/", ""},             {".", ""},
      {"..", ""},                {"", ""},               {std::string("a\0b.txt", 7), ""},
      {"dir/../..", ""},         {"tab\there", ""},      {"x\\..", ""},
      {"../../report.pdf", "report.pdf"},
  };
  // The folder above the scratch folder is shared with other programs, so
  // only a new "x" there counts as an escape.
  const fs::path escaped = scratch.root().parent_path() / "x";
  // Records whether "x" already existed, so only a new one counts as an escape.
  const bool escapedBefore = fs::exists(escaped);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = parse.SaveToTemp(c.name, "data");
    ASSERT_FALSE(path.empty());
    // weakly_canonical resolves any ".." in the saved path, so comparing it with the canonical
    // root catches a file that landed outside.
    const fs::path file = fs::weakly_canonical(nativeOf(path));
    if (c.saved.empty()) {
      EXPECT_EQ(file.parent_path(), fs::canonical(scratch.root()));
      EXPECT_EQ(file.extension(), ".htm");
    } else {
      EXPECT_EQ(file.filename(), c.saved);
      EXPECT_EQ(file.parent_path().parent_path(), fs::canonical(scratch.root()));
    }
    EXPECT_EQ(readNative(file), "data");
  }
  EXPECT_EQ(fs::exists(escaped), escapedBefore);
}

TEST_F(MailParse, EmptyPartStillMakesItsFile) {
  // A zero-length part still produces a regular, empty file.
  const std::u16string path = parse.SaveToTemp("empty.txt", "");
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(fs::is_regular_file(nativeOf(path)));
  EXPECT_EQ(fs::file_size(nativeOf(path)), 0u);
}

TEST_F(MailParse, WriteFailureSetsTheSystemErrorNumber) {
  // Writing into a folder that does not exist fails, and the system's ENOENT is kept in
  // errorNumber.
  const std::u16string missing = scratch.folder().wide("no/such/folder/file.bin");
  EXPECT_FALSE(parse.SaveAsBodyPart(missing, "abc", false));
  EXPECT_EQ(parse.errorNumber(), ENOENT);
  EXPECT_EQ(parse.errorText(), "CMimeParse::SaveAsBodyPart WriteFile error");
}

TEST_F(MailParse, ExclusiveSaveNeverReplacesOrFollows) {
  // An exclusive save refuses a file that already exists, with EEXIST, and leaves that file's
  // content alone.
  scratch.folder().writeFile("taken", "theirs");
  EXPECT_FALSE(parse.SaveAsBodyPart(scratch.folder().wide("taken"), "ours", true));
  EXPECT_EQ(parse.errorNumber(), EEXIST);
  EXPECT_EQ(scratch.folder().readFile("taken"), "theirs");
  // The link points at a target that does not exist, so an exclusive save that followed the link
  // would create the target.
  fs::create_symlink(scratch.folder().native("target"), scratch.folder().native("link"));
  EXPECT_FALSE(parse.SaveAsBodyPart(scratch.folder().wide("link"), "ours", true));
  EXPECT_FALSE(fs::exists(scratch.folder().native("target")));
}

TEST_F(MailParse, ReplacingSaveTruncates) {
  scratch.folder().writeFile("chosen.bin", "a much longer old content");
  // A replacing save truncates, so the shorter new content leaves no old bytes behind, and saving
  // "" empties the file.
  EXPECT_TRUE(parse.SaveAsBodyPart(scratch.folder().wide("chosen.bin"), "new", false));
  EXPECT_EQ(scratch.folder().readFile("chosen.bin"), "new");
  EXPECT_TRUE(parse.SaveAsBodyPart(scratch.folder().wide("chosen.bin"), "", false));
  EXPECT_EQ(scratch.folder().readFile("chosen.bin"), "");
}

TEST_F(MailParse, MissingTemporaryFolderIsReported) {
  // The temporary folder is redirected to a path that does not exist, so named and unnamed saves
  // both return an empty path, set an error number and add nothing to tempFiles.
  TempDirOverride gone(scratch.root() / "missing");
  EXPECT_EQ(parse.SaveToTemp("a.txt", "x"), u"");
  EXPECT_NE(parse.errorNumber(), 0);
  EXPECT_EQ(parse.errorText(), "CMimeParse::SaveBodyPart GetTempFileName Error");
  EXPECT_EQ(parse.SaveToTemp("", "x"), u"");
  EXPECT_NE(parse.errorNumber(), 0);
  EXPECT_TRUE(parse.tempFiles().empty());
}

TEST_F(MailParse, EndDeletesFilesFoldersAndPlaceholders) {
  {
    // own lives only in this block, and its destruction at the closing brace must remove every
    // file and folder its three saves made.
    CMimeParse own;
    ASSERT_FALSE(own.SaveToTemp("report.pdf", "x").empty());
    ASSERT_FALSE(own.SaveToTemp("", "y").empty());
    ASSERT_FALSE(own.SaveToTemp("empty", "").empty());
    EXPECT_FALSE(scratch.entries().empty());
  }
  EXPECT_TRUE(scratch.entries().empty());
}

TEST_F(MailParse, EndKeepsWhatOthersPutIntoTheFolder) {
  fs::path folder;
  {
    CMimeParse own;
    // A file that someone else puts into the part's folder survives destruction, while the part's
    // own file is deleted.
    folder = nativeOf(own.SaveToTemp("mine.txt", "x")).parent_path();
    std::ofstream(folder / "theirs.txt") << "keep";
  }
  EXPECT_EQ(readNative(folder / "theirs.txt"), "keep");
  EXPECT_FALSE(fs::exists(folder / "mine.txt"));
}

TEST_F(MailParse, TwoObjectsDeleteOnlyTheirOwnFiles) {
  // Each TMime has its own parser, and resetting one object deletes only the files its own parser
  // saved.
  auto first = TMime::create({}, host);
  auto second = TMime::create({}, host);
  auto& firstParse = first->parser();
  auto& secondParse = second->parser();
  const fs::path one = nativeOf(firstParse.SaveToTemp("one.txt", "1"));
  const fs::path two = nativeOf(secondParse.SaveToTemp("two.txt", "2"));
  first.reset();
  EXPECT_FALSE(fs::exists(one));
  EXPECT_TRUE(fs::exists(two));
  second.reset();
  EXPECT_FALSE(fs::exists(two));
}

TEST_F(MailParse, ReentrantCallbackSeesAConsistentObject) {
  const auto mime = TMime::create({}, host);
  auto& state = mime->parser();
  std::shared_ptr<PageObject> callback;
  // While it is running, the callback calls back into the object and replaces itself;
  // ThroughReadCallback must still decode this call's result, and the callback must have been
  // called exactly once.
  callback = PageObject::function(host, [&](const FB::VariantList&) {
    // The page calls back into the object and replaces the callback itself.
    EXPECT_EQ(mime->invoke("stringToBinary", {FB::variant(u"A")}).convert_cast<std::u16string>(),
              (std::u16string{0x41, 0}));
    mime->invoke("setReadMailCallback", {FB::variant(FB::JSObjectPtr(PageObject::create(host)))});
    return FB::variant("b2s=");
  });
  mime->invoke("setReadMailCallback", {FB::variant(FB::JSObjectPtr(callback))});
  EXPECT_EQ(state.ThroughReadCallback("x"), "ok");
  EXPECT_EQ(callback->calls().size(), 1u);
}

TEST_F(MailParse, AttachmentFileIsReadWhole) {
  // Three MiB of bytes from i * 7, cut to char, so every byte value occurs and a text-mode or
  // partial read would show.
  std::string bytes(3 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  scratch.folder().writeFile("big.bin", bytes);
  const auto read = parse.ReadAttachmentFile(scratch.folder().wide("big.bin"));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, bytes);
  scratch.folder().writeFile("empty.bin", "");
  // An empty file reads as an empty string, not as a failure.
  EXPECT_EQ(parse.ReadAttachmentFile(scratch.folder().wide("empty.bin")), std::string());
}

TEST_F(MailParse, UnreadableAttachmentFileSetsTheSystemError) {
  // A missing file gives no value, with ENOENT in errorNumber.
  EXPECT_FALSE(parse.ReadAttachmentFile(scratch.folder().wide("missing.bin")));
  EXPECT_EQ(parse.errorNumber(), ENOENT);
  EXPECT_EQ(parse.errorText(), "Fail to read attachment file!");
}

TEST_F(MailParse, AttachmentLargerThanTheModelCanCarryIsRefused) {
  {
    std::ofstream sparse(scratch.folder().native("huge.bin"), std::ios::binary);
  }
  // The file is created empty and then resized to 2^31 + 1 bytes without any bytes being written;
  // reading it is refused with EFBIG.
  fs::resize_file(scratch.folder().native("huge.bin"), (std::uint64_t(1) << 31) + 1);
  EXPECT_FALSE(parse.ReadAttachmentFile(scratch.folder().wide("huge.bin")));
  EXPECT_EQ(parse.errorNumber(), EFBIG);
}

}  // namespace
