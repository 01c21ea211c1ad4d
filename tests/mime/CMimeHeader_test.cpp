/*
 * Tests for CMimeHeader and CMimeHeaderField. They cover loading header text up to its empty line,
 * folded and encoded values, and storing a value again: byte for byte while it is unchanged,
 * encoded afresh once it changes. They also cover parameter lookup and setting, field replacement,
 * media types, boundaries and Date formatting. Two helpers turn a header or a single field into
 * its stored text through GetLength and then Store. TimeZone sets TZ for one case at a time. Some
 * expectations are checked against Python's email package through mimetest::pythonMap.
 */
#include "mail/mime/CMimeHeader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "mail/mime/MimeEnvironment.h"
#include "tests/mime/MimeTestSupport.h"

namespace {

// GetLength is used as an upper bound. The buffer is sized to it, Store reports how many bytes it
// wrote, and the string is cut to that count. Negative values clamp to an empty string.
std::string storeHeader(const CMimeHeader& header) {
  const std::int32_t bound = header.GetLength();
  std::string out(static_cast<std::size_t>(std::max(bound, 0)), '\0');
  const std::int32_t n = header.Store(out.data(), bound);
  // Store must never claim more bytes than the room it was given.
  EXPECT_GE(bound, n);
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

// The field is wrapped in a header so it is stored exactly as a header stores it. The last two
// bytes are the CRLF of the empty line that ends the header, so "To: a\r\n\r\n" becomes "To:
// a\r\n".
std::string storeField(const CMimeHeaderField& field) {
  CMimeHeader header;
  header.AddField(field);
  std::string out = storeHeader(header);
  return out.substr(0, out.size() - 2);
}

TEST(HeaderLoad, FieldsUpToTheEmptyLine) {
  const std::string text = "From: a@x.org\r\nSubject: hi\r\n\r\nbody";
  CMimeHeader header;
  EXPECT_EQ(header.Load(text.data(), static_cast<std::int32_t>(text.size())), 30);
  ASSERT_EQ(header.fields.size(), 2u);
  EXPECT_EQ(header.fields[0].name, "From");
  EXPECT_EQ(header.fields[0].value, "a@x.org");
  EXPECT_EQ(*header.GetSubject(), "hi");
}

// Each case fixes both what Load returns and how many fields it keeps. An incomplete last line
// still yields a field, but Load returns 0, and a continuation line before any field is discarded.
TEST(HeaderLoad, EdgeTexts) {
  struct Case {
    const char* what;
    std::string text;
    std::int32_t consumed;
    std::size_t fields;
  } cases[] = {
      {"empty text", "", 0, 0},
      {"starts with CRLF", "\r\nbody", 2, 0},
      {"no empty line", "A: b\r\nC: d\r\n", 12, 2},
      {"lone CR at the end", "A: b\r\n\r", 7, 1},
      {"incomplete last line", "A: b\r\nC: d", 0, 1},
      {"NUL ends the header", std::string("A: b\r\n\0xyz", 10), 8, 1},
      {"continuation without a field is dropped", " stray\r\nA: b\r\n\r\n", 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh header for each case, so fields never carry over from one case to the next.
    CMimeHeader header;
    EXPECT_EQ(header.Load(c.text.data(), static_cast<std::int32_t>(c.text.size())), c.consumed);
    EXPECT_EQ(header.fields.size(), c.fields);
  }
}

TEST(HeaderField, LineWithoutColonIsAllValue) {
  const std::string text = "no colon here\r\n";
  CMimeHeaderField field;
  // 15 is the whole line with its CRLF. With no colon the name stays empty, so storing writes ": "
  // before the value.
  EXPECT_EQ(field.Load(text.data(), static_cast<std::int32_t>(text.size())), 15);
  EXPECT_EQ(field.name, "");
  EXPECT_EQ(field.value, "no colon here");
  EXPECT_EQ(storeField(field), ": no colon here\r\n");
}

TEST(HeaderField, FoldedValueKeepsItsBreaks) {
  const std::string text = "Subject: a long\r\n subject line\r\n\tcontinued\r\n";
  CMimeHeaderField field;
  EXPECT_EQ(field.Load(text.data(), static_cast<std::int32_t>(text.size())),
            static_cast<std::int32_t>(text.size()));
  // The fold's CRLF and the blank or tab after it stay in the value, which is why storing gives
  // back the exact text.
  EXPECT_EQ(field.value, "a long\r\n subject line\r\n\tcontinued");
  EXPECT_EQ(storeField(field), text);
}

TEST(HeaderField, EncodedWordsDecodeAndRecordCharset) {
  const std::string text = "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe_aus?= =?utf-8?b?S8O2bG4=?=\r\n";
  CMimeHeaderField field;
  field.Load(text.data(), static_cast<std::int32_t>(text.size()));
  // Adjacent encoded words are joined with no blank between them ("aus" runs straight into "K"),
  // and "_" in the Q form decodes to a space.
  EXPECT_EQ(field.value,
            "Gr\xc3\xbc\xc3\x9f"
            "e ausK\xc3\xb6ln");
  EXPECT_EQ(field.charset, "utf-8");
}

TEST(HeaderField, DecodedLineBreaksAreStoredEncoded) {
  // A value that decodes to a line break must not become a header line.
  const std::string text = "Subject: =?utf-8?b?aGkNCkJjYzogdkB4Lm9yZw==?=\r\n\r\n";
  CMimeHeader header;
  header.Load(text.data(), static_cast<std::int32_t>(text.size()));
  ASSERT_EQ(header.fields.size(), 1u);
  EXPECT_EQ(header.fields[0].value, "hi\r\nBcc: v@x.org");
  // Stored, the decoded CRLF must not start a new header line, yet the stored text must reload to
  // the very same value.
  const std::string stored = storeHeader(header);
  EXPECT_EQ(stored.find("\r\nBcc"), std::string::npos) << stored;
  CMimeHeader again;
  again.Load(stored.data(), static_cast<std::int32_t>(stored.size()));
  ASSERT_EQ(again.fields.size(), 1u);
  EXPECT_EQ(again.fields[0].value, "hi\r\nBcc: v@x.org");
}

TEST(HeaderField, LongCharsetIsIgnoredOnStore) {
  // Charsets of 63 to 70 bytes are all dropped when the field is stored. GetLength is 16: 7 for
  // "Subject", 5 bytes for the UTF-8 value and 4 for ": " and CRLF.
  for (std::size_t len = 63; len <= 70; ++len) {
    SCOPED_TRACE(len);
    CMimeHeaderField field("Subject", "caf\xc3\xa9", std::string(len, 'c'));
    EXPECT_EQ(storeField(field), "Subject: caf\xc3\xa9\r\n");
    EXPECT_EQ(field.GetLength(), 7 + 5 + 4);
  }
}

TEST(HeaderField, StoreNeedsItsWholeLength) {
  const CMimeHeaderField field("To", "a@x.org, b@y.org", "UTF-8");
  const std::int32_t bound = field.GetLength();
  std::string out(static_cast<std::size_t>(bound), '#');
  // One byte short of the bound, Store writes nothing at all and returns 0: the buffer is still
  // all '#'.
  EXPECT_EQ(field.Store(out.data(), bound - 1), 0);
  EXPECT_EQ(out, std::string(static_cast<std::size_t>(bound), '#'));
  EXPECT_EQ(field.Store(out.data(), bound), 24);
  EXPECT_EQ(out.substr(0, 24), "To: a@x.org,\r\n\tb@y.org\r\n");
}

TEST(HeaderParameters, FindAndGet) {
  // Parameter names match whatever their case. A quoted value may hold ';' and blanks, and folds
  // and blanks may sit around ';'. An empty quoted value and a missing name both give "", and
  // "bound" does not match the longer name "boundary".
  CMimeHeaderField field(
      "Content-Type", "multipart/mixed; BOUNDARY=\"a b;c\";\r\n\tcharset=utf-8 ; name=x\xe9.txt; empty=\"\"");
  struct Case {
    const char* name;
    std::string value;
  } cases[] = {
      {"boundary", "a b;c"}, {"Charset", "utf-8"}, {"name", "x\xe9.txt"},
      {"empty", ""},         {"missing", ""},      {"bound", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(field.GetParameter(c.name), c.value);
  }
  EXPECT_EQ(field.GetValueWithoutParameters(), "multipart/mixed");
  // Without a ';' the value comes back whole, trailing blank included; before a ';' the blanks and
  // tabs are trimmed.
  EXPECT_EQ(CMimeHeaderField("X", "plain value ").GetValueWithoutParameters(), "plain value ");
  EXPECT_EQ(CMimeHeaderField("X", "text/plain \t; a=b").GetValueWithoutParameters(), "text/plain");
}

// The forms real senders write, each read as Python's email reads it.
TEST(HeaderParameters, FormsSendersWrite) {
  // Blanks around '=', a trailing parenthesised comment, backslash escapes inside quotes, the
  // charset''value form and numbered continuations (*0, *1) are all read. A plain parameter wins
  // over its extended form, and a continuation numbered -1 is ignored.
  const struct {
    std::string value, param, expected;
  } cases[] = {
      {"attachment; filename = \"x.pdf\"", "filename", "x.pdf"},
      {"attachment; filename =x.pdf ; size=3", "filename", "x.pdf"},
      {"attachment; filename=report.pdf", "filename", "report.pdf"},
      // An unquoted encoded word, already decoded when the field was loaded.
      {"attachment; filename=my file.pdf", "filename", "my file.pdf"},
      {"text/plain; charset=us-ascii (Plain text)", "charset", "us-ascii"},
      {"attachment; filename=\"a\\\"b.txt\"", "filename", "a\"b.txt"},
      {"attachment; filename=\"back\\\\slash.txt\"", "filename", "back\\slash.txt"},
      {"attachment; filename=\"a;b\\\";c.txt\"; x=1", "filename", "a;b\";c.txt"},
      {"attachment; filename=\"a\\\"b\"; name=c", "name", "c"},
      {"multipart/signed; boundary*=\"ansi-x3.4-1968''EeQf\"", "boundary", "EeQf"},
      {"text/plain; charset*=ansi-x3.4-1968''us-ascii", "charset", "us-ascii"},
      {"multipart/mixed; boundary*0=ab; boundary*1=cd", "boundary", "abcd"},
      {"multipart/mixed; boundary=plain; boundary*=x''extended", "boundary", "plain"},
      {"attachment; filename*-1=evil.exe; filename*=good.txt", "filename", "good.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CMimeHeaderField("Content-Type", c.value).GetParameter(c.param), c.expected);
  }
  // Four of these forms are also read by Python's email package under its default policy, and each
  // filename must match the one read here.
  const auto python = mimetest::pythonMap(
      "lambda x: (email.message_from_bytes(b'Content-Disposition: ' + x + b'\\n\\nbody', "
      "policy=email.policy.default).get_filename() or '').encode('utf-8')",
      {"attachment; filename = \"x.pdf\"", "attachment; filename=report.pdf", "attachment; filename=\"a\\\"b.txt\"",
       "attachment; filename*-1=evil.exe; filename*=good.txt"});
  EXPECT_EQ(python, (std::vector<std::string>{"x.pdf", "report.pdf", "a\"b.txt", "good.txt"}));
}

TEST(HeaderParameters, SetAppendsThenReplacesInPlace) {
  // SetParameter appends "; name=\"...\"" when the name is absent and replaces only the value when
  // it is present, so the order of parameters stays the same. An empty value is written as "".
  CMimeHeaderField field("Content-Type", "application/pdf");
  field.SetParameter("name", "a.txt");
  EXPECT_EQ(field.value, "application/pdf; name=\"a.txt\"");
  field.SetParameter("name", "b.txt");
  EXPECT_EQ(field.value, "application/pdf; name=\"b.txt\"");
  field.SetParameter("x", "");
  EXPECT_EQ(field.value, "application/pdf; name=\"b.txt\"; x=\"\"");
  // Quotes and backslashes are escaped: the value is never taken as quoted.
  field.SetParameter("x", "\"q\"");
  EXPECT_EQ(field.value, "application/pdf; name=\"b.txt\"; x=\"\\\"q\\\"\"");
  field.SetParameter("name", "a \"quoted\" back\\slash.txt");
  EXPECT_EQ(field.value, "application/pdf; name=\"a \\\"quoted\\\" back\\\\slash.txt\"; x=\"\\\"q\\\"\"");
  EXPECT_EQ(field.GetParameter("name"), "a \"quoted\" back\\slash.txt");
  EXPECT_EQ(field.GetParameter("x"), "\"q\"");
}

TEST(HeaderFields, SetFieldValueReplacesWhateverTheCase) {
  // The third call matches "Content-Type" despite its case and replaces the field in place, taking
  // on the new spelling of the name. AddField always appends, even a duplicate, and GetTo returns
  // the first match.
  CMimeHeader header;
  header.SetFieldValue("Content-Type", "text/plain");
  header.SetFieldValue("To", "a@x.org");
  header.SetFieldValue("content-type", "text/html");
  ASSERT_EQ(header.fields.size(), 2u);
  EXPECT_EQ(storeHeader(header), "content-type: text/html\r\nTo: a@x.org\r\n\r\n");
  header.AddField(CMimeHeaderField("TO", "b@y.org"));
  EXPECT_EQ(header.fields.size(), 3u);
  EXPECT_EQ(*header.GetTo(), "a@x.org");
  EXPECT_EQ(header.GetCc(), nullptr);
}

TEST(HeaderFields, MediaTypeSubTypeAndMultipart) {
  // Expected values are cut at their first ';' before comparing, so "html; charset=utf-8" expects
  // "html". With no field the type reads as text/plain, and a value with no '/' serves as both
  // type and subtype. IsMultipart holds for "MultiPart" and for "multipartial", so it is not an
  // exact, case-sensitive match.
  struct Case {
    const char* contentType;  // null: no field
    std::string media, sub;
    bool multipart;
  } cases[] = {
      {nullptr, "text", "plain", false},
      {"text/html; charset=utf-8", "text", "html; charset=utf-8", false},
      {"MultiPart/Mixed; boundary=x", "MultiPart", "Mixed", true},
      {"application", "application", "application", false},
      {"/odd", "", "", false},
      {"multipartial/x", "multipartial", "x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType ? c.contentType : "(none)");
    CMimeHeader header;
    if (c.contentType) header.SetFieldValue("Content-Type", c.contentType);
    EXPECT_EQ(header.GetMediaType(), c.media.substr(0, c.media.find(';')));
    EXPECT_EQ(header.GetSubType(), c.sub.substr(0, c.sub.find(';')));
    EXPECT_EQ(header.IsMultipart(), c.multipart);
  }
}

TEST(HeaderFields, SetBoundaryMakesMultipart) {
  // With no Content-Type, SetBoundary creates multipart/mixed. A multipart type keeps its subtype
  // and other parameters with only the boundary replaced. A non-multipart type is replaced
  // outright, charset and all.
  CMimeHeader none;
  none.SetBoundary("b1");
  EXPECT_EQ(*none.GetContentType(), "multipart/mixed; boundary=\"b1\"");
  CMimeHeader alternative;
  alternative.SetFieldValue("Content-Type", "multipart/alternative; boundary=\"old\"; x=y");
  alternative.SetBoundary("new");
  EXPECT_EQ(*alternative.GetContentType(), "multipart/alternative; boundary=\"new\"; x=y");
  CMimeHeader text;
  text.SetFieldValue("Content-Type", "text/plain; charset=utf-8");
  text.SetBoundary("b2");
  EXPECT_EQ(*text.GetContentType(), "multipart/mixed; boundary=\"b2\"");
}

// Runs one test body under a time zone, restoring the old one.
class TimeZone {
 public:
  // setenv and then tzset, so local-time conversions read the new zone at once.
  explicit TimeZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  // Restores the old TZ, or unsets it if there was none; hadOld_ tells an unset TZ from an empty
  // one.
  ~TimeZone() {
    if (hadOld_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

TEST(HeaderDate, FormatsLocalTimeWithZoneOffset) {
  // SetDate reads its fields as local wall time in the current zone. The day is not zero-padded,
  // and the offset follows daylight saving: New York is -0400 in July and -0500 in January.
  // Offsets of +0530 and -0230 keep their minutes, and the weekday comes from the local date.
  struct Case {
    const char* tz;
    int y, mo, d, h, mi, s;
    std::string text;
  } cases[] = {
      {"Asia/Shanghai", 2024, 3, 5, 9, 7, 3, "Tue, 5 Mar 2024 09:07:03 +0800"},
      {"UTC", 2024, 2, 29, 23, 59, 59, "Thu, 29 Feb 2024 23:59:59 +0000"},
      {"America/New_York", 2024, 7, 4, 12, 0, 0, "Thu, 4 Jul 2024 12:00:00 -0400"},
      {"America/New_York", 2024, 1, 4, 12, 0, 0, "Thu, 4 Jan 2024 12:00:00 -0500"},
      {"Asia/Kolkata", 2023, 12, 31, 23, 30, 0, "Sun, 31 Dec 2023 23:30:00 +0530"},
      {"America/St_Johns", 2024, 6, 1, 0, 30, 0, "Sat, 1 Jun 2024 00:30:00 -0230"},
      // 00:30 on the 1st in a zone ahead of UTC: UTC is still on the 29th.
      {"Asia/Tokyo", 2024, 3, 1, 0, 30, 0, "Fri, 1 Mar 2024 00:30:00 +0900"},
      // Normalised: the 32nd of January is the 1st of February.
      {"UTC", 2024, 1, 32, 10, 0, 0, "Thu, 1 Feb 2024 10:00:00 +0000"},
  };
  std::vector<std::string> checks;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TimeZone zone(c.tz);
    CMimeHeader header;
    ASSERT_TRUE(header.SetDate(c.y, c.mo, c.d, c.h, c.mi, c.s));
    ASSERT_NE(header.GetDate(), nullptr);
    EXPECT_EQ(*header.GetDate(), c.text);
    // Each checked date is paired with its zone as "zone|date" for the Python check below.
    checks.push_back(std::string(c.tz) + "|" + *header.GetDate());
  }
  // Python reads the same instant and offset as the zone database gives.
  const auto verdicts = mimetest::pythonMap(
      "lambda x: (lambda tz, text: (lambda d: b'ok' if d.utcoffset() == d.astimezone(__import__('zoneinfo')"
      ".ZoneInfo(tz)).utcoffset() else b'bad ' + str(d).encode())(email.utils.parsedate_to_datetime(text)))"
      "(*x.decode().split('|'))",
      checks);
  // The lambda parses each date and compares its offset with the one zoneinfo gives for that
  // instant in that zone, answering "ok" or "bad" followed by the parsed time.
  ASSERT_EQ(verdicts.size(), checks.size());
  for (std::size_t i = 0; i < checks.size(); ++i) EXPECT_EQ(verdicts[i], "ok") << checks[i];
}

TEST(HeaderDate, UnrepresentableTimeWritesNothing) {
  TimeZone zone("UTC");
  CMimeHeader header;
  // A year and month this large cannot be converted, so SetDate fails and adds no Date field.
  EXPECT_FALSE(header.SetDate(INT32_MAX, INT32_MAX, 1, 0, 0, 0));
  EXPECT_EQ(header.GetDate(), nullptr);
}

TEST(HeaderDate, NowUsesTheLibraryClock) {
  TimeZone zone("UTC");
  // setClock swaps the time source used by SetDateNow. It is cleared straight after use so the
  // fixed clock cannot reach later tests.
  mime::setClock([] { return std::time_t{1709600823}; });
  CMimeHeader header;
  EXPECT_TRUE(header.SetDateNow());
  mime::setClock(nullptr);
  EXPECT_EQ(*header.GetDate(), "Tue, 5 Mar 2024 01:07:03 +0000");
}

// A loaded value is stored again as the sender wrote it while it is
// unchanged: signatures over the header stay valid.  A changed value is
// encoded afresh, and control bytes never come back raw.
TEST(HeaderField, LoadedTextIsStoredAsItCameUntilChanged) {
  // "kept" means stored byte for byte. The other cases change on store: the double blank after the
  // colon, a raw ESC and a bare LF all force the value to be encoded afresh.
  const struct {
    std::string line;
    bool kept;
  } cases[] = {
      {"Subject: =?utf-8?q?caf=C3=A9?=  =?ISO-8859-1?B?6Q==?=\r\n", true},
      {"Subject:  folded\r\n\t=?UTF-8?B?w6k=?= text\r\n", false},  // the blanks after ":" go
      {"Content-Type: text/plain; name*=utf-8''%C3%A9.txt;\r\n charset=\"gb2312\"\r\n", true},
      {"To: =?gb2312?B?1tA=?= <a@example.com>, b@example.com\r\n", true},
      {"Subject: a\x1b$B\x1b(B\r\n", false},
      {"Subject: a\nBcc: x@example.com\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CMimeHeaderField field;
    ASSERT_EQ(field.Load(c.line.data(), static_cast<std::int32_t>(c.line.size())),
              static_cast<std::int32_t>(c.line.size()));
    const std::string stored = storeField(field);
    if (c.kept) {
      EXPECT_EQ(stored, c.line);
    } else {
      // Every LF in the stored text must come with a CR, so no bare line feed survives.
      EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), std::count(stored.begin(), stored.end(), '\r'));
      EXPECT_EQ(stored.find('\x1b'), std::string::npos) << stored;
    }
    CMimeHeaderField again;
    ASSERT_GT(again.Load(stored.data(), static_cast<std::int32_t>(stored.size())), 0);
    EXPECT_EQ(again.value, field.value);
    // Any edit marks the value as changed, so Store must encode it again rather than replay the
    // loaded text.
    field.value += "!";
    const std::string changed = storeField(field);
    EXPECT_NE(changed, c.line);
    CMimeHeaderField reloaded;
    ASSERT_GT(reloaded.Load(changed.data(), static_cast<std::int32_t>(changed.size())), 0);
    // Address lists break after their commas: the same value, other folds.
    const auto unfolded = [](std::string v) {
      for (std::size_t at = v.find("\r\n\t"); at != std::string::npos; at = v.find("\r\n\t")) v.replace(at, 3, " ");
      for (std::size_t at = v.find("  "); at != std::string::npos; at = v.find("  ")) v.erase(at, 1);
      return v;
    };
    EXPECT_EQ(unfolded(reloaded.value), unfolded(field.value));
  }
}

// Every control byte of a loaded value is seen wherever it stands, also in
// the long runs tested eight bytes at a time: the value is encoded afresh
// and the byte never comes back raw.  Tabs and folds alone keep the text
// as it came.
TEST(HeaderField, ControlBytesAreSeenAtEveryPosition) {
  const std::string words = "A subject of plain words, long enough for a few runs";
  for (const char control : {'\x01', '\x1b', '\x1f', '\x7f', '\t'}) {
    // Every position except the first and last byte, so each offset within the eight-byte runs is
    // covered.
    for (std::size_t at = 1; at + 1 < words.size(); ++at) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(control) << " at " << at);
      std::string value = words;
      value[at] = control;
      const std::string line = "Subject: " + value + "\r\n";
      CMimeHeaderField field;
      ASSERT_EQ(field.Load(line.data(), static_cast<std::int32_t>(line.size())), static_cast<std::int32_t>(line.size()));
      const std::string stored = storeField(field);
      // A tab counts as a blank: the loaded line comes back unchanged. Every other control byte
      // must not appear raw in the stored text.
      if (control == '\t') {
        EXPECT_EQ(stored, line);
      } else {
        EXPECT_EQ(stored.find(control), std::string::npos) << stored;
      }
    }
  }
}

}  // namespace
