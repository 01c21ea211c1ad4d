#include "mail/mime/CFieldCodeBase.h"
#include "mail/mime/CMimeHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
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
      {"quoted display name becomes words without its quotes", "From", "\"" + kName + "\" <jm@example.com>",
       "UTF-8", "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.com>"},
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
  // A fold starts a new line: the encoded name after it has the room of
  // that line, and the fold is not taken apart to make more.
  const std::string line(66, 'x');
  EXPECT_EQ(store("To", line + "(c)\r\n \xc3\xa9 <x@example.com>", "UTF-8"),
            line + "(c)\r\n =?UTF-8?B?w6k=?= <x@example.com>");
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
    std::string value, charset, readBack;
  } cases[] = {
      {"Subject", jis, "ISO-2022-JP", jis},
      {"Subject", jis, "", jis},
      // The quoted name becomes the words; no special of its own needs the
      // quotes back.
      {"From", "\"" + special + "\" <a@example.com>", "ISO-2022-JP", special + " <a@example.com>"},
      {"From", special + " <a@example.com>", "ISO-2022-JP", special + " <a@example.com>"},
      {"X-Test", "a\x01b\x7f", "", "a\x01b\x7f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string out = store(c.field, c.value, c.charset);
    EXPECT_FALSE(std::any_of(out.begin(), out.end(), [](char ch) {
      const auto b = static_cast<unsigned char>(ch);
      return (b < 0x20 && ch != '\r' && ch != '\n' && ch != '\t') || b == 0x7f;
    })) << out;
    EXPECT_EQ(load(c.field, out), c.readBack);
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

// The first control byte of a stored value that is not part of a fold
// (CRLF and a blank), or npos.
std::size_t rawControl(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c == '\r' && i + 2 < out.size() && out[i + 1] == '\n' && (out[i + 2] == ' ' || out[i + 2] == '\t')) {
      i += 2;
      continue;
    }
    if ((c < 0x20 && c != '\t') || c == 0x7f) return i;
  }
  return std::string_view::npos;
}

// A backslash quotes the byte after it, but a control byte so quoted is
// encoded like any other: in a text field, where every backslash counts as
// one inside quotes, in a quoted name, a quoted file name and a comment.
// Python finds the one field and no other.
TEST(FieldCoderStore, QuotedControlBytesAreEncoded) {
  const std::string nul("\\\0", 2);
  const struct {
    const char* field;
    std::string value;
  } cases[] = {
      {"Subject", "Re: x\\\nBcc: victim@example.com"},
      {"Subject", "x\\\rBcc: victim@example.com"},
      {"Subject", "x\\\r\nBcc: victim@example.com"},
      {"Subject", "x" + nul + "y"},
      {"To", "\"a\\\nBcc: victim@example.com\" <a@example.com>"},
      {"To", "a@example.com (c\\\nBcc: victim@example.com)"},
      {"Cc", "\"a\\\r\nBcc: victim@example.com\"@example.com"},
      {"Content-Disposition", "attachment; filename=\"a\\\nBcc: victim@example.com\""},
      {"X-Note", "\"a\\\nBcc: victim@example.com\""},
  };
  std::vector<std::string> stored;
  for (const auto& c : cases) {
    for (const char* charset : {"", "UTF-8", "Big5"}) {
      SCOPED_TRACE(std::string(c.field) + " " + charset + " " + c.value);
      const std::string out = store(c.field, c.value, charset);
      EXPECT_EQ(rawControl(out), std::string::npos) << out;
      stored.push_back(std::string(c.field) + ": " + out);
    }
  }
  const auto keys = mimetest::pythonMap(
      "lambda x: '|'.join(email.message_from_bytes(x + b'\\r\\n\\r\\nbody', policy=email.policy.default).keys())"
      ".encode()",
      stored);
  ASSERT_EQ(keys.size(), stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    SCOPED_TRACE(stored[i]);
    EXPECT_EQ(keys[i], stored[i].substr(0, stored[i].find(':')));
  }
}

// In Big5 and Shift_JIS the second byte of a character may be "@", "\",
// "[" or "]": such a character stays inside its word, so the display name
// is one run of encoded words and the address follows it whole.
TEST(FieldCoderStore, WordsEndOnlyBetweenCharacters) {
  const struct {
    const char* charset;
    const char* codec;
    std::string name;  // UTF-8
  } cases[] = {
      {"Big5", "big5", "\xe7\x8e\x8b\xe4\xb8\x80"},              // 王一: A4 40
      {"Big5", "big5", "\xe5\x8a\x9f\xe7\x8e\x8b"},              // 功王: A5 5C
      {"Big5", "big5", "\xe7\x8e\x8b\xe4\xb9\x85"},              // 王久: A4 5B
      {"Big5", "big5", "\xe4\xb9\x9f \xe8\xa8\xb1"},             // 也 許: A4 5D, B3 5C
      {"Shift_JIS", "shift_jis", "\xe8\xa1\xa8\xe3\x82\xbd"},    // 表ソ: 95 5C, 83 5C
      {"Shift_JIS", "shift_jis", "\xe3\x83\xbc\xe3\x82\xbe"},    // ーゾ: 81 5B, 83 5D
      {"Shift_JIS", "shift_jis", "\xe7\x8e\x8b\xe3\x80\x80\xe8\x83\xbd"},  // 王　能: 81 40, 94 5C
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " " + c.name);
    const std::string name = inCharset(c.name, c.codec);
    const std::string e = name + " <e@example.com>";
    const std::pair<std::string, std::string> values[] = {
        {e, e},
        {"\"" + name + "\" <e@example.com>", e},
        {name + "<e@example.com>, " + name + " <f@example.com>", e + ",\r\n\t" + name + " <f@example.com>"},
    };
    for (const auto& [value, readBack] : values) {
      const std::string out = store("From", value, c.charset);
      EXPECT_EQ(out.rfind("=?", 0), 0u) << out;
      EXPECT_EQ(out.find('"'), std::string::npos) << out;
      // The "@" of the addresses alone are raw; a blank comes before them.
      EXPECT_EQ(std::count(out.begin(), out.end(), '@'), std::count(value.begin(), value.end(), '<')) << out;
      EXPECT_NE(out.find("?= <e@example.com>"), std::string::npos) << out;
      EXPECT_EQ(load("From", out), readBack);
    }
  }
}

// A display name read back with a special of its own (a comma, a quote)
// is quoted again, so the value still names the same addresses; in Big5
// the "@" and "\" inside characters are no specials.
TEST(FieldCoderLoad, DisplayNamesWithSpecialsAreQuoted) {
  const struct {
    std::string stored, charset, read;
  } cases[] = {
      {"=?UTF-8?Q?Doe=2C_John?= <j@example.com>", "UTF-8", "\"Doe, John\" <j@example.com>"},
      {"=?UTF-8?Q?a=22b?= <x@y>", "UTF-8", "\"a\\\"b\" <x@y>"},
      {"=?UTF-8?Q?J=2E_Smith?= <j@example.com>", "UTF-8", "J. Smith <j@example.com>"},
      {"=?Big5?B?pP2kQKVc?= <e@example.com>", "Big5", "\xa4\xfd\xa4\x40\xa5\x5c <e@example.com>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string charset;
    const std::string read = load("To", c.stored, &charset);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(load("To", store("To", read, charset)), c.read);
  }
}

// Lines that hold encoded words end by column 78, the field's name
// counted, and no encoded word is longer than 75 characters; readers get
// every value back.
TEST(FieldCoderStore, EncodedWordLinesEndByColumn78) {
  std::string chinese, latin;
  for (int i = 0; i < 60; ++i) chinese += "\xe4\xb8\xad\xe6\x96\x87";
  for (int i = 0; i < 30; ++i) latin += "caf\xc3\xa9 cr\xc3\xa8me ";
  const std::string longAddress = "someone.with.a.rather.long.name@mail.example.com";
  const struct {
    const char* field;
    std::string value;
  } cases[] = {
      {"Subject", chinese},
      {"Subject", latin},
      {"Subject", "Re: " + chinese.substr(0, 99)},
      {"From", chinese.substr(0, 45) + " <" + longAddress + ">"},
      {"To", "\"" + latin.substr(0, 70) + "\" <" + longAddress + ">, " + chinese.substr(0, 24) + " <b@example.com>"},
      {"Resent-Reply-To", chinese.substr(0, 60) + " <" + longAddress + ">"},
      {"Content-Type", "application/pdf; name=\"" + chinese.substr(0, 120) + ".pdf\""},
      {"Content-Disposition", "attachment; filename=\"" + latin + ".txt\""},
      {"X-Note", "plain words first and then " + chinese.substr(0, 60)},
  };
  std::vector<std::string> stored, expected;
  for (const auto& c : cases) {
    for (const char* charset : {"UTF-8", "ISO-8859-1"}) {
      SCOPED_TRACE(std::string(c.field) + " " + charset);
      CMimeHeaderField field(c.field, c.value, charset);
      std::string out(static_cast<std::size_t>(field.GetLength()), '\0');
      out.resize(static_cast<std::size_t>(field.Store(out.data(), static_cast<std::int32_t>(out.size()))));
      std::size_t start = 0;
      for (std::size_t end = out.find("\r\n"); end != std::string::npos; end = out.find("\r\n", start)) {
        EXPECT_LE(end - start, 78u) << out.substr(start, end - start);
        start = end + 2;
      }
      const std::regex word("=\\?[^?\\s]+\\?[BQ]\\?[^?\\s]*\\?=");
      for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it) {
        EXPECT_LE(it->length(), 75) << it->str();
      }
      if (std::string(charset) == "UTF-8" && std::string(c.field) == "Subject") {
        stored.push_back(out);
        expected.push_back(c.value);
      }
    }
  }
  const auto python = mimetest::pythonMap(
      "lambda x: str(email.message_from_bytes(x + b'\\r\\n', policy=email.policy.default)['Subject']).encode()",
      stored);
  EXPECT_EQ(python, expected);
}

// With less room than the value needs, what is written is the start of
// the value's stored form, cut before any encoded word that would not be
// whole.
TEST(FieldCoderStore, ShortRoomKeepsWordsWhole) {
  const std::string value = "Re: caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 <x@example.com>, Zo\xc3\xa9 <z@example.com>";
  for (const char* field : {"Subject", "To"}) {
    SCOPED_TRACE(field);
    const std::string whole = store(field, value, "UTF-8");
    auto coder = CFieldCodeBase::CreateCoder(field);
    coder->charset = "UTF-8";
    coder->SetInput(value.data(), static_cast<std::int32_t>(value.size()));
    for (std::size_t room = 1; room < whole.size(); ++room) {
      std::string out(room, '\0');
      out.resize(static_cast<std::size_t>(coder->Encode(out.data(), static_cast<std::int32_t>(room))));
      EXPECT_EQ(whole.compare(0, out.size(), out), 0) << room;
      const std::string cut = std::regex_replace(out, std::regex("=\\?[^?\\s]+\\?[BQ]\\?[^?\\s]*\\?="), "");
      EXPECT_FALSE(std::regex_search(cut, std::regex("=\\?[^?\\s]+\\?[BQ]\\?"))) << room << ": " << out;
    }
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
