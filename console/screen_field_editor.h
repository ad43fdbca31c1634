// Two keyboard widgets that work directly in the screen's cells and read the
// keyboard directly (extended codes, no function-key texts, no hot-key
// service while they wait): EditField, a one-line editor whose storage while
// it runs is the field's cells, and FileNameGrid, a full-screen chooser that
// shows up to 35 twelve-character names at a time.
//
// Exit codes of both: an ordinary key gives its character code (Enter 13,
// Escape 27), an extended key minus its scan code (PgDn -81).
#pragma once

#include <string>

namespace morvane {

// Modes of EditField (the code argument on entry).
inline constexpr int kEditFieldNew = 0;             // a new field at (row, column)
inline constexpr int kEditFieldResume = 1;          // the last field, at its last cursor cell
inline constexpr int kEditFieldResumeAtColumn = 2;  // the last field, cursor at column

// Edits text in the cells from (row, column) on, one cell per character; a
// field longer than the room left on its row continues on the next rows.
// Cells that would lie past the last cell of the screen are kept as hidden
// cells, edited and returned like the others; while the cursor is on one of
// them it is shown on the last cell of the screen.
// On return text holds every character of the field (its length unchanged),
// length the count up to the last non-blank one, code the key that ended the
// edit. numeric and upper are 1 (or any non-zero) to turn the option on.
// An empty text in mode 0 returns at once and leaves length and code alone.
void EditField(std::string& text, int& length, int& code, int numeric, int upper, int leave_color,
               int edit_color, int row, int column);

// Shows count names (names[0] .. names[count-1], each as its first 12
// characters) on a cleared screen and lets the user move the highlight with
// the cursor keys. On return count is the 1-based number of the highlighted
// name and code the key that ended the choice.
void FileNameGrid(const std::string* names, int& count, int& code, int label_color, int item_color,
                  int highlight_color, int frame_color);

}  // namespace morvane
