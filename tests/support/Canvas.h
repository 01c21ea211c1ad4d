#pragma once
// A memory DC over a small bitmap, for drawing tests that compare pixels.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Gdi.h"

namespace qvtest {

class Canvas {
 public:
  Canvas(int w, int h)
      : w_(w), h_(h), dc_(win::CreateCompatibleDC(nullptr)), bitmap_(win::CreateCompatibleBitmap(dc_.get(), w, h)) {
    old_ = win::SelectObject(dc_.get(), win::asObject(bitmap_.get()));
  }
  ~Canvas() { win::SelectObject(dc_.get(), old_); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  win::HDC dc() const { return dc_.get(); }
  // Every pixel set to colour(x, y), one by one, so the fixture does not
  // rely on the fills under test.
  void paint(const std::function<win::COLORREF(int, int)>& colour) {
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) win::SetPixel(dc(), x, y, colour(x, y));
  }
  void fill(win::COLORREF c) {
    paint([c](int, int) { return c; });
  }
  win::PixelBuffer pixels() const { return win::bitmapPixels(bitmap_.get()); }
  int count(win::COLORREF c) const {
    int n = 0;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) n += win::GetPixel(dc(), x, y) == c;
    return n;
  }
  // Rows of '#' (not the background) and '.', for small exact pictures.
  std::string picture(win::COLORREF background) const {
    std::string out;
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) out += win::GetPixel(dc(), x, y) == background ? '.' : '#';
      out += '\n';
    }
    return out;
  }

 private:
  int w_, h_;
  win::UniqueDC dc_;
  win::UniqueBitmap bitmap_;
  win::HGDIOBJ old_ = nullptr;
};

}  // namespace qvtest
