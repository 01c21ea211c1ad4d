/*
 * Answers one audio compression metric, the largest format record size, from a single atomic
 * value; tests may set it, and reset restores the GSM 6.10 record's size.
 */
#include "platform/media/AudioCompression.h"

#include <atomic>

namespace media {
namespace {
std::atomic<DWORD> gLargestFormatSize{sizeof(GSM610WAVEFORMAT)};
}  // namespace

MMRESULT acmMetrics(const void* object, UINT metric, void* value) {
  if (value == nullptr) return MMSYSERR_INVALPARAM;
  // Only the driver-wide query of this one metric is answered; a non-null object or any other
  // metric gets ACMERR_NOTPOSSIBLE.
  if (object != nullptr || metric != ACM_METRIC_MAX_SIZE_FORMAT) return ACMERR_NOTPOSSIBLE;
  *static_cast<DWORD*>(value) = gLargestFormatSize.load();
  return MMSYSERR_NOERROR;
}

void AudioCompression::setLargestFormatSize(DWORD size) { gLargestFormatSize = size; }

void AudioCompression::reset() { gLargestFormatSize = sizeof(GSM610WAVEFORMAT); }

}  // namespace media
