/*
 * Checks the helpers that read a parsed message for a page: which part holds the main text, how
 * folded header fields are unfolded and decoded, and how leaf parts are numbered. Each test builds
 * MIME text, loads it into a CMimeMessage or CMimeParse, and compares what the mailview functions
 * return with the expected strings. Messages are built by nesting calls to multipart around the
 * fixed leaf parts below, so each case reads as the tree it stands for.
 */
#include "mail/MessageView.h"

#include "mail/CMimeParse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A multipart part of `type` around `parts`, with a boundary of its own.
std::string multipart(const std::string& type, const std::vector<std::string>& parts,
                      const std::string& parameters = "") {
  // The static counter gives each call its own boundary (b1, b2, ...), so nested calls never share
  // one and an inner delimiter line cannot be taken for an outer one.
  static int count = 0;
  const std::string boundary = "b" + std::to_string(++count);
  std::string text = "Content-Type: " + type + "; boundary=\"" + boundary + "\"" + parameters + "\r\n\r\n";
  // The CR LF after each part belongs to the next delimiter line, so a part's content ends without
  // a line break: kPlain reads back as "plain text" exactly.
  for (const auto& part : parts) text += "--" + boundary + "\r\n" + part + "\r\n";
  return text + "--" + boundary + "--\r\n";
}

// Leaf parts with short, distinct contents, so each expected main text or leaf content names the
// part it came from.
const std::string kPlain = "Content-Type: text/plain\r\n\r\nplain text";
const std::string kHtml = "Content-Type: text/html\r\n\r\n<p>html</p>";
const std::string kPdf = "Content-Type: application/pdf; name=a.pdf\r\nContent-Disposition: attachment\r\n\r\nPDF";
const std::string kSignature = "Content-Type: application/x-pkcs7-signature; name=smime.p7s\r\n\r\nSIG";
const std::string kImage = "Content-Type: image/gif\r\n\r\nGIF";
// A whole Content-Type value with parameters, passed as multipart's type; the boundary parameter
// is appended after micalg.
const std::string kSigned = "multipart/signed; protocol=\"application/x-pkcs7-signature\"; micalg=sha-256";

std::string mainText(const std::string& text) {
  CMimeMessage message;
  message.Load(text.data(), static_cast<std::int32_t>(text.size()));
  const CMimeBody* part = mailview::findMainTextPart(message);
  return part ? mailview::contentOf(*part) : "<none>";
}

// The signed content and the first part of other nested multiparts (the
// root of related parts, a forwarded message's text in a nested mixed) are
// searched; html is preferred over plain; only the first alternative is
// entered; a part without Content-Type is plain text, but in a digest.
TEST(MainTextPart, SignedRelatedAndAlternativeShapes) {
  // Built once and reused by several cases; each case is a message of its own, so the shared
  // boundary never meets itself.
  const std::string alternative = multipart("multipart/alternative", {kPlain, kHtml});
  const struct {
    const char* what;
    std::string text, main;
  } cases[] = {
      {"signed mixed with alternative",
       multipart(kSigned, {multipart("multipart/mixed", {alternative, kPdf}), kSignature}), "<p>html</p>"},
      {"signed mixed with plain", multipart(kSigned, {multipart("multipart/mixed", {kPlain, kPdf}), kSignature}),
       "plain text"},
      {"signed alternative", multipart(kSigned, {alternative, kSignature}), "<p>html</p>"},
      {"signed plain", multipart(kSigned, {kPlain, kSignature}), "plain text"},
      {"signed twice",
       multipart(kSigned,
                 {multipart(kSigned, {multipart("multipart/mixed", {kPlain, kPdf}), kSignature}), kSignature}),
       "plain text"},
      {"signed inside mixed", multipart("multipart/mixed", {multipart(kSigned, {kHtml, kSignature}), kPdf}),
       "<p>html</p>"},
      {"related child named by its root's type",
       multipart("multipart/mixed", {multipart("multipart/related", {kHtml, kImage}, "; type=\"text/html\""), kPdf}),
       "<p>html</p>"},
      {"related inside alternative",
       multipart("multipart/alternative", {kPlain, multipart("multipart/related", {kHtml, kImage})}), "<p>html</p>"},
      {"related whose root is an alternative",
       multipart("multipart/related", {alternative, kImage}, "; type=\"multipart/alternative\""), "<p>html</p>"},
      {"html over plain", multipart("multipart/mixed", {kPlain, kHtml}), "<p>html</p>"},
      {"the first alternative ends the search",
       multipart("multipart/mixed", {multipart("multipart/alternative", {kPlain}), kHtml}), "plain text"},
      {"a forwarded message's text in a nested mixed",
       multipart("multipart/mixed", {multipart("multipart/mixed", {kPlain, kImage}), kPdf}), "plain text"},
      {"a nested mixed counts as its first part",
       multipart("multipart/mixed", {multipart("multipart/mixed", {kImage, kPlain}), kPdf}), "<none>"},
      {"alternative inside a nested mixed",
       multipart("multipart/mixed", {multipart("multipart/mixed", {alternative, kImage}), kPdf}), "<p>html</p>"},
      {"a part without header fields", multipart("multipart/mixed", {"\r\nbare text", kPdf}), "bare text"},
      {"a part without Content-Type",
       multipart("multipart/mixed", {kImage, "Content-Disposition: inline\r\n\r\ninline text"}), "inline text"},
      {"html over a part without Content-Type", multipart("multipart/mixed", {"\r\nbare text", kHtml}),
       "<p>html</p>"},
      {"a digest's parts are messages", multipart("multipart/digest", {"\r\nSubject: x\r\n\r\nbody"}), "<none>"},
      {"a nested digest is not searched",
       multipart("multipart/mixed", {multipart("multipart/digest", {kPlain}), kPdf}), "<none>"},
      {"no text at all", multipart(kSigned, {kPdf, kSignature}), "<none>"},
  };
  // SCOPED_TRACE names the failing shape, since all cases share one assertion.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mainText(c.text), c.main);
  }
}

// Folded values reach the page on one line, the blank after each break
// kept; the message keeps the folding for storing.
TEST(FieldText, FoldedValuesAreUnfolded) {
  // Three kinds of folding: a space fold in Subject, tab and space folds in Content-Type (one
  // inside the quoted name), and a fold between two encoded words in X-Other.
  const std::string text =
      "Subject: a long\r\n subject\r\n"
      "Content-Type: text/html;\r\n\tcharset=\"UTF-8\";\r\n name=\"long\r\n name.htm\"\r\n"
      "X-Other: =?utf-8?q?caf=C3=A9?=\r\n =?utf-8?q?_cr=C3=A8me?=\r\n\r\nbody";
  CMimeMessage message;
  // Load returns the number of bytes it consumed, here the whole text.
  ASSERT_EQ(message.Load(text.data(), static_cast<std::int32_t>(text.size())), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(mailview::fieldText(message, "Subject"), "a long subject");
  // Only the CR LF of each break is dropped: the tab after "text/html;" stays, and "long\r\n
  // name.htm" becomes "long name.htm".
  EXPECT_EQ(mailview::fieldValue(message, "Content-Type"), "text/html;\tcharset=\"UTF-8\"; name=\"long name.htm\"");
  // The blank between the two encoded words is dropped; the space before "crème" comes from the
  // "_" inside the second word.
  EXPECT_EQ(mailview::fieldText(message, "X-Other"), "caf\xc3\xa9 cr\xc3\xa8me");
  EXPECT_EQ(mailview::partName(message), "long name.htm");
  // The stored value keeps its folding, so the message can be written back unchanged.
  EXPECT_EQ(*message.GetSubject(), "a long\r\n subject");
}

// Leaves by number, depth first, as the mail object walks them.
TEST(LeafParts, ByNumberInDepthFirstOrder) {
  // Tree mixed{alternative{plain, html}, pdf, gif}: the alternative's two leaves come first, then
  // the pdf and the gif.
  const std::string text =
      multipart("multipart/mixed", {multipart("multipart/alternative", {kPlain, kHtml}), kPdf, kImage});
  CMimeParse parse;
  parse.message().Load(text.data(), static_cast<std::int32_t>(text.size()));
  ASSERT_EQ(parse.leafCount(), 4);
  const char* contents[] = {"plain text", "<p>html</p>", "PDF", "GIF"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mailview::contentOf(*parse.leafAt(i)), contents[i]);
  // A negative index gives the first leaf, as -3 shows; the index equal to the count gives
  // nullptr.
  EXPECT_EQ(parse.leafAt(-3), parse.leafAt(0));
  EXPECT_EQ(parse.leafAt(4), nullptr);
}

}  // namespace
