// The scriptable class's members over its record: the Base64 content
// rule (checked by Python's base64), the clipboard members and the
// registration data.

#include <fstream>
#include <random>

#include "modules/capture/CQVCapture.h"
#include "platform/win/Clipboard.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/Oracle.h"

namespace snapdeck::testing {
namespace {

using namespace win;

// Writes its test files into the fixture's temp_ folder and reads the Content property back as
// bytes.
class QVCaptureTest : public CaptureTest {
 protected:
  std::string writeFile(const std::string& name, const std::string& bytes) const {
    const std::string path = (temp_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Narrows each UTF-16 unit to one char, which holds for Base64 text because it is all ASCII.
  static std::string content(CQVCapture& object) {
    std::u16string text;
    EXPECT_EQ(object.get_Content(&text), S_OK);
    return std::string(text.begin(), text.end());
  }
};

TEST_F(QVCaptureTest, ContentBreaksAfterEveryCompleteLineOnly) {
  CQVCapture object;
  EXPECT_EQ(content(object), "");  // no path yet
  struct Case {
    std::size_t bytes;
    std::size_t length;
    const char* ending;
  };
  // 57 bytes make 76 characters plus CRLF, 78 in all. 58 bytes add a break and "xx==", 82 in all.
  // 114 bytes make two full lines, 156. 3 bytes make 4 characters and no break.
  const Case cases[] = {{0, 0, ""}, {3, 4, ""}, {57, 78, "\r\n"}, {58, 82, "=="}, {114, 156, "\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    object.record().outputPath = writeFile("f" + std::to_string(c.bytes), std::string(c.bytes, 'A'));
    const std::string text = content(object);
    EXPECT_EQ(text.size(), c.length);
    EXPECT_TRUE(text.ends_with(c.ending));
    if (c.bytes == 58) {
      // For 58 bytes the break comes right after the first full 76-character line.
      EXPECT_EQ(text.substr(76, 2), "\r\n");
    }
  }
}

TEST_F(QVCaptureTest, ContentOfALargeFileDecodesToItsBytes) {
  // 200003 is not a multiple of 3, so the last group is padded. The seed makes the bytes the same
  // on every run.
  std::string bytes(200'003, '\0');
  std::mt19937 random(7);
  for (char& b : bytes) b = static_cast<char>(random());
  CQVCapture object;
  object.record().outputPath = writeFile("large.bin", bytes);
  const std::string text = content(object);
  // Every line but the last must be exactly 76 characters long. The last must be non-empty, so the
  // text ends without a break.
  const auto decoded = qvtest::python(
      "lines=data.split(b'\\r\\n')\n"
      "assert all(len(l)==76 for l in lines[:-1]) and 0<len(lines[-1])<=76\n"
      "out=base64.b64decode(b''.join(lines))", text);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, bytes);
}

TEST_F(QVCaptureTest, ContentOfAFileThatCannotBeReadIsEmpty) {
  CQVCapture object;
  object.record().outputPath = (temp_ / "missing.jpg").string();
  EXPECT_EQ(content(object), "");
  // A folder path gives empty content, the same as a missing file.
  object.record().outputPath = temp_.string();  // a folder
  EXPECT_EQ(content(object), "");
}

TEST_F(QVCaptureTest, ClipboardMembers) {
  Clipboard::reset();
  CQVCapture object;
  int support = 0;
  object.get_SupportClipboard(&support);
  // SupportClipboard reports 1 whatever the clipboard holds.
  EXPECT_EQ(support, 1);  // even with an empty clipboard
  object.record().outputPath = "/x/earlier.JPG";
  object.record().contentType = "image/jpeg";
  int ok = -1;
  // With nothing on the clipboard the call still succeeds but reports 0 and clears the earlier
  // path and type.
  EXPECT_EQ(object.getClipboard(&ok), S_OK);
  EXPECT_EQ(ok, 0);
  std::u16string path, type;
  object.getCapFile(&path);
  object.get_ContentType(&type);
  EXPECT_EQ(path, u"");
  EXPECT_EQ(type, u"");
}

TEST_F(QVCaptureTest, CaptureThroughTheObjectKeepsThePathAndType) {
  CQVCapture object;
  // Presses control 204 of the dialog, takes the window at (150, 40) and finishes with Enter.
  ScriptedInput::then([] {
    RECT button{};
    GetWindowRect(GetDlgItem(GetActiveWindow(), 204), &button);
    ScriptedInput::click((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    ScriptedInput::click(150, 40);
    ScriptedInput::key(VK_RETURN);
  });
  int ok = 0;
  EXPECT_EQ(object.goCapture(&ok), S_OK);
  EXPECT_EQ(ok, 1);
  std::u16string path, same, type;
  object.getCapFile(&path);
  object.get_OutputFilePath(&same);
  object.get_ContentType(&type);
  // getCapFile and OutputFilePath give the same path.
  EXPECT_EQ(path, same);
  EXPECT_TRUE(path.ends_with(u".JPG"));
  EXPECT_EQ(type, u"image/jpeg");
  EXPECT_FALSE(content(object).empty());
}

TEST_F(QVCaptureTest, RegistrationWritesTheClassAndItsProgIds) {
  ASSERT_TRUE(RegisterQVCapture(u"/opt/qv/snapdeck.so"));
  const std::u16string clsid = u"Software\\Classes\\CLSID\\" + guidText(CLSID_QVCapture);
  // The version-independent ProgID points through CurVer to the versioned one.
  EXPECT_EQ(Registry::getString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\snapdeck.QVCapture\\CurVer", u""),
            u"snapdeck.QVCapture.1");
  EXPECT_EQ(Registry::getString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\snapdeck.QVCapture.1", u""),
            u"QVCapture Class");
  EXPECT_EQ(Registry::getString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u""), u"/opt/qv/snapdeck.so");
  EXPECT_EQ(Registry::getString(HKEY_LOCAL_MACHINE, clsid + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_TRUE(Registry::keyExists(HKEY_LOCAL_MACHINE, clsid + u"\\Programmable"));
  UnregisterQVCapture();
  // Unregistering removes the CLSID key and the ProgID keys together.
  EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, clsid));
  EXPECT_FALSE(Registry::keyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\snapdeck.QVCapture"));
}

}  // namespace
}  // namespace snapdeck::testing
