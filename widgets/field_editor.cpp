// The form editor for a column of fixed-width fields (see field_editor.h).
#include "widgets/field_editor.h"

#include <algorithm>

#include "console/console.h"

namespace morvane {
namespace {

// Polls the keyboard until a key is there; each poll is a service point for
// the hot keys, and a poll that finds nothing waits for input.
Key WaitForKey() {
  for (;;) {
    Key key = ReadKeyNoWait();
    if (!key.Empty()) return key;
    WaitForInput();
  }
}

}  // namespace

// The local row and column are the only record of the position: each pass puts the cursor there,
// takes one key and changes the field, the position or both. Edits go straight into Fields, so
// Escape keeps what was typed.
void FieldEditor(int TopRow, int LeftColumn, std::span<std::string> Fields, std::span<const int> Widths) {
  const int n = static_cast<int>(std::min(Fields.size(), Widths.size()));
  for (int i = 0; i < n; ++i) {
    const auto w = static_cast<std::size_t>(std::max(Widths[i], 0));
    if (Fields[i].size() != w) Fields[i].resize(w, ' ');
  }

  int row = TopRow;
  int column = LeftColumn;
  for (;;) {
    MoveCursor(row, column, 1);
    const Key key = WaitForKey();
    // With no fields only Escape has an effect; skipping the rest keeps Fields from being indexed
    // while empty.
    if (n == 0) {
      if (key.IsCharacter(27)) break;
      continue;
    }
    // With TopRow 5, row 7 gives k = 3, which is Fields[2].
    const int k = row - TopRow + 1;
    std::string& field = Fields[static_cast<std::size_t>(k - 1)];
    const int width = static_cast<int>(field.size());
    const int last_column = LeftColumn + width - 1;

    auto redraw_field = [&] {
      MoveCursor(row, LeftColumn);
      PrintText(field);
    };
    // The blank added at the end keeps the length at width: "ABCD" with p = 2 becomes "ACD ".
    auto delete_at_cursor = [&] {
      const int p = column - LeftColumn + 1;
      if (p < 1 || p > width) return;
      field.erase(static_cast<std::size_t>(p - 1), 1);
      field.push_back(' ');
      redraw_field();
    };
    auto move_right = [&] {
      // On the last cell the cursor stays, so further typing overwrites that cell and never runs
      // into the next field.
      if (column < last_column) ++column;
    };

    if (key.IsCharacter()) {
      const unsigned char code = key.Char();
      if (code >= 32 && code <= 122) {
        const int p = column - LeftColumn + 1;
        // A field of width 0 fails this test, since p is 1 there, and so takes no text.
        if (p >= 1 && p <= width) {
          field[static_cast<std::size_t>(p - 1)] = static_cast<char>(code);
          PrintText(key.String());
          move_right();
        }
      } else if (code == 13) {
        row = k < n ? row + 1 : TopRow;
        column = LeftColumn;
      } else if (code == 8) {
        // Stepping left first makes the shared delete remove the character before the cursor; in
        // the first column nothing happens.
        if (column > LeftColumn) {
          --column;
          MoveCursor(row, column);
          delete_at_cursor();
        }
      } else if (code == 27) {
        break;
      }
      continue;
    }
    if (!key.IsExtended()) continue;

    switch (key.Scan()) {
      case scan::Right: move_right(); break;
      case scan::Left:
        if (column > LeftColumn) --column;
        break;
      // For a width of 0 last_column lies left of the field, hence the lower bound.
      case scan::End: column = std::max(last_column, LeftColumn); break;
      case scan::Home: column = LeftColumn; break;
      case scan::Down:
        row = k < n ? row + 1 : TopRow;
        column = LeftColumn;
        break;
      case scan::Up:
        // Up stops at the first field, while Down and Enter wrap from the last to the first.
        if (row > TopRow) {
          --row;
          column = LeftColumn;
        }
        break;
      case scan::Del: delete_at_cursor(); break;
      case scan::Ins: {
        const int p = column - LeftColumn + 1;
        if (p >= 1 && p <= width) {
          // The resize drops the character pushed past the end: "ABCD" with p = 2 becomes "A BC".
          field.insert(static_cast<std::size_t>(p - 1), 1, ' ');
          field.resize(static_cast<std::size_t>(width));
          redraw_field();
        }
        break;
      }
      default: break;
    }
  }
  MoveCursor(kKeep, kKeep, 0);
}

}  // namespace morvane
