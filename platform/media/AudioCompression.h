#pragma once
// The audio compression manager's metric query, as far as the sound
// recorder asks it: the size of the largest format record any installed
// codec uses.  The codecs here are PCM and GSM 6.10, so the answer is the
// GSM 6.10 record's 20 bytes unless a test sets another.

#include "platform/media/WaveIn.h"

namespace media {

inline constexpr UINT ACM_METRIC_MAX_SIZE_FORMAT = 50;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;

// `object` must be null for a driver-wide metric; `value` receives a DWORD.
MMRESULT acmMetrics(const void* object, UINT metric, void* value);

class AudioCompression {
 public:
  static void setLargestFormatSize(DWORD size);
  static void reset();
};

}  // namespace media
