// Our message parser against GMime 3 on the same messages, side by side in
// interleaved rounds (Paired.h):
//  - bulk: one generated message of 1 KB to 10 MB, a text body with a
//    quoted-printable and a Base64 attachment;
//  - attachments: a 10 MB letter with its HTML form and six attachments;
//  - real shapes: many small messages of the shapes mail programs send
//    (plain, alternative, attachments, related HTML), deeply nested
//    multiparts, and header-heavy messages (long Received chains, folded
//    fields, encoded words, long address lists);
//  - the store of the bulk message against GMime writing it out;
//  - the mail object's walk of 20,000 leaf parts by number
//    (getAttachmentName of each) against GMime visiting every leaf and
//    reading its file name: the walk must take under 0.2 s.
//
// Loading a message decodes every part's content, while GMime's parser only
// finds the parts and leaves each content encoded until it is asked for.  So
// GMime parses and then decodes every leaf part into memory, the same work
// as ours; the bulk case also runs GMime parsing alone ("lazy").  Before
// anything is timed both sides must find the same leaf parts with the same
// decoded bytes (the same names, for the walk).
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Paired.h"
#include "bench/BenchReporter.h"
#include "mail/TMime.h"
#include "mail/mime/CMimeBody.h"
#include "platform/base/utf.h"
#include "platform/fb/testing/TestBrowserHost.h"

namespace {

// ---- messages --------------------------------------------------------------

std::string stored(const CMimeBody& message) {
  std::string out(static_cast<std::size_t>(message.GetLength()), '\0');
  out.resize(static_cast<std::size_t>(message.Store(out.data(), static_cast<std::int32_t>(out.size()))));
  return out;
}

void setContent(CMimeBody& part, const std::string& bytes) {
  part.SetContent(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

CMimeBody& addPart(CMimeBody& parent, const std::string& type, const std::string& encoding, const std::string& bytes) {
  CMimeBody& part = *parent.CreateChild();
  part.SetFieldValue("Content-Type", type);
  if (!encoding.empty()) part.SetFieldValue("Content-Transfer-Encoding", encoding);
  setContent(part, bytes);
  return part;
}

// Text that looks like a letter: words, line breaks and some 8-bit bytes.
std::string letterText(std::mt19937& random, std::size_t size) {
  std::string text;
  while (text.size() < size) {
    const int word = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < word; ++i)
      text += static_cast<char>(random() % 8 ? 'a' + random() % 26 : 0xC0 + random() % 32);
    text += random() % 12 ? " " : "\r\n";
  }
  return text;
}

std::string binaryBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (auto& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

void envelope(CMimeMessage& message, std::mt19937& random, int received) {
  for (int i = 0; i < received; ++i)
    message.AddField({"Received", "from relay" + std::to_string(random() % 100) +
                                      ".example.net (relay.example.net [192.0.2." + std::to_string(i) +
                                      "])\r\n\tby mx.example.org with ESMTPS id " + std::to_string(random()) +
                                      "\r\n\tfor <bob@example.org>; Tue, 5 Mar 2024 09:07:03 +0800"});
  message.SetFieldValue("From", "\"J\xc3\xb6rg Example\" <joerg@example.org>", "UTF-8");
  message.SetFieldValue("To", "bob@example.net, carol@example.com");
  message.SetFieldValue("Subject", "Gr\xc3\xbc\xc3\x9f" "e zum Bericht " + std::to_string(random() % 1000), "UTF-8");
  message.SetFieldValue("Date", "Tue, 5 Mar 2024 09:07:03 +0800");
  message.SetFieldValue("Message-ID", "<" + std::to_string(random()) + "@example.org>");
  message.SetFieldValue("MIME-Version", "1.0");
}

// The bulk message of about `size` bytes.
std::string bulkMessage(std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  CMimeMessage message;
  envelope(message, random, 0);
  message.SetBoundary("bench-boundary-outer");
  addPart(message, "text/plain; charset=\"us-ascii\"", "", "Hello,\r\nthe attachments follow.\r\n");
  const std::size_t share = size > 600 ? (size - 600) / 2 : 64;
  addPart(message, "text/plain; charset=\"iso-8859-1\"; name=\"notes.txt\"", "quoted-printable",
          letterText(random, share * 3 / 4));
  CMimeBody& file = addPart(message, "application/octet-stream; name=\"data.bin\"", "base64",
                            binaryBytes(random, share * 3 / 4));
  file.SetFieldValue("Content-Disposition", "attachment; filename=\"data.bin\"");
  return stored(message);
}

// A letter of about `size` bytes as mail programs send one with several
// attachments: its text and HTML forms in quoted-printable, then a PDF, a
// photo, a table of figures, an archive, a chart and a data file, each in
// Base64 but the table.
std::string attachmentsMessage(std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size) + 7);
  CMimeMessage message;
  envelope(message, random, 6);
  message.SetBoundary("----=_Part_4711_1234567.1709600823000");
  CMimeBody& letter = *message.CreateChild();
  letter.SetFieldValue("Content-Type", "multipart/alternative");
  letter.SetBoundary("----=_Part_4712_7654321.1709600823000");
  addPart(letter, "text/plain; charset=\"utf-8\"", "quoted-printable", letterText(random, 6000));
  addPart(letter, "text/html; charset=\"utf-8\"", "quoted-printable", "<p>" + letterText(random, 20000) + "</p>");
  const struct {
    const char* type;
    const char* name;
    std::size_t tenths;  // of the size
    bool text;
  } files[] = {
      {"application/pdf", "report.pdf", 3, false},  {"image/jpeg", "photo.jpg", 2, false},
      {"text/csv; charset=\"iso-8859-1\"", "figures.csv", 1, true}, {"application/zip", "sources.zip", 2, false},
      {"image/png", "chart.png", 1, false},         {"application/octet-stream", "data.bin", 1, false},
  };
  for (const auto& file : files) {
    // Base64 takes four bytes for three.
    const std::size_t bytes = size / 10 * file.tenths * (file.text ? 4 : 3) / 4;
    CMimeBody& part = addPart(message, std::string(file.type) + "; name=\"" + file.name + "\"",
                              file.text ? "quoted-printable" : "base64",
                              file.text ? letterText(random, bytes) : binaryBytes(random, bytes));
    part.SetFieldValue("Content-Disposition", std::string("attachment; filename=\"") + file.name + "\"");
  }
  return stored(message);
}

// One small message of one of the shapes mail programs send.
std::string smallMessage(std::mt19937& random) {
  CMimeMessage message;
  envelope(message, random, 3);
  const auto alternative = [&](CMimeBody& parent) {
    CMimeBody& alt = *parent.CreateChild();
    alt.SetFieldValue("Content-Type", "multipart/alternative");
    alt.SetBoundary(("alt-" + std::to_string(random())).c_str());
    addPart(alt, "text/plain; charset=\"iso-8859-1\"", "quoted-printable", letterText(random, 600 + random() % 1500));
    addPart(alt, "text/html; charset=\"utf-8\"", "base64", "<p>" + letterText(random, 800 + random() % 2000) + "</p>");
  };
  switch (random() % 5) {
    case 0:
      message.SetFieldValue("Content-Type", "text/plain; charset=\"iso-8859-1\"");
      message.SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
      setContent(message, letterText(random, 1000 + random() % 2000));
      break;
    case 1:
      message.SetFieldValue("Content-Type", "multipart/alternative");
      message.SetBoundary(("top-" + std::to_string(random())).c_str());
      addPart(message, "text/plain; charset=\"iso-8859-1\"", "quoted-printable", letterText(random, 900));
      addPart(message, "text/html; charset=\"utf-8\"", "base64", "<p>" + letterText(random, 1500) + "</p>");
      break;
    case 2:
      message.SetBoundary(("top-" + std::to_string(random())).c_str());
      alternative(message);
      addPart(message, "application/pdf; name=\"report.pdf\"", "base64", binaryBytes(random, 2000 + random() % 4000))
          .SetFieldValue("Content-Disposition", "attachment; filename=\"report.pdf\"");
      break;
    case 3:
      message.SetBoundary(("top-" + std::to_string(random())).c_str());
      addPart(message, "text/plain; charset=\"utf-8\"", "8bit", letterText(random, 700));
      addPart(message, "image/jpeg; name=\"photo.jpg\"", "base64", binaryBytes(random, 3000 + random() % 5000));
      addPart(message, "text/plain; name=\"notes.txt\"", "quoted-printable", letterText(random, 900));
      break;
    default: {
      message.SetFieldValue("Content-Type", "multipart/related; type=\"text/html\"");
      message.SetBoundary(("rel-" + std::to_string(random())).c_str());
      addPart(message, "text/html; charset=\"utf-8\"", "quoted-printable", "<p>" + letterText(random, 1200) + "</p>");
      for (int i = 0; i < 2; ++i)
        addPart(message, "image/png", "base64", binaryBytes(random, 800 + random() % 1500))
            .SetFieldValue("Content-ID", "<img" + std::to_string(i) + "@example.org>");
    }
  }
  return stored(message);
}

// A multipart nested `depth` levels deep, two or three children a level.
void nest(CMimeBody& part, std::mt19937& random, int depth) {
  static const char* const kTypes[] = {"multipart/mixed", "multipart/alternative", "multipart/related"};
  part.SetFieldValue("Content-Type", kTypes[random() % 3]);
  part.SetBoundary(("n" + std::to_string(depth) + "-" + std::to_string(random())).c_str());
  const int children = 2 + static_cast<int>(random() % 2);
  for (int i = 0; i < children; ++i) {
    if (depth > 1 && random() % 3 != 0) {
      nest(*part.CreateChild(), random, depth - 1);
    } else if (random() % 2) {
      addPart(part, "text/plain; charset=\"iso-8859-1\"", "quoted-printable", letterText(random, 200 + random() % 300));
    } else {
      addPart(part, "application/octet-stream", "base64", binaryBytes(random, 200 + random() % 400));
    }
  }
}

std::string nestedMessage(std::mt19937& random) {
  CMimeMessage message;
  envelope(message, random, 2);
  nest(message, random, 6 + static_cast<int>(random() % 4));
  return stored(message);
}

// Many fields, folded and encoded, before a short body.
std::string headerHeavyMessage(std::mt19937& random) {
  CMimeMessage message;
  envelope(message, random, 30);
  std::string to;
  for (int i = 0; i < 25; ++i)
    to += std::string(i ? ", " : "") + "\"Empf\xc3\xa4nger " + std::to_string(i) + "\" <r" + std::to_string(i) +
          "@example.com>";
  message.SetFieldValue("To", to, "UTF-8");
  message.SetFieldValue("Cc", to, "UTF-8");
  std::string dkim = "v=1; a=rsa-sha256; c=relaxed/relaxed; d=example.org; s=2024;\r\n\th=from:to:subject:date; b=";
  for (int i = 0; i < 5; ++i) dkim += "\r\n\t" + std::string(70, static_cast<char>('A' + i));
  message.AddField({"DKIM-Signature", dkim});
  for (int i = 0; i < 12; ++i) message.AddField({"X-Header-" + std::to_string(i), letterText(random, 60)});
  message.SetFieldValue("Content-Type", "text/plain; charset=\"us-ascii\"");
  setContent(message, "Short body.\r\n");
  return stored(message);
}

// A message of `leaves` named text parts.
std::string manyLeavesMessage(int leaves) {
  CMimeMessage message;
  message.SetBoundary("many-leaves");
  for (int i = 0; i < leaves; ++i)
    addPart(message, "text/plain; name=\"f" + std::to_string(i) + ".txt\"", "", "x");
  return stored(message);
}

bool quick() { return benchpair::quick(); }

std::vector<std::string> corpus(std::size_t count, std::string (*make)(std::mt19937&), unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::string> messages;
  for (std::size_t i = 0; i < count; ++i) messages.push_back(make(random));
  return messages;
}

// ---- the two sides ---------------------------------------------------------

// The message text as a GMime stream that owns a copy of it.
GMimeStream* gmimeStreamOf(const std::string& text) {
  GByteArray* bytes = g_byte_array_new();
  g_byte_array_append(bytes, reinterpret_cast<const guint8*>(text.data()), static_cast<guint>(text.size()));
  return g_mime_stream_mem_new_with_byte_array(bytes);  // the stream owns the array
}

GMimeMessage* gmimeParseStream(GMimeStream* stream) {
  g_mime_stream_reset(stream);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  return message;
}

// Decodes the content of every leaf part into memory, as our Load does;
// with `keep`, the decoded bytes are appended to it.
void gmimeDecodeLeaves(GMimeMessage* message, std::vector<std::string>* keep) {
  g_mime_message_foreach(
      message,
      [](GMimeObject*, GMimeObject* part, gpointer data) {
        if (!GMIME_IS_PART(part)) return;
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
        auto* kept = static_cast<std::vector<std::string>*>(data);
        if (!content) {
          if (kept) kept->emplace_back();
          return;
        }
        const gint64 encoded = g_mime_stream_length(g_mime_data_wrapper_get_stream(content));
        GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(encoded > 0 ? encoded : 0));
        GMimeStream* out = g_mime_stream_mem_new_with_byte_array(bytes);
        g_mime_data_wrapper_write_to_stream(content, out);
        benchmark::DoNotOptimize(bytes->data);
        if (kept) kept->emplace_back(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
      },
      keep);
}

// A set of messages, each held as a GMime stream too.
struct Messages {
  explicit Messages(std::vector<std::string> texts) : texts(std::move(texts)) {
    for (const auto& text : this->texts) {
      streams.push_back(gmimeStreamOf(text));
      bytes += static_cast<double>(text.size());
    }
  }
  ~Messages() {
    for (GMimeStream* stream : streams) g_object_unref(stream);
  }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  std::vector<std::string> texts;
  std::vector<GMimeStream*> streams;
  double bytes = 0;
};

bool ourParse(const Messages& set) {
  for (const auto& text : set.texts) {
    CMimeMessage message;
    benchmark::DoNotOptimize(message.Load(text.data(), static_cast<std::int32_t>(text.size())));
  }
  return true;
}

bool gmimeParse(const Messages& set, bool decode) {
  for (GMimeStream* stream : set.streams) {
    GMimeMessage* message = gmimeParseStream(stream);
    if (!message) return false;
    if (decode) gmimeDecodeLeaves(message, nullptr);
    g_object_unref(message);
  }
  return true;
}

// Whether both parsers find the same leaf parts with the same decoded bytes.
bool sameParts(const Messages& set) {
  for (std::size_t i = 0; i < set.texts.size(); ++i) {
    CMimeMessage ours;
    ours.Load(set.texts[i].data(), static_cast<std::int32_t>(set.texts[i].size()));
    std::vector<CMimeBody*> leaves;
    collectLeafParts(&ours, leaves);
    std::vector<std::string> mine;
    for (CMimeBody* leaf : leaves) mine.emplace_back(leaf->content() ? leaf->content() : "", leaf->contentLength());
    GMimeMessage* message = gmimeParseStream(set.streams[i]);
    std::vector<std::string> peer;
    if (message) {
      gmimeDecodeLeaves(message, &peer);
      g_object_unref(message);
    }
    if (mine.empty() || mine != peer) return false;
  }
  return true;
}

// ---- the pairs -------------------------------------------------------------

// Each pair in the order registered, with what its benchpair::Pair (rounds
// and ratio target) does not hold: a time ours must stay under.
struct Note {
  std::string ours, peer;
  double maxOurSeconds = 0;  // 0: none
};
std::vector<Note>& notes() {
  static std::vector<Note> all;
  return all;
}

void addPair(const std::string& name, const std::string& ours, const std::string& peer, double bytes,
             benchpair::Target target, benchpair::Run runOurs, benchpair::Run runPeer, double maxOurSeconds = 0) {
  notes().push_back({ours, peer, maxOurSeconds});
  benchmark::RegisterBenchmark(name.c_str(),
                               [=](benchmark::State& state) {
                                 benchpair::compare(state, ours, peer, bytes, target, runOurs, runPeer);
                               })
      ->Iterations(benchpair::rounds())
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

std::string sizeName(std::size_t size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
}

void registerParsing(std::vector<std::unique_ptr<Messages>>& held) {
  const benchpair::Target asFast{1.0, "at least GMime's rate"};
  // What the parser reached before its delimiter index, and must keep.
  const benchpair::Target large{1 / 0.15, "at most 0.15 of GMime's time"};
  const benchpair::Target realShaped{1 / 0.3, "at most 0.3 of GMime's time"};
  std::vector<std::size_t> sizes = {1 << 10, 100 << 10, 1 << 20};
  if (!quick()) sizes.push_back(10 << 20);
  struct Set {
    std::string name;
    std::unique_ptr<Messages> messages;
    benchpair::Target target;
  };
  std::vector<Set> sets;
  for (const std::size_t size : sizes)
    sets.push_back({"bulk " + sizeName(size), std::make_unique<Messages>(std::vector{bulkMessage(size)}),
                    size == 10 << 20 ? large : asFast});
  const std::size_t attached = quick() ? 1 << 20 : 10 << 20;
  sets.push_back({"attachments " + sizeName(attached),
                  std::make_unique<Messages>(std::vector{attachmentsMessage(attached)}),
                  attached == 10 << 20 ? large : asFast});
  const std::size_t scale = quick() ? 1 : 5;
  sets.push_back({"small messages x" + std::to_string(400 * scale),
                  std::make_unique<Messages>(corpus(400 * scale, smallMessage, 1)), quick() ? asFast : realShaped});
  sets.push_back({"nested multiparts x" + std::to_string(40 * scale),
                  std::make_unique<Messages>(corpus(40 * scale, nestedMessage, 2)), asFast});
  sets.push_back({"header-heavy x" + std::to_string(200 * scale),
                  std::make_unique<Messages>(corpus(200 * scale, headerHeavyMessage, 3)), asFast});
  for (auto& set : sets) {
    benchpair::requireEqual(sameParts(*set.messages), "leaf parts of " + set.name);
    const Messages* m = set.messages.get();
    const auto ours = [m] { return benchpair::timed([m] { return ourParse(*m); }); };
    addPair("parse/" + set.name, "parse " + set.name, "GMime parse + decode", m->bytes, set.target, ours,
            [m] { return benchpair::timed([m] { return gmimeParse(*m, true); }); });
    if (set.name.rfind("bulk", 0) == 0)
      addPair("parse-lazy/" + set.name, "parse " + set.name, "GMime parse only", m->bytes, {}, ours,
              [m] { return benchpair::timed([m] { return gmimeParse(*m, false); }); });
    held.push_back(std::move(set.messages));
  }
}

// Ours stores the parsed bulk message; GMime writes its parsed message out.
void registerStore(std::vector<std::unique_ptr<Messages>>& held) {
  const std::size_t size = quick() ? 1 << 20 : 10 << 20;
  held.push_back(std::make_unique<Messages>(std::vector{bulkMessage(size)}));
  const Messages* m = held.back().get();
  auto ours = std::make_shared<CMimeMessage>();
  ours->Load(m->texts[0].data(), static_cast<std::int32_t>(m->texts[0].size()));
  GMimeMessage* peer = gmimeParseStream(m->streams[0]);
  benchpair::requireEqual(peer != nullptr && stored(*ours) == m->texts[0], "the stored bulk message");
  addPair("store/bulk", "store bulk " + sizeName(size), "GMime write", m->bytes, {}, [ours] {
    return benchpair::timed([&] {
      std::string out(static_cast<std::size_t>(ours->GetLength()), '\0');
      return ours->Store(out.data(), static_cast<std::int32_t>(out.size())) > 0;
    });
  }, [peer] {
    return benchpair::timed([&] {
      GMimeStream* out = g_mime_stream_mem_new();
      const bool written = g_mime_object_write_to_stream(GMIME_OBJECT(peer), nullptr, out) > 0;
      g_object_unref(out);
      return written;
    });
  });
}

// The page's loop over every leaf part by number, against GMime visiting
// every leaf; both take each leaf's file name as text.
void registerLeafWalk() {
  constexpr int kLeaves = 20000;
  static const std::string text = manyLeavesMessage(kLeaves);
  static const auto host = FB::testing::TestBrowserHost::create();
  static const auto mime = TMime::create({}, host);
  mime->parseMessage(text);
  GMimeStream* stream = gmimeStreamOf(text);
  static GMimeMessage* peer = gmimeParseStream(stream);
  g_object_unref(stream);

  const auto ourNames = [] {
    std::vector<std::u16string> names;
    const std::int32_t count = mime->getAttachmentCount();
    for (std::int32_t i = 0; i < count; ++i) names.push_back(mime->getAttachmentName(i));
    return names;
  };
  const auto peerNames = [] {
    std::vector<std::string> names;
    g_mime_message_foreach(
        peer,
        [](GMimeObject*, GMimeObject* part, gpointer data) {
          if (!GMIME_IS_PART(part)) return;
          const char* name = g_mime_part_get_filename(GMIME_PART(part));
          static_cast<std::vector<std::string>*>(data)->emplace_back(name ? name : "");
        },
        &names);
    return names;
  };
  std::vector<std::string> ours;
  for (const auto& name : ourNames()) ours.push_back(base::wideToUtf8(name));
  benchpair::requireEqual(ours.size() == kLeaves && ours == peerNames(), "names of the 20,000 leaves");
  addPair("walk/20000 leaves", "walk 20,000 leaves by number", "GMime visiting every leaf",
          static_cast<double>(text.size()), {}, benchpair::timing(ourNames), benchpair::timing(peerNames), 0.2);
}

// Each pair on one line: the medians, the ratio and which way is better.
void printSummary() {
  std::printf("\n%-36s %12s  %-26s %12s %8s  %s\n", "ours", "median", "peer", "median", "ratio", "verdict");
  for (const Note& note : notes()) {
    const benchpair::Pair& pair = benchpair::pairNamed(note.ours, note.peer);
    const double a = benchpair::median(pair.oursSeconds), b = benchpair::median(pair.peerSeconds);
    if (a <= 0 || b <= 0) continue;
    const double ratio = b / a;  // the peer's time / ours: our speed relative to the peer's
    std::string verdict = ratio >= 1 ? "ours faster (higher ratio is better)" : "ours slower (higher ratio is better)";
    if (pair.target.atLeast > 0)
      verdict += (ratio >= pair.target.atLeast ? "; met: " : "; MISSED: ") + pair.target.text;
    if (note.maxOurSeconds > 0) {
      char limit[64];
      std::snprintf(limit, sizeof limit, "under %.1f s", note.maxOurSeconds);
      verdict += std::string(a < note.maxOurSeconds ? "; met: " : "; MISSED: ") + limit;
    }
    std::printf("%-36s %9.3f ms  %-26s %9.3f ms %8.2f  %s\n", note.ours.c_str(), a * 1e3, note.peer.c_str(),
                b * 1e3, ratio, verdict.c_str());
  }
  std::printf("(medians of %d interleaved rounds; ratio = the peer's time / ours, higher is better)\n",
              benchpair::rounds());
}

}  // namespace

int main(int argc, char** argv) {
  g_mime_init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::vector<std::unique_ptr<Messages>> held;
  registerParsing(held);
  registerStore(held);
  registerLeafWalk();
  benchreport::run();
  benchmark::Shutdown();
  printSummary();
  held.clear();
  g_mime_shutdown();
  return 0;
}
