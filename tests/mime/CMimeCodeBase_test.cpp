/*
 * Tests the registry that maps a transfer-encoding name to a coder, and the base CMimeCodeBase
 * coder, which copies bytes unchanged. CreateCodec matches names without regard to letter case,
 * and any name with no registered coder ("7bit", "8bit", empty or unknown) yields the copying
 * coder. The registry is shared state: RegisterCodec replaces or, with nullptr, removes an entry,
 * and registerMimeCoders rebuilds the table, dropping extra names, as the "x-rot" check after it
 * shows.
 */
#include "mail/mime/CMimeCodeBase.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/mime/CMimeCodeBase64.h"
#include "mail/mime/CMimeCodeQP.h"
#include "mail/mime/MimeRegistry.h"
#include "tests/mime/MimeTestSupport.h"

namespace {

// Each coder must also decode its own output back to "a=b\xe9", so identity names round-trip as
// plain copies.
TEST(TransferCodecRegistry, NamesInAnyCaseAndIdentityForTheRest) {
  struct Case {
    std::string name;
    std::string encoded;  // of "a=b\xe9"
  } cases[] = {
      {"base64", "YT1i6Q==\r\n"},
      {"BASE64", "YT1i6Q==\r\n"},
      {"Quoted-Printable", "a=3Db=E9"},
      {"quoted-printable", "a=3Db=E9"},
      {"7bit", "a=b\xe9"},
      {"8bit", "a=b\xe9"},
      {"", "a=b\xe9"},
      {"x-unknown", "a=b\xe9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto coder = CMimeCodeBase::CreateCodec(c.name);
    ASSERT_TRUE(coder);
    EXPECT_EQ(mimetest::runCoder(*coder, "a=b\xe9", true), c.encoded);
    EXPECT_EQ(mimetest::runCoder(*coder, c.encoded, false), "a=b\xe9");
  }
}

TEST(TransferCodecRegistry, RegisterReplacesAndNullUnregisters) {
  // "X-Rot" is registered with a quoted-printable factory and then found as "x-rot", whose output
  // "=3D" proves the coder is QP.
  CMimeCodeBase::RegisterCodec("X-Rot", [] { return std::unique_ptr<CMimeCodeBase>(new CMimeCodeQP); });
  EXPECT_EQ(mimetest::runCoder(*CMimeCodeBase::CreateCodec("x-rot"), "=", true), "=3D");
  CMimeCodeBase::RegisterCodec("BASE64", nullptr);
  EXPECT_EQ(mimetest::runCoder(*CMimeCodeBase::CreateCodec("base64"), "=", true), "=");
  registerMimeCoders();
  EXPECT_EQ(mimetest::runCoder(*CMimeCodeBase::CreateCodec("base64"), "=", true), "PQ==\r\n");
  EXPECT_EQ(mimetest::runCoder(*CMimeCodeBase::CreateCodec("x-rot"), "=", true), "=");
}

// Encode copies only as many bytes as the room allows, leaving the fourth '#'; a negative length
// then acts as empty input, giving length 0 and nothing decoded.
TEST(IdentityCoder, CopiesWithinRoom) {
  CMimeCodeBase coder;
  const std::string in = "abcdef";
  coder.SetInput(in.data(), 6);
  char out[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(coder.Encode(out, 3), 3);
  EXPECT_EQ(std::string(out, 4), "abc#");
  coder.SetInput(in.data(), -5);
  EXPECT_EQ(coder.GetEncodedLength(), 0);
  EXPECT_EQ(coder.Decode(out, 4), 0);
}

}  // namespace
