// The text editor's line primitives and its word-wrap engine: inserting and
// deleting lines of the line array while keeping LastLine, pushing text past
// the right margin down into the following lines (Reflow), pulling words up
// into lines that became shorter (PullUp), and filling the whole text
// (ReflowAll). The engine never draws; it only asks for a full redraw.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "notepad/text_editor.h"

namespace morvane {

// What the primitives and the engine work on: the caller's line array and
// record, and the few values the editor holds between calls. A line is text
// in bytes (std::string) or, as the editor keeps its lines, one unit per
// screen column (std::u32string; see notepad/column_line.h); the engine
// treats both alike, a blank being ' '.
template <class L>
struct BasicEditorText {
  std::vector<L>* lines = nullptr;
  EditorState* state = nullptr;
  int last_index = 0;            // the array's last index
  int previous_wrap_column = 0;  // margin of the last reflow of the text
  bool mark_active = false;      // the paragraph mark is searched for
  bool redraw_requested = false;
  int working_line = 0;  // where the last PullUp stopped
  // Characters that a re-wrap out of lines could not keep (see Reflow).
  long not_kept = 0;

  // When set, every line handed out for change is marked in it (the editor
  // hands back only the lines it changed): a line's mark has kTouched, and
  // the line's number is put once in touched_lines.
  std::vector<unsigned char>* touched = nullptr;
  std::vector<int>* touched_lines = nullptr;
  // When set (during one command), each line's text before its first change
  // is kept in it, so that the command can be taken back (kKept marks them).
  std::vector<std::pair<int, L>>* kept = nullptr;
  static constexpr unsigned char kTouched = 1;
  static constexpr unsigned char kKept = 2;

  L& Line(int n) {
    Mark(n);
    return (*lines)[static_cast<std::size_t>(n)];
  }
  // A line only to be read: not marked.
  const L& Peek(int n) const { return (*lines)[static_cast<std::size_t>(n)]; }
  int Length(int n) const { return static_cast<int>(Peek(n).size()); }
  // Lines first .. last are changed (moved) as a block.
  void Touch(int first, int last) {
    if (touched == nullptr) return;
    for (int n = std::max(first, 0); n <= last && static_cast<std::size_t>(n) < touched->size(); ++n) Mark(n);
  }

 private:
  void Mark(int n) {
    if (touched == nullptr || n < 0 || static_cast<std::size_t>(n) >= touched->size()) return;
    unsigned char& mark = (*touched)[static_cast<std::size_t>(n)];
    if ((mark & kTouched) == 0) {
      mark |= kTouched;
      if (touched_lines != nullptr) touched_lines->push_back(n);
    }
    if (kept != nullptr && (mark & kKept) == 0) {
      mark |= kKept;
      kept->emplace_back(n, (*lines)[static_cast<std::size_t>(n)]);
    }
  }
};

using EditorText = BasicEditorText<std::string>;
using ColumnEditorText = BasicEditorText<std::u32string>;

// Blanks to put between a text and the words joined after it: 2 after ".",
// "!" or "?", 0 after a blank or for an empty text, else 1.
int SpacesAfter(std::string_view text);
int SpacesAfter(std::u32string_view text);

// Position (1-based) of the first paragraph mark in text, 0 if none or while
// marks are not searched for.
int MarkPosition(const EditorText& text, std::string_view line);
int MarkPosition(const ColumnEditorText& text, std::u32string_view line);

// Line P becomes t; when P <= LastLine the lines from P on move down one
// place and LastLine grows by one. While every line is in use it changes
// nothing and returns false, so no line can fall off the end of the array.
template <class Line>
bool InsertLine(BasicEditorText<Line>& text, int p, std::type_identity_t<Line> t);
// Removes line P when P <= LastLine: the lines below move up one place.
template <class Line>
void DeleteLine(BasicEditorText<Line>& text, int p);

// Pushes the text past WrapColumn (and after a paragraph mark) on line P and
// the lines after it down. Sets Status 2 when it runs out of lines; the line
// where it stopped then keeps at most kPiledLineLimit characters, or its own
// text where that was longer (never more than kLongestKeptLine), and what
// lies beyond is dropped and counted in not_kept.
template <class Line>
void Reflow(BasicEditorText<Line>& text, int p);
inline constexpr int kPiledLineLimit = 256;
inline constexpr int kLongestKeptLine = 32000;
// Pulls words from the following lines up into line P and the lines after
// it. working_line is left on the line where it stopped.
template <class Line>
void PullUp(BasicEditorText<Line>& text, int p);
// Reflows and pulls up every paragraph of lines 1 .. LastLine.
template <class Line>
void ReflowAll(BasicEditorText<Line>& text);

}  // namespace morvane
