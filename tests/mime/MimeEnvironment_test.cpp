#include "mail/mime/MimeEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mail/mime/CMimeHeader.h"

namespace {

// Fixes the clock and the random source for one test and puts them back.
class FixedEnvironment {
 public:
  explicit FixedEnvironment(std::time_t t) {
    mime::setClock([t] { return t; });
    mime::setRandomSource(nullptr);
    mime::resetBoundaryCounter();
  }
  ~FixedEnvironment() {
    mime::setClock(nullptr);
    mime::setRandomSource(nullptr);
    mime::resetBoundaryCounter();
  }
};

// A source that counts its seeds and gives scripted values.
class ScriptedRandom : public mime::RandomSource {
 public:
  void Seed(std::uint32_t seed) override { lastSeed = seed; }
  int Next() override { return next++; }
  std::uint32_t lastSeed = 0;
  int next = 40;
};

int counterOf(const std::string& boundary) {
  int counter = -1, r2 = -1, r1 = -1;
  std::sscanf(boundary.c_str(), "__=_Quilvane_Part_Boundary_%3d_%6d.%6d_=__", &counter, &r2, &r1);
  return counter;
}

TEST(Rand15, StaysWithinFifteenBitsAndRepeatsPerSeed) {
  mime::Rand15 a, b;
  a.Seed(1234);
  b.Seed(1234);
  for (int i = 0; i < 10000; ++i) {
    const int v = a.Next();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    ASSERT_EQ(v, b.Next());
  }
}

TEST(Boundary, FormatCounterAndDrawOrder) {
  FixedEnvironment env(1709600823);
  auto random = std::make_unique<ScriptedRandom>();
  ScriptedRandom* source = random.get();
  mime::setRandomSource(std::move(random));
  EXPECT_EQ(mime::makeBoundary(), "__=_Quilvane_Part_Boundary_001_000041.000040_=__");
  EXPECT_EQ(source->lastSeed, 1709600823u);
}

TEST(Boundary, TenInARowCountOneToNineThenOne) {
  FixedEnvironment env(1000);
  std::vector<int> counters;
  std::string first;
  for (int i = 0; i < 10; ++i) {
    const std::string b = mime::makeBoundary();
    if (i == 0) first = b;
    counters.push_back(counterOf(b));
    // Within one second only the counter differs.
    EXPECT_EQ(b.substr(30), first.substr(30));
  }
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
}

TEST(Boundary, SetBoundaryOnHeaderUsesGenerator) {
  FixedEnvironment env(1000);
  CMimeHeader header;
  header.SetFieldValue("Content-Type", "text/plain; charset=utf-8");
  header.SetBoundary();
  const std::string value = header.GetContentType() ? *header.GetContentType() : "";
  EXPECT_EQ(value.substr(0, 28), "multipart/mixed; boundary=\"_");
  EXPECT_EQ(value.find("charset"), std::string::npos);
  EXPECT_EQ(counterOf(header.GetBoundary()), 1);
}

}  // namespace
