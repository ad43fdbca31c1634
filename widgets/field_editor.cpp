// The form editor for a column of fixed-width fields (see field_editor.h).
#include "widgets/field_editor.h"

#include <algorithm>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "platform/text/cell_glyph.h"
#include "platform/text/unicode_text.h"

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

// A field as the screen shows it: one glyph per column, a wide character
// as its glyph and its trail, exactly `width` columns.
std::vector<CellGlyph> FieldCells(const std::string& text, int width) {
  std::vector<CellGlyph> cells = CellsOfText(text);
  cells.resize(static_cast<std::size_t>(std::max(width, 0)), CellGlyph());
  // A wide character cut by the field's end leaves a blank.
  if (!cells.empty() && cells.back().IsWide()) cells.back() = CellGlyph();
  return cells;
}

// Blanks whatever character covers column p (0-based): both halves of a
// wide one.
void BlankAt(std::vector<CellGlyph>& cells, std::size_t p) {
  if (p >= cells.size()) return;
  if (cells[p].IsTrail() && p > 0) cells[p - 1] = CellGlyph();
  if (cells[p].IsWide() && p + 1 < cells.size()) cells[p + 1] = CellGlyph();
  cells[p] = CellGlyph();
}

// A typed character is printable: the blank to "z" as ever (not "{", "|",
// "}", "~" nor the other code page 437 bytes), and any character beyond
// ASCII that the terminal sends.
bool Printable(const Key& key) {
  const unsigned char code = key.Char();
  if (code >= 32 && code <= 122) return true;
  return !key.Utf8().empty() && (code >= 128 || key.UnicodeChar() != 0);
}

}  // namespace

void FieldEditor(int TopRow, int LeftColumn, std::span<std::string> Fields, std::span<const int> Widths) {
  const int n = static_cast<int>(std::min(Fields.size(), Widths.size()));
  std::vector<std::vector<CellGlyph>> cells(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) cells[static_cast<std::size_t>(i)] = FieldCells(Fields[i], Widths[i]);
  // The fields' texts again, each exactly its width in columns.
  auto store = [&](int k) {
    const auto& c = cells[static_cast<std::size_t>(k)];
    Fields[static_cast<std::size_t>(k)] = TextOfCells(c.data(), c.size());
  };
  for (int i = 0; i < n; ++i) store(i);

  int row = TopRow;
  int column = LeftColumn;
  // The cell of the character typed last (-1 after any other key): a mark
  // typed next goes onto it, also in the field's last column, where the
  // cursor stays on the character it has just typed.
  int typed_cell = -1;
  for (;;) {
    MoveCursor(row, column, 1);
    const Key key = WaitForKey();
    const int typed_before = typed_cell;
    typed_cell = -1;
    if (n == 0) {
      if (key.IsCharacter(27)) break;
      continue;
    }
    const int k = row - TopRow + 1;
    std::vector<CellGlyph>& field = cells[static_cast<std::size_t>(k - 1)];
    const int width = static_cast<int>(field.size());
    const int last_column = LeftColumn + width - 1;

    auto redraw_field = [&] {
      FastPrintCells(field, row, LeftColumn, CurrentAttribute());
      store(k - 1);
    };
    // The cursor never rests on the right half of a wide character.
    auto lead_of = [&](int col) {
      const int p = col - LeftColumn;
      return (p > 0 && p < width && field[static_cast<std::size_t>(p)].IsTrail()) ? col - 1 : col;
    };
    auto delete_at_cursor = [&] {
      const int p = column - LeftColumn + 1;
      if (p < 1 || p > width) return;
      const auto at = static_cast<std::size_t>(p - 1);
      const std::size_t count = field[at].IsWide() && at + 1 < field.size() ? 2 : 1;
      field.erase(field.begin() + static_cast<std::ptrdiff_t>(at),
                  field.begin() + static_cast<std::ptrdiff_t>(at + count));
      field.resize(static_cast<std::size_t>(width), CellGlyph());
      redraw_field();
    };
    auto move_right = [&] {
      const int p = column - LeftColumn;
      const int step = (p >= 0 && p < width && field[static_cast<std::size_t>(p)].IsWide()) ? 2 : 1;
      if (column + step <= last_column) column += step;
    };

    if (key.IsCharacter()) {
      const unsigned char code = key.Char();
      if (Printable(key)) {
        const int p = column - LeftColumn + 1;
        const std::vector<CellGlyph> typed = CellsOfText(key.Utf8());
        const auto at = static_cast<std::size_t>(p - 1);
        const std::string text = key.Utf8();
        if (p < 1 || p > width || typed.empty()) {
          // nothing to type into
        } else if (GraphemeAt(text, 0).columns == 0) {
          // A mark or joiner typed alone goes onto the character before
          // the cursor, as it would be written; the cursor stays.
          std::size_t before = typed_before >= 0 ? static_cast<std::size_t>(typed_before) + 1 : at;
          while (before > 0 && field[before - 1].IsTrail()) --before;
          if (before > 0) {
            CellGlyph& glyph = field[before - 1];
            const std::string joined = std::string(glyph.Shown()) + text;
            if (joined.size() <= CellGlyph::kMaxBytes) {
              glyph = CellGlyph::FromGrapheme(joined, glyph.Columns());
              // A wide character goes out with its trail, or the screen loses it.
              const std::size_t count = glyph.IsWide() && before < field.size() ? 2 : 1;
              FastPrintCells(std::span(field).subspan(before - 1, count), row,
                             LeftColumn + static_cast<int>(before) - 1, CurrentAttribute());
              store(k - 1);
            }
            typed_cell = static_cast<int>(before) - 1;
          }
        } else if (typed.size() == 2 && p == width) {
          Beep();  // a wide character does not fit in the field's last column
        } else {
          const std::size_t end = at + typed.size();  // one past the columns typed over
          const bool left_half = field[at].IsTrail();
          const bool right_half = field[end - 1].IsWide() || (end < field.size() && field[end].IsTrail());
          BlankAt(field, at);
          if (typed.size() == 2) BlankAt(field, at + 1);
          for (std::size_t i = 0; i < typed.size(); ++i) field[at + i] = typed[i];
          FastPrintCells(std::span(field).subspan(at, typed.size()), row, column, CurrentAttribute());
          // The other half of a wide character typed over is blank now.
          if (left_half)
            FastPrintCells(std::span(field).subspan(at - 1, 1), row, column - 1, CurrentAttribute());
          if (right_half && end < field.size())
            FastPrintCells(std::span(field).subspan(end, 1), row, column + static_cast<int>(typed.size()),
                           CurrentAttribute());
          store(k - 1);
          typed_cell = static_cast<int>(at);
          move_right();
        }
      } else if (key.UnicodeChar() != 0 && key.Utf8().empty()) {
        // nothing: no printable character
      } else if (code == 13) {
        row = k < n ? row + 1 : TopRow;
        column = LeftColumn;
      } else if (code == 8) {
        if (column > LeftColumn) {
          column = lead_of(column - 1);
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
        if (column > LeftColumn) column = lead_of(column - 1);
        break;
      case scan::End: column = lead_of(std::max(last_column, LeftColumn)); break;
      case scan::Home: column = LeftColumn; break;
      case scan::Down:
        row = k < n ? row + 1 : TopRow;
        column = LeftColumn;
        break;
      case scan::Up:
        if (row > TopRow) {
          --row;
          column = LeftColumn;
        }
        break;
      case scan::Del: delete_at_cursor(); break;
      case scan::Ins: {
        const int p = column - LeftColumn + 1;
        if (p >= 1 && p <= width) {
          field.insert(field.begin() + (p - 1), CellGlyph());
          field.resize(static_cast<std::size_t>(width));
          if (field.back().IsWide()) field.back() = CellGlyph();  // its trail fell off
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
