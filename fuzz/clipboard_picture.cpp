// The capture module's clipboard import over any bytes on the clipboard:
// as a metafile picture (the mapping mode, the extents and the metafile, as
// the clipboard holds them) or as a DIB, chosen by the first byte.
//
// Checked: an import either refuses the picture, touching neither output,
// or writes a JPEG image file.  Run under a time limit (scripts/fuzz gives
// each input 10 seconds), the fuzzer also finds pictures that pass the
// import's bounds on size and work and still take long to draw.

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "modules/capture/ImageOutput.h"
#include "platform/gui/GdiTypes.h"
#include "platform/win/Clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qvfuzz::FuzzInput input(data, size);
  const win::UINT format = input.choose(2) == 0 ? win::CF_METAFILEPICT : win::CF_DIB;
  const std::string_view rest = input.rest();
  win::Clipboard::reset();
  win::Clipboard::setBlock(format, std::vector<win::BYTE>(rest.begin(), rest.end()));
  std::string path, mime;
  if (snapdeck::ImportClipboardImage(path, mime)) {
    FUZZ_CHECK(!path.empty() && mime == "image/jpeg");
    FUZZ_CHECK(::unlink(path.c_str()) == 0);
  } else {
    FUZZ_CHECK(path.empty());
  }
  win::Clipboard::reset();
  return 0;
}
