// The text editor's own parts, shared by its source files only: the state
// held from the opening call to the closing call, and the one-call Editor
// whose members are divided among
//   text_editor.cpp          the calling protocol: opening, one call, closing,
//                            and the dispatch of every key
//   text_editor_held.cpp     the held state of the run
//   text_editor_display.cpp  the window on the screen: cursor, redraws,
//                            scrolling, polling input and the mouse
//   text_editor_typing.cpp   typing, deleting, tabs, Enter and line commands
//   text_editor_cursor.cpp   cursor movement
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/direct_video.h"
#include "console/key.h"
#include "notepad/column_line.h"
#include "notepad/text_editor.h"
#include "notepad/word_wrap.h"

namespace morvane::editing {

inline constexpr int kInsertMode = -1;
inline constexpr int kOverwriteMode = 1;
inline constexpr int kCharactersOnly = 255;
inline constexpr int kMaxLineLength = 256;
inline constexpr int kMaxColumn = 32000;  // columns stay far inside the 16-bit range

// Held from the opening call to the closing call (one editor at a time).
struct HeldState {
  bool open = false;
  int insert_mode = kInsertMode;
  int control_limit = 32;
  ColumnEditorText text;
  // The caller's lines as the editor edits them (one unit per screen
  // column), the codec of their graphemes, and the caller's lines as they
  // were last taken in or handed back (only a line that differs from its
  // copy is taken in again).
  ColumnCodec codec;
  std::vector<ColumnLine> columns;
  std::vector<std::string> given;
  // Lines the editor may have changed since taken in: a mark per line and
  // the marked lines' numbers (see BasicEditorText::touched).
  std::vector<unsigned char> touched;
  std::vector<int> touched_lines;
  // The lines' text before the current command changed them.
  std::vector<std::pair<int, ColumnLine>> kept;
  bool trim_pending = false;
  int trim_line = 0;  // the cursor line at the start of the current command
  ColumnLine image;   // one window row, Columns columns
  SavedArea saved;    // the whole screen as it was at the first call
  int saved_rows = 0;
  int bottom_line = 12;  // the cursor's bottom scan line
  int pixel_rows = 8;    // mouse pixels per text row
};

// The run's held state.
HeldState& Held();

// Puts back the screen saved at the first call and hides the cursor.
void CloseHeld(HeldState& held);

inline bool IsDelimiter(const ColumnLine& line, int column) {
  static constexpr std::u32string_view kWordDelimiters = U" ^*()[]-=+,.<>/\\";
  if (column < 1 || column > static_cast<int>(line.size())) return true;
  return kWordDelimiters.find(line[static_cast<std::size_t>(column - 1)]) != std::u32string_view::npos;
}

inline void TrimTrailingBlanks(ColumnLine& line) {
  const auto end = line.find_last_not_of(U' ');
  line.erase(end == ColumnLine::npos ? 0 : end + 1);
}

inline ColumnLine VisiblePart(const ColumnLine& line, int from, int count) {
  if (count <= 0 || from < 1 || from > static_cast<int>(line.size())) return {};
  return line.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
}

// The caller's lines taken in as columns, and handed back as UTF-8.
void TakeLinesIn(HeldState& held, const std::vector<std::string>& lines);
void HandLinesBack(HeldState& held, std::vector<std::string>& lines);

// One call of the editor over the caller's array and record.
class Editor {
 public:
  Editor(HeldState& held, EditorState& state) : h_(held), t_(held.text), s_(state) {
    t_.lines = &held.columns;
    t_.touched = &held.touched;
    t_.touched_lines = &held.touched_lines;
    t_.state = &state;
  }

  void Run(std::string& key, int16_t& action);

 private:
  // ---- lifecycle ----
  void FirstCall();
  void Restart(EditorCall call);
  void Close();

  // ---- screen ----
  int BottomRow() const { return s_.WindowTop + s_.Rows - 1; }
  int RightEdge() const { return s_.WindowLeft + s_.Columns - 1; }
  int CursorRow() const { return s_.WindowTop + s_.CursorLine - s_.TopLine; }
  int CursorScreenColumn() const { return s_.WindowLeft + s_.CursorColumn - s_.LeftColumn; }
  bool CursorInWindow() const {
    return CursorRow() >= s_.WindowTop && CursorRow() <= BottomRow() &&
           CursorScreenColumn() >= s_.WindowLeft && CursorScreenColumn() <= RightEdge();
  }
  void ShowCursor();
  void SetCursorShape();
  void FullRedraw();
  void RedrawCurrentLine(int color);
  void WriteAtCursor(const ColumnLine& text);
  // Writes units of a line as their glyphs at a cell, in a colour.
  void WriteUnits(const ColumnLine& units, int row, int column, int color);
  // Rows of the window from line `first` on, columns from..from+count-1.
  void WriteWindow(int first, int rows, int from, int count, int row, int column, int color);
  // The cursor never rests on the right half of a wide character.
  void OffTrail(int direction);
  void EnsureCursorVisible();
  void ScrollToCursorDown();
  void ScrollToCursorUp();
  void ScrollToCursorLeft();
  void ScrollToCursorRight();
  void PollInput(std::string& key);
  void MouseStep();
  void PendingTrim();
  void FreeMemoryTest();

  // ---- commands ----
  // Returns false when the own key loop is to end (Escape with action 0).
  bool Command(const std::string& key, EditorCall call);
  bool CarryOut(const Key& typed, EditorCall call);
  void ControlKey(int code, EditorCall call, bool& close);
  void ExtendedKey(int scan_code);
  void TypeCharacter(const ColumnLine& typed);
  // A mark typed alone (an accent, a joiner) goes onto the character before
  // the cursor; false when there is none that takes it.
  bool JoinMark(const std::string& mark);
  void Backspace();
  void Tab();
  void ShiftTab();
  void Enter();
  void CtrlN();
  void CtrlY();
  void Vertical(int scan_code, int step);
  void Left();
  void Right();
  void WordLeft();
  void WordRight();
  void Home();
  void End();
  void PageUp();
  void PageDown();
  void TextStart();
  void TextEnd();
  void Delete();

  bool TakeDoubledKey(int scan_code);
  void ReflowAt(int line) {
    if (s_.WrapColumn != 0) Reflow(t_, line);
  }
  void PullUpAt(int line) {
    if (s_.WrapColumn != 0) PullUp(t_, line);
  }
  // A re-wrap that carried the cursor down chooses the window for the
  // column after the cursor; where the cursor does not then advance, the
  // window is brought back over it.
  void KeepCursorInView() {
    if (s_.CursorColumn < s_.LeftColumn) EnsureCursorVisible();
  }
  void MarkChanged() { s_.Changed = -1; }
  void SetPendingTrim() { h_.trim_pending = true; }
  void RequestRedraw() { t_.redraw_requested = true; }
  ColumnLine& CurrentLine() { return t_.Line(s_.CursorLine); }
  int LastIndex() const { return t_.last_index; }

  HeldState& h_;
  ColumnEditorText& t_;
  EditorState& s_;
};

}  // namespace morvane::editing
