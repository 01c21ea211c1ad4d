#include "transfer/checksum/TCRCBase.h"

#include "transfer/checksum/TCRC32.h"
#include "transfer/checksum/TMD5Checksum.h"
#include "transfer/checksum/TQvxChecksum.h"
#include "transfer/checksum/TSHA1Checksum.h"

std::shared_ptr<TCRCBase> createChecksum(std::int32_t type) {
  switch (type) {
    case 0:
      return std::make_shared<TCRC32>();
    case 1:
      return std::make_shared<TMD5Checksum>();
    case 2:
      return std::make_shared<TSHA1Checksum>();
    default:
      // Every unknown number means the combined value: pages pass 3, -1,
      // 100 and more for it.
      return std::make_shared<TQvxChecksum>();
  }
}
