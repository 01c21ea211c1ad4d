#pragma once
// The annotations drawn on the chosen rectangle.

#include <string>
#include <vector>

#include "platform/gui/GdiTypes.h"

namespace snapdeck {

class TSubItem {
 public:
  TSubItem(int width, win::COLORREF colour, win::POINT first, win::POINT second)
      : width(width), colour(colour), first(first), second(second) {}
  virtual ~TSubItem() = default;
  // Rubber band: inverting, so drawing twice restores the pixels.
  void Draw(win::HDC dc, bool rubber);
  virtual void DrawShape(win::HDC dc, bool rubber) = 0;

  int width;
  win::COLORREF colour;
  win::POINT first;
  win::POINT second;
};

class TSubItem_Line : public TSubItem {
 public:
  using TSubItem::TSubItem;
  void DrawShape(win::HDC dc, bool rubber) override;
};

class TSubItem_Rect : public TSubItem {
 public:
  using TSubItem::TSubItem;
  void DrawShape(win::HDC dc, bool rubber) override;
};

class TSubItem_Rect2 : public TSubItem {
 public:
  using TSubItem::TSubItem;
  void DrawShape(win::HDC dc, bool rubber) override;
};

class TSubItem_Circle : public TSubItem {
 public:
  using TSubItem::TSubItem;
  void DrawShape(win::HDC dc, bool rubber) override;
};

class TSubItem_Sribble : public TSubItem {
 public:
  TSubItem_Sribble(int width, win::COLORREF colour, win::POINT first, win::POINT second)
      : TSubItem(width, colour, first, second), points{first} {}
  void DrawShape(win::HDC dc, bool rubber) override;
  std::vector<win::POINT> points;
};

class TSubItem_Text : public TSubItem {
 public:
  TSubItem_Text(int width, win::COLORREF colour, win::POINT first, win::POINT second, win::HFONT font)
      : TSubItem(width, colour, first, second), font(font) {}
  ~TSubItem_Text() override;
  void DrawShape(win::HDC dc, bool rubber) override;
  win::HFONT font;
  std::string text;
};

}  // namespace snapdeck
