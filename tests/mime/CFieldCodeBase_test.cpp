#include "mail/mime/CFieldCodeBase.h"
#include "mail/mime/CMimeHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Text in a charset, made by Python's codecs from UTF-8.
std::string inCharset(const std::string& utf8, const std::string& codec) {
  const auto out = mimetest::pythonMap("lambda x: x.decode('utf-8').encode('" + codec + "')", {utf8});
  return out.empty() ? "<python failed>" : out[0];
}

// Long values in multibyte charsets are cut between characters, and in a
// charset with shift states each word starts and ends in its initial state:
// Python, which decodes each encoded word on its own, reads the text back.
TEST(FieldCoderStore, EveryWordHoldsWholeCharactersOfItsCharset) {
  const struct {
    const char* charset;
    const char* codec;
    std::string text;
  } cases[] = {
      {"EUC-KR", "euc-kr", "\xed\x95\x9c\xea\xb8\x80 \xec\xa0\x9c\xeb\xaa\xa9"},
      // Python reads this label as EUC-KR, so the text keeps to that set.
      {"ks_c_5601-1987", "cp949", "\xed\x95\x9c\xea\xb8\x80\xec\xa0\x9c"},
      {"Shift_JIS", "shift_jis", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xef\xbd\xb1" "a"},
      {"EUC-JP", "euc-jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xef\xbd\xb1" "a"},
      {"GB18030", "gb18030", "\xe4\xb8\xad\xf0\x9f\x98\x80\xc3\xa9"},
      {"Big5", "big5", "\xe7\xb9\x81\xe9\xab\x94"},
      {"ISO-2022-JP", "iso-2022-jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x80\x81" "abc"},
      {"ISO-2022-KR", "iso-2022-kr", "\xed\x95\x9c\xea\xb8\x80"},
  };
  std::vector<std::string> stored, texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    std::string text;
    for (int i = 0; i < 25; ++i) text += (i ? " " : "") + c.text;
    const std::string bytes = inCharset(text, c.codec);
    for (const char* field : {"Subject", "To"}) {
      const std::string out = store(field, bytes, c.charset);
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
      // Each line: a fold, then one word of at most 75 characters.
      std::size_t start = 0;
      for (std::size_t end = out.find("\r\n"); ; end = out.find("\r\n", start)) {
        EXPECT_LE((end == std::string::npos ? out.size() : end) - start, 77u);
        if (end == std::string::npos) break;
        start = end + 2;
      }
      // Read back: the same bytes, or in a charset with shift states the
      // same characters.
      const std::string back = load(field, out);
      if (std::string(c.codec).rfind("iso-2022", 0) != 0) {
        EXPECT_EQ(back, bytes);
      }
    }
    stored.push_back("Subject: " + store("Subject", bytes, c.charset));
    texts.push_back(text);
  }
  const auto python = mimetest::pythonMap(
      "lambda x: str(email.message_from_bytes(x + b'\\r\\n\\r\\n', policy=email.policy.default)['Subject'])"
      ".encode('utf-8')",
      stored);
  ASSERT_EQ(python.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(cases[i].charset);
    EXPECT_EQ(python[i], texts[i]);
  }
}

// ESC and the other controls of a stateful charset never reach the header
// raw: the value is stored as encoded words, also without a charset, and in
// an address its shifted bytes stay inside one word whatever ASCII they
// look like.
TEST(FieldCoderStore, ShiftSequencesAreEncoded) {
  const std::string jis = "\x1b$B%F%9%H\x1b(B";  // "テスト", whose JIS bytes hold % and F
  const std::string special = "\x1b$B!\"!(\x1b(B";    // JIS bytes that look like a quote and "("
  const struct {
    const char* field;
    std::string value, charset;
  } cases[] = {
      {"Subject", jis, "ISO-2022-JP"},
      {"Subject", jis, ""},
      {"From", "\"" + special + "\" <a@example.com>", "ISO-2022-JP"},
      {"From", special + " <a@example.com>", "ISO-2022-JP"},
      {"X-Test", "a\x01b\x7f", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string out = store(c.field, c.value, c.charset);
    EXPECT_FALSE(std::any_of(out.begin(), out.end(), [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return (b < 0x20 && ch != '\r' && ch != '\n' && ch != '\t') || b == 0x7f;
    })) << out;
    EXPECT_EQ(load(c.field, out), c.value);
  }
  EXPECT_NE(store("From", special + " <a@example.com>", "ISO-2022-JP").find(" <a@example.com>"), std::string::npos);
}

// In a quoted string a backslash quotes the byte after it: the string does
// not end at an escaped quote, and the word inside carries the bytes the
// quoted pairs stand for.
TEST(FieldCoderStore, QuotedPairsStayInsideTheirString) {
  const struct {
    std::string name, charset, codec;
  } cases[] = {
      {"caf\xc3\xa9 \"q\" \\.txt", "UTF-8", "utf-8"},
      // Big5's 許 ends in the byte of a backslash, Shift_JIS's 表 too; in
      // ISO-2022-JP the comma 、 is the bytes of !" and 、\ holds a backslash.
      {"\xe8\xa8\xb1\"\xe8\xa8\xb1.doc", "big5", "big5"},
      {"\xe8\xa1\xa8\\\xe8\xa1\xa8.doc", "Shift_JIS", "shift_jis"},
      {"\xe6\x97\xa5\xe3\x80\x81\"\xe6\x9c\xac.doc", "ISO-2022-JP", "iso-2022-jp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    const std::string name = inCharset(c.name, c.codec);
    CMimeHeaderField field("Content-Disposition", "attachment", c.charset);
    field.SetParameter("filename", name);
    EXPECT_EQ(field.GetParameter("filename"), name);
    const std::string out = store("Content-Disposition", field.value, c.charset);
    // The quoted string is whole: no raw quote or backslash inside it.
    EXPECT_EQ(out.find('\\'), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '"'), 2) << out;
    const CMimeHeaderField loaded("Content-Disposition", load("Content-Disposition", out), c.charset);
    EXPECT_EQ(loaded.GetParameter("filename"), name);
    const auto python = mimetest::pythonMap(
        "lambda x: email.message_from_bytes(b'Content-Disposition: ' + x + b'\\r\\n\\r\\n', "
        "policy=email.policy.default).get_filename().encode('utf-8')",
        {out});
    EXPECT_EQ(python, (std::vector<std::string>{c.name}));
  }
}

TEST(FieldCoderLoad, WordsOfDifferentCharsetsBecomeUtf8) {
  const struct {
    std::string in, out, charset;
  } cases[] = {
      {"=?iso-8859-1?q?caf=E9?= and =?utf-8?q?=E2=82=AC?=", "caf\xc3\xa9 and \xe2\x82\xac", "UTF-8"},
      {"=?gb2312?B?1tA=?= =?big5?B?pKQ=?=", "\xe4\xb8\xad\xe4\xb8\xad", "UTF-8"},
      // ASCII-only words fit any label.
      {"=?us-ascii?q?a?= =?iso-8859-1?q?=E9?=", "a\xe9", "us-ascii"},
      {"=?UTF-8?B?w6k=?= =?utf-8?Q?=C3=A8?=", "\xc3\xa9\xc3\xa8", "UTF-8"},
      {"\"=?utf-8?q?a=22b?=\" <x@y>", "\"a\\\"b\" <x@y>", "utf-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    std::string charset;
    EXPECT_EQ(load(c.in.front() == '"' ? "From" : "Subject", c.in, &charset), c.out);
    EXPECT_EQ(charset, c.charset);
  }
}

}  // namespace
