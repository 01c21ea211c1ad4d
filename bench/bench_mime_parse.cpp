// Our message parser against GMime 3 on the same generated messages (1 KB to
// 10 MB, with Base64 and quoted-printable attachments), plus our store.
// Prints MB/s for both parsers and the ratio ours / GMime (above 1 is faster
// than GMime).  GMime leaves contents encoded while it parses; ours decodes
// every part as it goes, so the ratio is conservative.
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

void gmimeParse(benchmark::State& state) {
  const std::string& text = messageOf(state.range(0));
  GByteArray* bytes = g_byte_array_new();
  g_byte_array_append(bytes, reinterpret_cast<const guint8*>(text.data()), static_cast<guint>(text.size()));
  GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(bytes);  // the stream owns the array
  for (auto _ : state) {
    g_mime_stream_reset(stream);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    benchmark::DoNotOptimize(message);
    if (message) g_object_unref(message);
    g_object_unref(parser);
  }
  g_object_unref(stream);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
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
BENCHMARK(gmimeParse)->Name("parse/gmime")->Apply(sizes);
BENCHMARK(ourStore)->Name("store/ours")->Apply(sizes);

void printRatios() {
  std::printf("\n%-10s %14s %14s %8s\n", "size", "ours MB/s", "gmime MB/s", "ratio");
  for (const char* size : {"1024", "102400", "1048576", "10485760"}) {
    const std::string mine = std::string("parse/ours/") + size;
    const std::string peer = std::string("parse/gmime/") + size;
    if (!g_rates.count(mine) || !g_rates.count(peer)) continue;
    std::printf("%-10s %14.0f %14.0f %8.2f\n", size, g_rates[mine], g_rates[peer],
                g_rates[mine] / g_rates[peer]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_mime_init();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter(g_rates, true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printRatios();
  g_mime_shutdown();
  return 0;
}
