// Direct video and window services: coloured text straight into cells
// without moving the cursor, frames, rectangles, scrolls, saving and
// restoring areas, reading text back, the display type and the mouse
// pointer. Colour 255 (or -1) writes characters only. Page -1 (or 255 where
// taken) is the displayed page; only page 0 exists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One word per cell, row by row: character in the low byte, attribute in the high.
using SavedArea = std::vector<std::uint16_t>;

int DetectDisplayType();  // 7 on a colour terminal, 1 without colours or with NO_COLOR

void FastPrint(std::string_view text, int color);
void FastPrintOnPage(std::string_view text, int color, int page);
void MouseFastPrint(std::string_view text, int color);
void FastPrintAt(std::string_view text, int row, int column, int color);
void FastPrintDirect(std::string_view text, int color, int adapter_class, int row, int column);
void ReadScreenText(int row, int column, std::string& text);
void PrintArrayWindow(const std::string* first, int rows, int first_char, int width, int color);

void DrawBox(int top, int left, int bottom, int right, int style, int color);
void DrawBoxOnPage(int top, int left, int bottom, int right, int style, int color, int page);
void ClearRectOnPage(int top, int left, int bottom, int right, int color, int page);
void PaintRect(int top, int left, int bottom, int right, int color);
void PaintRectOnPage(int top, int left, int bottom, int right, int color, int page);
void ScrollRectUp(int top, int left, int bottom, int right, int count, int page);
void ScrollRectDown(int top, int left, int bottom, int right, int count, int page);
void ScrollRectLeft(int top, int left, int bottom, int right, int count, int page);
void ScrollRectRight(int top, int left, int bottom, int right, int count, int page);

// The buffer holds at least (bottom-top+1)*(right-left+1) words.
void SaveRect(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer);
void RestoreRect(int top, int left, int bottom, int right, std::span<const std::uint16_t> buffer);
void SaveRectPage0(int top, int left, int bottom, int right, std::span<std::uint16_t> buffer);
void RestoreRectPage0(int top, int left, int bottom, int right, std::span<const std::uint16_t> buffer);
// Convenience: a SavedArea sized for the rectangle.
SavedArea SaveArea(int top, int left, int bottom, int right);

// Mouse pointer. MouseReset returns -1 when a mouse answers, else 0.
int MouseReset();
void MouseShow();
void MouseHide();
void MouseSetPos(int x, int y);

}  // namespace morvane
