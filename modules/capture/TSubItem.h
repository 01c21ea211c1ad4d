#pragma once
// The annotations drawn on a capture: line, rectangle, rounded rectangle,
// ellipse, free curve and text.  Each draws itself either as a rubber band
// (inverting, so the same band drawn twice leaves the pixels as they were)
// or in its final form.  The two points stay in the order of the drag; the
// shapes accept them either way round, and the text normalises its box.

#include <string>
#include <vector>

#include "platform/gui/Gdi.h"

namespace snapdeck {

class TSubItem {
 public:
  TSubItem(int width, win::COLORREF colour, win::POINT first, win::POINT second);
  // The shape alone, in the pen, brush and mix mode selected by Draw.
  virtual void DrawShape(win::HDC dc, bool rubber) = 0;
  virtual ~TSubItem() = default;
  TSubItem(const TSubItem&) = delete;
  TSubItem& operator=(const TSubItem&) = delete;

  // Pen of width × SM_CXBORDER in the item's colour, no fill; an inverting
  // mix mode for the rubber band, copy mode for the final form.
  void Draw(win::HDC dc, bool rubber);
  void SetSecondPoint(win::POINT point) { second = point; }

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

// The rubber band of a free curve is its growth: each new second point adds
// one segment in copy mode, never erased; the final form is one polyline.
class TSubItem_Sribble : public TSubItem {
 public:
  TSubItem_Sribble(int width, win::COLORREF colour, win::POINT first, win::POINT second);
  void DrawShape(win::HDC dc, bool rubber) override;
  const std::vector<win::POINT>& points() const { return points_; }

 private:
  std::vector<win::POINT> points_;
};

class TSubItem_Text : public TSubItem {
 public:
  // Takes the font.
  TSubItem_Text(int width, win::COLORREF colour, win::POINT first, win::POINT second, win::HFONT font);
  // Rubber band: a dash-dot box; final form: the text word-wrapped in the
  // normalised box, in the item's font and colour, with no background.
  void DrawShape(win::HDC dc, bool rubber) override;
  // Replaces (and deletes) the font.
  void SetFont(win::HFONT font) { font_.reset(font); }
  win::HFONT font() const { return font_.get(); }
  win::RECT box() const;

  std::string text;  // narrow, as typed

 private:
  win::UniqueFont font_;
};

}  // namespace snapdeck
