// The pop-up notice box (see message_box.h).
#include "widgets/message_box.h"

#include <algorithm>

#include "console/console.h"
#include "console/direct_video.h"
#include "console/run_parts.h"

namespace morvane {
namespace {

constexpr int kShadowColor = 8;  // dark grey on black, characters kept
constexpr int kMaxLines = 23;
constexpr int kMaxLineWidth = 75;  // widest box that still starts on column 1

struct BoxState {
  bool shown = false;
  int top = 0;
  int bottom = 0;  // the save area covers rows top .. bottom + 1
  SavedArea saved;
};

BoxState& Box() { return RunPart<BoxState>(); }

}  // namespace

std::vector<std::string> BreakMessageLines(std::string_view text, int LineWidth) {
  std::vector<std::string> lines;
  const int width = std::clamp(LineWidth, 1, kMaxLineWidth);
  const int length = static_cast<int>(text.size());
  // Positions are 1-based; a position beyond the end holds no character.
  auto blank_at = [&](int pos) { return pos >= 1 && pos <= length && text[pos - 1] == ' '; };
  int p = 1;
  do {
    while (blank_at(p)) ++p;
    int e = p + width;
    while (!blank_at(e) && e <= length && e > p) --e;
    int next = e + 1;
    if (e == p) {
      // No blank to break at: cut the word at the width and carry on with
      // its next character, so nothing of the text is dropped.
      e = p + width;
      next = e;
    }
    const int first = std::min(p, length + 1);
    const int last = std::min(e - 1, length);
    lines.emplace_back(last >= first ? text.substr(first - 1, last - first + 1) : std::string_view{});
    p = next;
  } while (p <= length);
  return lines;
}

bool MessageBoxShown() { return Box().shown; }

void MessageBox(const std::string& Message, int LineWidth, const ColorScheme& colors) {
  BoxState& box = Box();
  if (Message.empty()) {
    if (box.shown) {
      RestoreRect(box.top, 1, box.bottom + 1, 80, box.saved);
      box.saved.clear();
      box.saved.shrink_to_fit();
      box.shown = false;
    }
    return;
  }

  const int width = std::clamp(LineWidth, 1, kMaxLineWidth);
  std::vector<std::string> lines = BreakMessageLines(Message, width);
  if (static_cast<int>(lines.size()) > kMaxLines) lines.resize(kMaxLines);
  const int n = static_cast<int>(lines.size());

  // The box starts on the cursor's row; one that would run off the bottom
  // of the screen is raised until its bottom frame stands on row 25.
  int top = ScreenCursorRow();
  top = std::clamp(top, 1, 25 - (n + 1));
  const int bottom = std::min(top + n + 1, 24);

  box.saved = SaveArea(top, 1, bottom + 1, 80);
  box.top = top;
  box.bottom = bottom;

  const int left = 40 - (width + 4) / 2;
  const auto span = static_cast<std::size_t>(width + 2);
  // One frame or inside row: the left glyph, width + 2 fill cells, the right glyph.
  auto frame_row = [span](char left_glyph, char fill, char right_glyph) {
    std::string row(span + 2, fill);
    row.front() = left_glyph;
    row.back() = right_glyph;
    return row;
  };
  MoveCursor(top, left);
  MouseFastPrint(frame_row('\xC9', '\xCD', '\xBB'), colors.FrameColor);
  const std::string inside = frame_row('\xBA', ' ', '\xBA');
  for (int i = 1; i <= n; ++i) {
    MoveCursor(top + i, left);
    MouseFastPrint(inside, colors.FrameColor);
    MoveCursor(top + i, left + 2);
    MouseFastPrint(lines[static_cast<std::size_t>(i - 1)], colors.TextColor);
  }
  MoveCursor(top + n + 1, left);
  MouseFastPrint(frame_row('\xC8', '\xCD', '\xBC'), colors.FrameColor);

  // Shadow: two columns right of the box, one row below it; only the part
  // that lies on the screen is painted.
  const int shadow_left = left + width + 4;
  const int shadow_right = std::min(shadow_left + 1, 80);
  if (shadow_left <= 80) PaintRect(top + 1, shadow_left, top + n + 1, shadow_right, kShadowColor);
  if (top + n + 2 <= 25) {
    PaintRect(top + n + 2, left + 2, top + n + 2, std::min(left + width + 5, 80), kShadowColor);
  }

  box.shown = true;
  MoveCursor(top + n + 1, left);
}

}  // namespace morvane
