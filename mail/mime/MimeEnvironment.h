#pragma once

// The clock and the random source of the MIME library, injectable so that
// generated boundaries and "Date" fields are reproducible in tests.
//
// The random source is our own 15-bit generator: the boundary format prints
// each draw in six digits and assumes values of 0 to 32767, which the C
// library's rand does not promise.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace mime {

// A seeded source of values from 0 to 32767.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Seed(std::uint32_t seed) = 0;
  virtual int Next() = 0;
};

// The linear congruential generator the C standard gives as its example:
// fixed, portable and 15 bits wide.
class Rand15 final : public RandomSource {
 public:
  void Seed(std::uint32_t seed) override { state_ = seed; }
  int Next() override {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u);
  }

 private:
  std::uint32_t state_ = 1;
};

using Clock = std::function<std::time_t()>;

// Replace the clock (seconds since the epoch) or the random source; null puts
// the system clock or a fresh Rand15 back.  Main thread only, like the rest
// of the library.
void setClock(Clock clock);
void setRandomSource(std::unique_ptr<RandomSource> source);

std::time_t now();
RandomSource& randomSource();

void resetBoundaryCounter();

// A new boundary "__=_Quilvane_Part_Boundary_%03d_%06d.%06d_=__" with the
// counter and two draws from the random source, seeded with the clock.  Two
// boundaries made within one second differ in the counter only.
std::string makeBoundary();

}  // namespace mime
