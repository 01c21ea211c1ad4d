/*
 * Exercises the page-visible members of an upload item against small scratch files: member order,
 * byte reads packed into UTF-16 units, size and name, base64 with and without line breaks,
 * checksum types checked against Python and coreutils, option parsing in init, and shell
 * launching. The fixture builds each item with a 4096-byte block size unless told otherwise.
 */
#include <gtest/gtest.h>

#include "platform/fb/testing/PageObject.h"
#include "platform/fb/testing/TestBrowserHost.h"
#include "platform/win/Shell.h"
#include "tests/support/Oracle.h"
#include "tests/transfer/upload/UploadTestSupport.h"
#include "transfer/upload/TUploadItem.h"

namespace {

using FB::testing::PageObject;
using FB::testing::TestBrowserHost;

class UploadItemMembers : public ::testing::Test {
 protected:
  std::shared_ptr<TUploadItem> item(const std::string& bytes, std::uint64_t blockSize = 4096) {
    auto i = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, scratch.file("m.bin", bytes));
    TUploadItem::Settings s;
    s.blockSize = blockSize;
    i->setup(s);
    return i;
  }

  std::shared_ptr<TestBrowserHost> host = TestBrowserHost::create();
  uploadtest::Scratch scratch;
};

TEST_F(UploadItemMembers, RegistrationOrder) {
  EXPECT_EQ(item("")->getMemberNames(),
            (std::vector<std::string>{"size", "size_str", "name", "state", "percent", "attachmentId", "lastErrorStr",
                                      "lastErrorNum", "keepfullpath", "contentType", "init", "read", "readAll",
                                      "base64", "base64ln", "crc", "setDisplay", "setExtAttributes", "shellExec",
                                      "start", "reset", "stop"}));
}

TEST_F(UploadItemMembers, ReadGivesPackedByteStrings) {
  auto i = item("ABC");
  // Two bytes go in each unit, the first in the low half: 'A' 0x41 and 'B' 0x42 give 0x4241, and
  // the odd last byte 'C' stands alone as 0x0043.
  EXPECT_EQ(i->read(0, 3), (std::u16string{char16_t(0x4241), char16_t(0x0043)}));
  // A length past the end is cut at the file's end, so from offset 1 only "BC" remains, one unit
  // 0x4342. Offsets at or past the end give nothing.
  EXPECT_EQ(i->read(1, 100), (std::u16string{char16_t(0x4342)}));
  EXPECT_EQ(i->read(3, 1), u"");
  EXPECT_EQ(i->read(9, 1), u"");
  EXPECT_EQ(i->readAll(), (std::u16string{char16_t(0x4241), char16_t(0x0043)}));
  EXPECT_EQ(item("")->readAll(), u"");
}

TEST_F(UploadItemMembers, SizeAndName) {
  auto i = item(std::string(1234, 'a'));
  EXPECT_EQ(i->getSize(), 1234u);
  EXPECT_EQ(i->getSizeStr(), "1234");
  EXPECT_EQ(i->getName(), scratch.file("m.bin", std::string(1234, 'a')));
  auto gone = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, scratch.missing("x"));
  EXPECT_EQ(gone->getSize(), 0u);
  EXPECT_EQ(gone->read(0, 10), u"");
  EXPECT_EQ(gone->base64(0, 10), "");
}

TEST_F(UploadItemMembers, Base64) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {{"A", "QQ=="}, {"AB", "QUI="}, {"ABC", "QUJD"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(item(c.bytes)->base64(0, 100), c.expected);
  }
  EXPECT_EQ(item("xxABCxx")->base64(2, 3), "QUJD");
}

TEST_F(UploadItemMembers, Base64WithLineBreaks) {
  // A CRLF follows every full line, so the 8 characters of "ABCDEF" at width 4 end with one. At
  // width 5 the short last line "A==" gets none, and width 0 means no breaks.
  EXPECT_EQ(item("ABCDEF")->base64ln(4), "QUJD\r\nREVG\r\n");
  EXPECT_EQ(item("ABCD")->base64ln(5), "QUJDR\r\nA==");
  EXPECT_EQ(item("ABCDEF")->base64ln(0), "QUJDREVG");
  const std::string hundred(100, 'z');
  const std::string text = item(hundred)->base64ln(76);
  const auto expected = qvtest::python("out=base64.encodebytes(data).replace(b'\\n',b'\\r\\n').rstrip(b'\\r\\n')", hundred);
  ASSERT_TRUE(expected);
  EXPECT_EQ(text, *expected);
  EXPECT_EQ(text.find("\r\n"), 76u);
  // 100 bytes make 136 base64 characters: one 76-character line, CRLF, then 60.
  EXPECT_EQ(text.size(), 76u + 2 + 60);
}

TEST_F(UploadItemMembers, CrcByTypeAgainstOutsideTools) {
  const std::string bytes = uploadtest::patternBytes(100000);
  auto i = item(bytes, 999);
  const auto md5 = qvtest::runFilter("md5sum", bytes);
  const auto sha1 = qvtest::runFilter("sha1sum", bytes);
  const auto qvx = qvtest::python(
      "import hashlib\nout=base64.b64encode(hashlib.md5(data).digest()+hashlib.sha1(data).digest())", bytes);
  // Type 0 is the bitwise complement of the standard CRC-32, written in decimal. "123456789" has
  // CRC-32 0xCBF43926, whose complement 0x340BC6D9 is 873187033.
  const auto crc = qvtest::python("import zlib\nout=str(zlib.crc32(data)^0xffffffff).encode()", bytes);
  ASSERT_TRUE(md5 && sha1 && qvx && crc);
  EXPECT_EQ(i->crc(0), *crc);
  EXPECT_EQ(i->crc(1), md5->substr(0, 32));
  EXPECT_EQ(i->crc(2), sha1->substr(0, 40));
  // Type 3 and unknown types such as -7 give base64 of the MD5 digest followed by the SHA-1
  // digest.
  EXPECT_EQ(i->crc(3), *qvx);
  EXPECT_EQ(i->crc(-7), *qvx);
  EXPECT_EQ(item("123456789")->crc(0), "873187033");
  EXPECT_EQ(item("")->crc(1), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(UploadItemMembers, CrcWithoutBlockSizeIsEmptyForAFileWithBytes) {
  // With block size 0 the CRC of a non-empty file is empty, yet an empty file still gets its
  // digest.
  EXPECT_EQ(item("abc", 0)->crc(0), "");
  EXPECT_EQ(item("", 0)->crc(2), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(UploadItemMembers, InitReadsOnlyKnownKeys) {
  auto i = item("abc");
  auto options = PageObject::create(host);
  options->set("Query", "http://wrong/").set("blocksize", 777).set("compress", "9").set("netfolder", "no")
      .set("display", "Shown").set("extarg", "&k=v").set("keepfullpath", 1);
  i->init(options);
  EXPECT_EQ(i->blockSize(), 777u);
  EXPECT_EQ(i->compression(), 9u);
  EXPECT_FALSE(i->netfolder());
  EXPECT_TRUE(i->getKeepFullPath());
  i->init(std::nullopt);
  EXPECT_EQ(i->blockSize(), 777u);

  auto bad = PageObject::create(host);
  bad->set("blocksize", 5).set("compress", "lots");
  // A compress value that is not a number makes init throw a script error to the page.
  EXPECT_THROW(i->init(bad), FB::script_error);
  EXPECT_EQ(i->blockSize(), 5u);  // stored before the failing key
}

TEST_F(UploadItemMembers, ContentTypeAndShellExec) {
  auto i = std::make_shared<TUploadItem>(std::weak_ptr<FB::PluginCore>(), host, 0, scratch.file("p.txt", "hello"));
  EXPECT_EQ(i->getContentType(), "text/plain");
  win::Shell::recordOnly(true);
  win::Shell::reset();
  i->shellExec(u"");
  i->shellExec(u"open");
  const auto calls = win::Shell::calls();
  win::Shell::recordOnly(false);
  ASSERT_EQ(calls.size(), 2u);
  // An empty verb reaches the shell as no verb at all. The named verb opens the item's own file in
  // a normal window.
  EXPECT_FALSE(calls[0].verb.has_value());
  EXPECT_EQ(calls[1].verb, u"open");
  EXPECT_EQ(calls[1].file, i->getName());
  EXPECT_EQ(calls[1].show, win::SW_SHOWNORMAL);
}

}  // namespace
