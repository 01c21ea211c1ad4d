#include "mail/mime/CFieldCodeBase.h"

#include <gtest/gtest.h>

#include <string>

#include "mail/mime/MimeRegistry.h"
#include "tests/mime/MimeTestSupport.h"

namespace {

std::string store(std::string_view field, std::string_view value, std::string charset) {
  auto coder = CFieldCodeBase::CreateCoder(field);
  coder->charset = std::move(charset);
  bool within = false;
  std::string out = mimetest::runCoder(*coder, value, true, &within);
  EXPECT_TRUE(within) << field << ": " << value;
  return out;
}

std::string load(std::string_view field, std::string_view value, std::string* charset = nullptr) {
  auto coder = CFieldCodeBase::CreateCoder(field);
  std::string out = mimetest::runCoder(*coder, value, false);
  if (charset) *charset = coder->charset;
  return out;
}

const std::string kName = "J\xc3\xb6rg M\xc3\xbcller";  // UTF-8

TEST(FieldCoderRegistry, NamesMapToCoders) {
  struct Case {
    const char* name;
    unsigned char quote;
    bool comma, colon, semicolon;
  } cases[] = {
      {"Subject", 255, false, false, false},
      {"comments", 255, false, false, false},
      {"CONTENT-DESCRIPTION", 255, false, false, false},
      {"From", 0, true, true, false},
      {"resent-reply-to", 0, true, true, false},
      {"Bcc", 0, true, true, false},
      {"Content-Type", 0, false, false, true},
      {"content-disposition", 0, false, false, true},
      {"Date", 0, false, false, false},
      {"X-Anything", 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto coder = CFieldCodeBase::CreateCoder(c.name);
    ASSERT_TRUE(coder);
    EXPECT_EQ(coder->GetInitialQuote(), c.quote);
    EXPECT_EQ(coder->IsDelimiter(','), c.comma);
    EXPECT_EQ(coder->IsDelimiter(':'), c.colon);
    EXPECT_EQ(coder->IsDelimiter(';'), c.semicolon);
  }
}

TEST(FieldCoderRegistry, RegisterReplacesAndNullRemoves) {
  CFieldCodeBase::RegisterCoder("X-Mine", [] { return std::unique_ptr<CFieldCodeBase>(new CFieldCodeText); });
  EXPECT_EQ(CFieldCodeBase::CreateCoder("x-mine")->GetInitialQuote(), 255);
  CFieldCodeBase::RegisterCoder("X-MINE", nullptr);
  EXPECT_EQ(CFieldCodeBase::CreateCoder("x-mine")->GetInitialQuote(), 0);
  CFieldCodeBase::RegisterCoder("subject", nullptr);
  EXPECT_EQ(CFieldCodeBase::CreateCoder("Subject")->GetInitialQuote(), 0);
  registerMimeCoders();
  EXPECT_EQ(CFieldCodeBase::CreateCoder("Subject")->GetInitialQuote(), 255);
}

TEST(FieldCoderStore, Examples) {
  struct Case {
    const char* what;
    std::string field, value, charset, out;
  } cases[] = {
      {"ASCII subject with a charset is unchanged", "Subject", "Hello, world: a;b", "UTF-8",
       "Hello, world: a;b"},
      {"8-bit subject is one run of words", "Subject",
       "Gr\xc3\xbc\xc3\x9f"
       "e aus K\xc3\xb6ln",
       "UTF-8", "=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?="},
      {"quoted display name", "From", "\"" + kName + "\" <jm@example.com>", "UTF-8",
       "\"=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?=\" <jm@example.com>"},
      {"unquoted 8-bit name keeps its blank inside the word", "From", kName + " <jm@example.com>", "UTF-8",
       "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.com>"},
      {"comma breaks the address list", "To", "a@x.org, b@y.org", "UTF-8", "a@x.org,\r\n\tb@y.org"},
      {"no charset, byte for byte", "To", "a@x.org, \xe9@y.org", "", "a@x.org, \xe9@y.org"},
      {"comma inside quotes", "To", "\"Doe, John\" <j@x.org>", "UTF-8", "\"Doe, John\" <j@x.org>"},
      {"parameters break after semicolons", "Content-Type",
       "application/pdf; name=\"r\xc3\xa9sum\xc3\xa9.pdf\"", "UTF-8",
       "application/pdf;\r\n\tname=\"=?UTF-8?B?csOpc3Vtw6kucGRm?=\""},
      {"unlisted field splits but never breaks", "X-Note", "a, b; \xe9t\xe9", "ISO-8859-1",
       "a, b; =?ISO-8859-1?B?6XTp?="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store(c.field, c.value, c.charset), c.out);
  }
}

TEST(FieldCoderStore, ChoosesBOrQPerWord) {
  // 9 bytes all 8-bit: B (12 < 27 and 45 > 9).  10 bytes with one: Q.
  EXPECT_EQ(store("X-Test", std::string(9, '\xe9'), "ISO-8859-1"), "=?ISO-8859-1?B?6enp6enp6enp?=");
  EXPECT_EQ(store("X-Test", "abcdefghi\xe9", "ISO-8859-1"), "=?ISO-8859-1?Q?abcdefghi=E9?=");
}

TEST(FieldCoderStore, LongCharsetStoresUnchanged) {
  for (std::size_t len = 63; len <= 70; ++len) {
    SCOPED_TRACE(len);
    EXPECT_EQ(store("Subject", "caf\xc3\xa9", std::string(len, 'c')), "caf\xc3\xa9");
  }
}

TEST(FieldCoderStore, StrayLineBreaksAreAlwaysEncoded) {
  struct Case {
    const char* field;
    std::string value, charset;
  } cases[] = {
      {"Subject", "hi\r\nBcc: victim@x.org", ""}, {"Subject", "hi\r\nBcc: victim@x.org", "UTF-8"},
      {"To", "a@x.org\nBcc: v@x.org", ""},        {"X-Test", std::string("a\0b", 3), ""},
      {"X-Test", "a\rb", "ISO-8859-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string out = store(c.field, c.value, c.charset);
    EXPECT_EQ(out.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << out;
    EXPECT_EQ(load(c.field, out), c.value);
  }
}

TEST(FieldCoderStore, FoldsStayRaw) {
  EXPECT_EQ(store("Subject", "folded\r\n text", ""), "folded\r\n text");
  EXPECT_EQ(store("X-Test", "folded\r\n\ttext", "UTF-8"), "folded\r\n\ttext");
}

TEST(FieldCoderStore, PythonDecodesWhatWeStore) {
  std::vector<std::string> values, stored;
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    std::string v = mimetest::randomBytes(seed * 5, seed);
    for (auto& ch : v) {
      if (ch == '\r' || ch == '\n' || ch == '\0') ch = 'x';
    }
    values.push_back(v);
    stored.push_back(store("Subject", v, "ISO-8859-1"));
  }
  const auto back = mimetest::pythonMap(
      "lambda x: b''.join(p if isinstance(p, bytes) else p.encode('latin-1') "
      "for p, c in email.header.decode_header(x.decode('latin-1')))",
      stored);
  ASSERT_EQ(back.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i], values[i]);
  }
}

TEST(FieldCoderStore, RoundTripsOverRandomValues) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    const std::string v = mimetest::randomText(seed * 3, seed);
    for (const char* field : {"Subject", "To", "Content-Type", "Date"}) {
      for (const char* cs : {"UTF-8", ""}) {
        const std::string out = store(field, v, cs);  // checks the length bound
        // Only the bytes survive; the layout after delimiters may change.
        if (std::string(field) == "Subject" || std::string(field) == "Date") {
          EXPECT_EQ(load(field, out), v) << field << " " << cs;
        }
      }
    }
  }
}

TEST(FieldCoderLoad, DecodesAndRecordsFirstCharset) {
  std::string charset;
  EXPECT_EQ(load("Subject", "=?utf-8?b?w6k=?= \r\n\t=?UTF-8?B?w6g=?=", &charset), "\xc3\xa9\xc3\xa8");
  EXPECT_EQ(charset, "utf-8");
  EXPECT_EQ(load("Subject", "=?gb2312?B?1tA=?= =?GBK?B?zsQ=?=", &charset), "\xd6\xd0\xce\xc4");
  EXPECT_EQ(charset, "gb2312");
  EXPECT_EQ(load("Subject", "no words", &charset), "no words");
  EXPECT_EQ(charset, "");
}

}  // namespace
