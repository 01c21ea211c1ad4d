/*
 * Routes CRC-32 and SHA-1 work to an accelerated kernel or the portable one. Processor support is
 * tested once per process. The test switch is read on every call, so tests can flip it between
 * calls.
 */
#include "transfer/checksum/ChecksumKernels.h"

#include <atomic>

namespace checksum_kernels {
namespace {

std::atomic<bool> g_forcePortable{false};

// Below this size the carry-less path has nothing to fold.
constexpr std::size_t kPclmulMinimum = 64;

}  // namespace

void forcePortable(bool on) { g_forcePortable.store(on, std::memory_order_relaxed); }

bool portableForced() { return g_forcePortable.load(std::memory_order_relaxed); }

std::uint32_t crc32Update(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
  // Initialised once, on the first call.
  static const bool accelerated = cpuHasPclmul();
  // Inputs under 64 bytes always take the portable path.
  if (accelerated && size >= kPclmulMinimum && !portableForced())
    return crc32Pclmul(reg, data, size);
  return crc32Portable(reg, data, size);
}

void sha1Blocks(Sha1State& state, const std::uint8_t* data, std::size_t blocks) {
  static const bool accelerated = cpuHasShaNi();
  if (accelerated && !portableForced())
    sha1ShaNi(state, data, blocks);
  else
    sha1Portable(state, data, blocks);
}

}  // namespace checksum_kernels
