// Our message parser against GMime 3 on the same generated messages (1 KB to
// 10 MB, with Base64 and quoted-printable attachments), plus our store.
//
// Loading a message decodes every part's content, while GMime's parser only
// finds the parts and leaves each content encoded until it is asked for.  So
// GMime is timed twice: "gmime" parses and then decodes every leaf part into
// memory, the same work as ours, and "gmime-lazy" only parses.  Before timing,
// both parsers must find the same leaf parts with the same decoded bytes.
// Prints MB/s and the ratios ours / GMime (above 1 is faster than GMime).
#include <benchmark/benchmark.h>
#include <gmime/gmime.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mail/mime/CMimeBody.h"
#include "bench/RateReporter.h"

namespace {

// A message of about `size` bytes: a text body, a quoted-printable text
// attachment and a Base64 binary attachment.
std::string makeMessage(std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  CMimeMessage message;
  message.SetFieldValue("From", "\"Alice Example\" <alice@example.org>");
  message.SetFieldValue("To", "bob@example.net, carol@example.com");
  message.SetFieldValue("Subject", "Benchmark message");
  message.SetFieldValue("Date", "Tue, 5 Mar 2024 09:07:03 +0800");
  message.SetFieldValue("MIME-Version", "1.0");
  message.SetBoundary("bench-boundary-outer");

  CMimeBody* body = message.CreateChild();
  body->SetFieldValue("Content-Type", "text/plain; charset=\"us-ascii\"");
  const std::string hello = "Hello,\r\nthe attachments follow.\r\n";
  body->SetContent(hello.data(), static_cast<std::int32_t>(hello.size()));

  const std::size_t share = size > 600 ? (size - 600) / 2 : 64;
  std::string text;
  while (text.size() < share * 3 / 4) {
    const int word = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < word; ++i)
      text += static_cast<char>(random() % 8 ? 'a' + random() % 26 : 0xC0 + random() % 32);
    text += random() % 12 ? " " : "\r\n";
  }
  CMimeBody* notes = message.CreateChild();
  notes->SetFieldValue("Content-Type", "text/plain; charset=\"iso-8859-1\"; name=\"notes.txt\"");
  notes->SetFieldValue("Content-Transfer-Encoding", "quoted-printable");
  notes->SetContent(text.data(), static_cast<std::int32_t>(text.size()));

  std::string binary(share * 3 / 4, '\0');
  for (auto& c : binary) c = static_cast<char>(random() & 0xFF);
  CMimeBody* file = message.CreateChild();
  file->SetFieldValue("Content-Type", "application/octet-stream; name=\"data.bin\"");
  file->SetFieldValue("Content-Disposition", "attachment; filename=\"data.bin\"");
  file->SetFieldValue("Content-Transfer-Encoding", "base64");
  file->SetContent(binary.data(), static_cast<std::int32_t>(binary.size()));

  std::string out(static_cast<std::size_t>(message.GetLength()), '\0');
  out.resize(static_cast<std::size_t>(message.Store(out.data(), static_cast<std::int32_t>(out.size()))));
  return out;
}

const std::string& messageOf(std::int64_t size) {
  static std::map<std::int64_t, std::string> cache;
  auto it = cache.find(size);
  if (it == cache.end()) it = cache.emplace(size, makeMessage(static_cast<std::size_t>(size))).first;
  return it->second;
}

std::map<std::string, double> g_rates;

void ourParse(benchmark::State& state) {
  const std::string& text = messageOf(state.range(0));
  for (auto _ : state) {
    CMimeMessage message;
    benchmark::DoNotOptimize(message.Load(text.data(), static_cast<std::int32_t>(text.size())));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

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
        if (!content) return;
        const gint64 encoded = g_mime_stream_length(g_mime_data_wrapper_get_stream(content));
        GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(encoded > 0 ? encoded : 0));
        GMimeStream* out = g_mime_stream_mem_new_with_byte_array(bytes);
        g_mime_data_wrapper_write_to_stream(content, out);
        benchmark::DoNotOptimize(bytes->data);
        if (auto* kept = static_cast<std::vector<std::string>*>(data))
          kept->emplace_back(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
      },
      keep);
}

void gmimeParse(benchmark::State& state, bool decode) {
  const std::string& text = messageOf(state.range(0));
  GMimeStream* stream = gmimeStreamOf(text);
  for (auto _ : state) {
    GMimeMessage* message = gmimeParseStream(stream);
    benchmark::DoNotOptimize(message);
    if (!message) continue;
    if (decode) gmimeDecodeLeaves(message, nullptr);
    g_object_unref(message);
  }
  g_object_unref(stream);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Whether both parsers find the same leaf parts with the same decoded bytes.
bool sameParts(std::int64_t size) {
  const std::string& text = messageOf(size);
  CMimeMessage ours;
  ours.Load(text.data(), static_cast<std::int32_t>(text.size()));
  std::vector<CMimeBody*> leaves;
  collectLeafParts(&ours, leaves);
  std::vector<std::string> mine;
  for (CMimeBody* leaf : leaves) mine.emplace_back(leaf->content() ? leaf->content() : "", leaf->contentLength());

  GMimeStream* stream = gmimeStreamOf(text);
  GMimeMessage* message = gmimeParseStream(stream);
  std::vector<std::string> peer;
  if (message) {
    gmimeDecodeLeaves(message, &peer);
    g_object_unref(message);
  }
  g_object_unref(stream);
  return mine.size() == 3 && mine == peer;
}

void ourStore(benchmark::State& state) {
  const std::string& text = messageOf(state.range(0));
  CMimeMessage message;
  message.Load(text.data(), static_cast<std::int32_t>(text.size()));
  std::string out(static_cast<std::size_t>(message.GetLength()), '\0');
  for (auto _ : state) {
    benchmark::DoNotOptimize(message.Store(out.data(), message.GetLength()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t size : {1 << 10, 100 << 10, 1 << 20, 10 << 20}) b->Arg(size);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(ourParse)->Name("parse/ours")->Apply(sizes);
BENCHMARK_CAPTURE(gmimeParse, decoded, true)->Name("parse/gmime")->Apply(sizes);
BENCHMARK_CAPTURE(gmimeParse, lazy, false)->Name("parse/gmime-lazy")->Apply(sizes);
BENCHMARK(ourStore)->Name("store/ours")->Apply(sizes);

void printRatios() {
  std::printf("\n%-10s %10s %10s %10s %8s %8s\n", "size", "ours MB/s", "gmime", "gmime-lazy", "ratio",
              "lazy");
  for (const char* size : {"1024", "102400", "1048576", "10485760"}) {
    const double mine = g_rates[std::string("parse/ours/") + size];
    const double peer = g_rates[std::string("parse/gmime/") + size];
    const double lazy = g_rates[std::string("parse/gmime-lazy/") + size];
    if (mine <= 0 || peer <= 0) continue;
    std::printf("%-10s %10.0f %10.0f %10.0f %8.2f %8.2f\n", size, mine, peer, lazy, mine / peer,
                lazy > 0 ? mine / lazy : 0.0);
  }
  std::printf("ratio: ours / GMime parsing and decoding every part; lazy: ours / GMime parsing only\n");
}

}  // namespace

int main(int argc, char** argv) {
  g_mime_init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (std::int64_t size : {1 << 10, 100 << 10, 1 << 20, 10 << 20}) {
    if (sameParts(size)) continue;
    std::fprintf(stderr, "GMime and our parser disagree on the %lld-byte message\n", static_cast<long long>(size));
    return 1;
  }
  RateReporter reporter(g_rates, true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printRatios();
  g_mime_shutdown();
  return 0;
}
