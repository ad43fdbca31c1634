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

#include "platform/terminal/terminal.h"

namespace morvane {

// One saved cell: the whole cell, its character as shown (wide ones too)
// and its attribute. As a number it is the word of a PC's video memory,
// the code page 437 byte in the low byte and the attribute in the high, and
// a word put into it is that cell.
struct SavedCell {
  ScreenCell cell;
  SavedCell() = default;
  SavedCell(int word)  // NOLINT(google-explicit-constructor)
      : cell{CellGlyph(word & 0xFF), static_cast<std::uint8_t>((word >> 8) & 0xFF)} {}
  operator int() const {  // NOLINT(google-explicit-constructor)
    return static_cast<std::uint8_t>(cell.ch) | (cell.attr << 8);
  }
};

// One saved cell per screen cell, row by row.
using SavedArea = std::vector<SavedCell>;

int DetectDisplayType();  // 7 on a colour terminal, 1 without colours or with NO_COLOR

void FastPrint(std::string_view text, int color);
void FastPrintOnPage(std::string_view text, int color, int page);
void MouseFastPrint(std::string_view text, int color);
void FastPrintAt(std::string_view text, int row, int column, int color);
void FastPrintDirect(std::string_view text, int color, int adapter_class, int row, int column);
void ReadScreenText(int row, int column, std::string& text);
void PrintArrayWindow(const std::string* first, int rows, int first_char, int width, int color);

// Text as people write it (UTF-8), one grapheme per cell and two for a wide
// one (console.h's PrintUtf8), at most `columns` columns (-1: to the row's
// end) from the given cell on, never past the row's end; a wide character
// that would not fit whole there leaves a blank. Writes only the columns
// the text takes.
void FastPrintUtf8At(std::string_view text, int row, int column, int color, int columns = -1);
// Cells laid out beforehand (CellsOfText), one per column, within the row.
void FastPrintCells(std::span<const CellGlyph> glyphs, int row, int column, int color);
// The text shown in `columns` cells from the given cell on, as UTF-8.
std::string ReadScreenUtf8(int row, int column, int columns);
// PrintArrayWindow over lines of UTF-8: each row shows the screen columns
// first_column .. first_column + width - 1 of its line, blank-padded; a
// wide character cut by either edge of the window shows as a blank.
void PrintArrayWindowUtf8(const std::string* first, int rows, int first_column, int width, int color);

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
void SaveRect(int top, int left, int bottom, int right, std::span<SavedCell> buffer);
void RestoreRect(int top, int left, int bottom, int right, std::span<const SavedCell> buffer);
void SaveRectPage0(int top, int left, int bottom, int right, std::span<SavedCell> buffer);
void RestoreRectPage0(int top, int left, int bottom, int right, std::span<const SavedCell> buffer);
// Convenience: a SavedArea sized for the rectangle.
SavedArea SaveArea(int top, int left, int bottom, int right);

// Mouse pointer. MouseReset returns -1 when a mouse answers, else 0.
int MouseReset();
void MouseShow();
void MouseHide();
void MouseSetPos(int x, int y);

}  // namespace morvane
