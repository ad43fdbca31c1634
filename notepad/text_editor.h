// The full-screen text editor: edits an array of lines inside a window of the
// screen, with optional word wrap. A caller drives it one key per call (or lets
// it run its own key loop) and reads the outcome back from EditorState.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane {

// The record a caller owns and passes to every call. All members are signed
// 16-bit integers, in this order.
struct EditorState {
  int16_t Rows = 0;           // window height; clamped at the first call
  int16_t Columns = 0;        // window width; clamped at the first call
  int16_t WrapColumn = 0;     // right margin for word wrap, 0 = no wrap (10..255)
  int16_t TabSize = 0;        // distance between tab stops, at least 1
  int16_t TextAttr = 0;       // attribute of the text cells; 255 (-1) keeps colours
  int16_t WindowLeft = 0;     // screen column of the window's left edge (set at first call)
  int16_t LeftColumn = 0;     // text column shown at the window's left edge
  int16_t CursorColumn = 0;   // text column of the cursor
  int16_t WindowTop = 0;      // screen row of the window's top edge (set at first call)
  int16_t TopLine = 0;        // line shown in the window's top row
  int16_t CursorLine = 0;     // line of the cursor, 1 .. last index of the array
  int16_t MousePresses = 0;   // left-button presses seen by the last poll
  int16_t MouseRow = 0;       // screen row of the mouse pointer at the last poll
  int16_t MouseColumn = 0;    // screen column of the mouse pointer at the last poll
  int16_t KeyNotHandled = 0;  // -1 when the key of this call is no editor command
  int16_t InsertState = 0;    // -1 insert, 1 overwrite; 0 at the first call = insert
  int16_t Changed = 0;        // set to -1 by every command that alters the text
  int16_t LastLine = 0;       // last line in use (0 = no text)
  int16_t Status = 0;         // 0 normal, 1 low text memory, 2 reflow ran out of lines
};

// The character that forces a line break while word wrap is on.
inline constexpr char kParagraphMark = '\x14';

// Action codes for TextEditor.
enum class EditorCall : int16_t {
  OwnLoop = 0,  // open, run the own key loop until Escape, close
  Open = 1,     // open (first call), draw, carry out the key
  Restart = 2,  // re-read and re-wrap the whole text, redraw, carry out the key
  KeyStep = 3,  // carry out the key, return the next waiting key
  Rewrap = 4,   // re-wrap the paragraph at the cursor, redraw, carry out the key
  Close = 5,    // close: put the saved screen back
};

// The same codes as the numbers EditorAction holds.
inline constexpr int16_t kEditorOwnLoop = static_cast<int16_t>(EditorCall::OwnLoop);
inline constexpr int16_t kEditorOpen = static_cast<int16_t>(EditorCall::Open);
inline constexpr int16_t kEditorRestart = static_cast<int16_t>(EditorCall::Restart);
inline constexpr int16_t kEditorKeyStep = static_cast<int16_t>(EditorCall::KeyStep);
inline constexpr int16_t kEditorRewrap = static_cast<int16_t>(EditorCall::Rewrap);
inline constexpr int16_t kEditorClose = static_cast<int16_t>(EditorCall::Close);

// Outcome codes in EditorState::Status.
enum : int16_t {
  kEditorStatusNormal = 0,
  kEditorStatusLowMemory = 1,
  kEditorStatusOutOfLines = 2,
};

// Lines are numbered from 1: lines[0] is never edited, and lines.size() - 1 is
// the last index the cursor or the text may reach. The array must hold at
// least as many lines as the window has rows.
//
// EditorKey: a key string as the keyboard delivers it (one character, or
// character 0 followed by the scan code, or empty). EditorAction is one of the
// codes above and is rewritten on return (3 after 1, 2, 3, 4; 1 after 5; 0
// after 0). The window's top-left corner is the cursor's position at the
// first call.
void TextEditor(std::vector<std::string>& lines, std::string& EditorKey, int16_t& EditorAction,
                EditorState& state);

// Closes the editor (same as a call with action 5): the screen saved at the
// first call is written back and the text cursor hidden. Does nothing when the
// editor is not open.
void CloseEditor();

// How many characters of the text the editor has not kept since it was
// opened: when every line is in use, re-wrapping the text at an open or
// restart (a note longer than the array holds) leaves the line where it ran
// out of lines no longer than it was or 256 characters, and drops what lies
// beyond. Commands never drop text: one that would is not carried out.
long EditorTextNotKept();

// Fixed capacity, in bytes, of the store that holds line text; the free
// memory test compares what is left of it with 1280 bytes.
inline constexpr long kTextStoreCapacity = 32768;
inline constexpr long kLowTextMemory = 1280;

}  // namespace morvane
