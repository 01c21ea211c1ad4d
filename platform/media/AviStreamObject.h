#pragma once
// Inside the AVI file library: what a stream handle points to.  File
// streams and compressed streams implement it; the library's functions
// check their arguments and forward here.

#include <atomic>

#include "platform/media/AviFile.h"

namespace media {

struct AviStreamObject {
  AviStreamObject() = default;
  virtual ~AviStreamObject() = default;
  AviStreamObject(const AviStreamObject&) = delete;
  AviStreamObject& operator=(const AviStreamObject&) = delete;

  void addRef() { refs.fetch_add(1); }
  DWORD release() {
    const DWORD left = refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  virtual AVISTREAMINFOW info() = 0;
  virtual HRESULT readFormat(LONG position, void* format, LONG* size) = 0;
  virtual HRESULT setFormat(LONG, const void*, LONG) { return AVIERR_READONLY; }
  virtual LONG start() = 0;
  virtual LONG length() = 0;
  // As AVIStreamRead, with the position already checked to lie in the stream.
  virtual HRESULT read(LONG start, LONG samples, void* buffer, LONG bufferSize, LONG* bytes, LONG* samplesRead) = 0;
  virtual HRESULT write(LONG, LONG, const void*, LONG, DWORD, LONG*, LONG*) { return AVIERR_READONLY; }
  // Whether a decoder can start at the sample (position checked as for read).
  virtual bool isKeyFrame(LONG) { return true; }

  std::atomic<DWORD> refs{1};
};

// Copies a known-size format into the caller's buffer as AVIStreamReadFormat
// does: the size alone when there is no buffer, as much as fits otherwise.
HRESULT copyFormat(const void* format, LONG formatSize, void* buffer, LONG* size);

// Makes the compressed stream over a source (VideoCodecs.cpp).
HRESULT makeCompressedStream(AviStreamObject* source, const AVICOMPRESSOPTIONS& options, AviStreamObject** made);

}  // namespace media
