/*
 * Keeps the library's replaceable clock and random source in function-local statics and builds
 * part boundaries from them. makeBoundary reseeds the source from now() on every call, so
 * boundaries made within one second draw the same numbers and only the counter sets them apart.
 */
#include "mail/mime/MimeEnvironment.h"

#include <cstdio>

namespace mime {
namespace {

Clock& clockSlot() {
  static Clock clock;
  return clock;
}

std::unique_ptr<RandomSource>& randomSlot() {
  static std::unique_ptr<RandomSource> source = std::make_unique<Rand15>();
  return source;
}

int counter = 0;

}  // namespace

void setClock(Clock clock) { clockSlot() = std::move(clock); }

void setRandomSource(std::unique_ptr<RandomSource> source) {
  randomSlot() = source ? std::move(source) : std::make_unique<Rand15>();
}

std::time_t now() { return clockSlot() ? clockSlot()() : std::time(nullptr); }

RandomSource& randomSource() { return *randomSlot(); }

void resetBoundaryCounter() { counter = 0; }

std::string makeBoundary() {
  RandomSource& random = randomSource();
  random.Seed(static_cast<std::uint32_t>(now()));
  ++counter;
  const int r1 = random.Next();
  const int r2 = random.Next();
  char buf[80];
  std::snprintf(buf, sizeof buf, "__=_Quilvane_Part_Boundary_%03d_%06d.%06d_=__", counter, r2, r1);
  // The printed counter cycles through 1 to 9.
  if (counter >= 9) counter = 0;
  return buf;
}

}  // namespace mime
