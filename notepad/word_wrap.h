// The text editor's line primitives and its word-wrap engine: inserting and
// deleting lines of the line array while keeping LastLine, pushing text past
// the right margin down into the following lines (Reflow), pulling words up
// into lines that became shorter (PullUp), and filling the whole text
// (ReflowAll). The engine never draws; it only asks for a full redraw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "notepad/text_editor.h"

namespace morvane {

// What the primitives and the engine work on: the caller's line array and
// record, and the few values the editor holds between calls.
struct EditorText {
  std::vector<std::string>* lines = nullptr;
  EditorState* state = nullptr;
  int last_index = 0;            // the array's last index
  int previous_wrap_column = 0;  // margin of the last reflow of the text
  bool mark_active = false;      // the paragraph mark is searched for
  bool redraw_requested = false;
  int working_line = 0;  // where the last PullUp stopped
  // Characters that a re-wrap out of lines could not keep (see Reflow).
  long not_kept = 0;

  std::string& Line(int n) { return (*lines)[static_cast<std::size_t>(n)]; }
  int Length(int n) { return static_cast<int>(Line(n).size()); }
};

// Blanks to put between a text and the words joined after it: 2 after ".",
// "!" or "?", 0 after a blank or for an empty text, else 1.
int SpacesAfter(std::string_view text);

// Position (1-based) of the first paragraph mark in text, 0 if none or while
// marks are not searched for.
int MarkPosition(const EditorText& text, std::string_view line);

// Line P becomes t; when P <= LastLine the lines from P on move down one
// place and LastLine grows by one. While every line is in use it changes
// nothing and returns false, so no line can fall off the end of the array.
bool InsertLine(EditorText& text, int p, std::string t);
// Removes line P when P <= LastLine: the lines below move up one place.
void DeleteLine(EditorText& text, int p);

// Pushes the text past WrapColumn (and after a paragraph mark) on line P and
// the lines after it down. Sets Status 2 when it runs out of lines; the line
// where it stopped then keeps at most kPiledLineLimit characters, or its own
// text where that was longer (never more than kLongestKeptLine), and what
// lies beyond is dropped and counted in not_kept.
void Reflow(EditorText& text, int p);
inline constexpr int kPiledLineLimit = 256;
inline constexpr int kLongestKeptLine = 32000;
// Pulls words from the following lines up into line P and the lines after
// it. working_line is left on the line where it stopped.
void PullUp(EditorText& text, int p);
// Reflows and pulls up every paragraph of lines 1 .. LastLine.
void ReflowAll(EditorText& text);

}  // namespace morvane
