#pragma once
// libjpeg's error handling for our reader and writer: its default handler
// ends the process; ours jumps back to the setjmp of the call under way.

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace win::imaging {

struct JpegErrors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

inline void jumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// Points the codec's error handling at `errors`.
inline jpeg_error_mgr* useJpegErrors(JpegErrors* errors) {
  jpeg_error_mgr* manager = jpeg_std_error(&errors->base);
  manager->error_exit = jumpBack;
  return manager;
}

}  // namespace win::imaging
