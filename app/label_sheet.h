// Sheets of labels for page printers, chosen by the setting MORVANE_LABELS:
// "continuous" (the default: text lines for continuous label stock) or the
// name of a sheet in the table below. On a sheet, one run of labels is one
// PostScript document: each label's lines (the text label's lines, blank
// ones left out) set in a monospaced font inside its own cell, across and
// then down, a new page after every full sheet. All measures in points
// (1/72 inch), from the top left corner of the page.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer/postscript_text.h"

namespace morvane {

struct LabelSheet {
  std::string_view name;  // as MORVANE_LABELS names it
  double page_width, page_height;
  double top_margin, left_margin;  // to the top left corner of the first label
  int columns, rows;
  double column_pitch, row_pitch;  // from one label's corner to the next one's
  double label_width, label_height;
};

inline constexpr double kInch = 72.0;
inline constexpr double kMillimetre = 72.0 / 25.4;

// The sheets; one more is one more line.
inline constexpr LabelSheet kLabelSheets[] = {
    // US Letter, 3 x 10 labels of 2 5/8 x 1 in.
    {"letter-30", 8.5 * kInch, 11 * kInch, 0.5 * kInch, 0.1875 * kInch, 3, 10, 2.75 * kInch, 1 * kInch,
     2.625 * kInch, 1 * kInch},
    // A4, 3 x 7 labels of 63.5 x 38.1 mm.
    {"a4-21", 210 * kMillimetre, 297 * kMillimetre, 15.15 * kMillimetre, 7.2 * kMillimetre, 3, 7,
     66.0 * kMillimetre, 38.1 * kMillimetre, 63.5 * kMillimetre, 38.1 * kMillimetre},
};

// The labels' output as the setting names it: sheet is null for continuous
// stock. Names are taken in any case. False for a name that is neither
// "continuous" nor a sheet's.
bool LabelSheetNamed(std::string_view name, const LabelSheet*& sheet);
// The same for MORVANE_LABELS (unset or empty: continuous); setting gets
// its value.
bool LabelSheetFromEnvironment(const LabelSheet*& sheet, std::string& setting);

struct LabelCell {
  double left, top, width, height;
};
// The cell of the index-th label of a page (0-based, across then down).
LabelCell CellOf(const LabelSheet& sheet, int index);

// One run's PostScript document, piece by piece.
class LabelSheetDocument {
 public:
  explicit LabelSheetDocument(const LabelSheet& sheet)
      : sheet_(sheet), document_(sheet.page_width, sheet.page_height) {}

  // The document's start: before the first label.
  std::string Begin() const;
  // One label in the next cell (lines of card text, UTF-8, blank ones left
  // out; each character printed as the font has it, "?" where it has none), with the page's start before it
  // and the page's end after it when it fills the sheet.
  std::string Label(std::span<const std::string> lines);
  // The end of the last page and of the document.
  std::string End();

 private:
  const LabelSheet& sheet_;
  postscript::TextDocument document_;
  int on_page_ = 0;  // labels on the open page; 0: no page open
};

}  // namespace morvane
