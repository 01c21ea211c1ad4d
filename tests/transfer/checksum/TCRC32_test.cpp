#include "transfer/checksum/TCRC32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The upload's crc: zlib's standard CRC-32, read as a signed 32-bit number.
TEST(StandardCrc32, SignedDecimalOfTheStandardValue) {
  struct Row {
    std::string input;
    std::string text;
  };
  const Row rows[] = {
      {"", "0"},
      {"123456789", "-873187034"},             // 0xCBF43926
      {"abc", "891568578"},                    // 0x352441C2
      {"The quick brown fox", "-1220184866"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    StandardCrc32 crc;
    crc.update(row.input.data(), row.input.size());
    EXPECT_EQ(crc.signedText(), row.text);
  }
}

// Pieces checksummed apart, each from a zero register, join up to the
// checksum of the whole wherever the file is cut, empty pieces included.
TEST(StandardCrc32, AppendedPiecesGiveTheWholeChecksum) {
  const std::string text = "123456789 and a longer tail, past one 64-byte fold of the fast kernel......";
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    StandardCrc32 crc;
    crc.append(crc32Register(0, text.data(), cut), cut);
    crc.append(crc32Register(0, text.data() + cut, text.size() - cut), text.size() - cut);
    StandardCrc32 whole;
    whole.update(text.data(), text.size());
    EXPECT_EQ(crc.value(), whole.value());
  }
}

TEST(StandardCrc32, IsTheComplementOfTheRegisterTCRC32Shows) {
  StandardCrc32 standard;
  TCRC32 raw;
  for (const char* piece : {"1234", "5", "6789"}) {
    standard.update(piece, std::char_traits<char>::length(piece));
    raw.update(piece, std::char_traits<char>::length(piece));
  }
  EXPECT_EQ(standard.value(), 0xCBF43926u);
  EXPECT_EQ(raw.value(), ~0xCBF43926u);
  EXPECT_EQ(raw.result(), "873187033");
}

TEST(TCRC32, FinishDoesNothingAndResetRestarts) {
  TCRC32 crc;
  crc.update("abc", 3);
  EXPECT_EQ(crc.finish(), 0);
  EXPECT_EQ(crc.result(), "3403398717");
  crc.update("", 0);
  EXPECT_EQ(crc.result(), "3403398717");
  crc.reset();
  EXPECT_EQ(crc.result(), "4294967295");
}

}  // namespace
