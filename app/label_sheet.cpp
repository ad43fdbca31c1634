// Label sheets: the setting, the cells of a sheet, and the PostScript of a
// run's labels set inside them.
#include "app/label_sheet.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files/file_names.h"
#include "platform/text/cp437.h"

namespace morvane {
namespace {

// Inside each cell: a margin all round, then lines of kFontSize points
// kLeading apart, the block of lines centred from top to bottom. A line too
// wide for the cell is set smaller, down to kSmallestSize; what is still
// too wide is cut.
constexpr double kMargin = 0.1 * kInch;
constexpr double kFontSize = 10.0;
constexpr double kLeading = 1.2;  // times the size
constexpr double kSmallestSize = 6.0;
constexpr double kBaseline = 0.8;  // from the top of a line's slot, times its height

// Plain letters for the code page 437 letters beyond ISO Latin-1.
char PlainLetter(char32_t ch) {
  switch (ch) {
    case U'\u0192': return 'f';  // f with hook
    case U'\u20A7': return 'P';  // peseta
    case U'\u03B1': return 'a';
    case U'\u0393': return 'G';
    case U'\u03C0': return 'p';
    case U'\u03A3': return 'S';
    case U'\u03C3': return 's';
    case U'\u03C4': return 't';
    case U'\u03A6': return 'F';
    case U'\u0398': return 'T';
    case U'\u03A9': return 'O';
    case U'\u03B4': return 'd';
    case U'\u03C6': return 'f';
    case U'\u03B5': return 'e';
    default: return '?';
  }
}

}  // namespace

bool LabelSheetNamed(std::string_view name, const LabelSheet*& sheet) {
  sheet = nullptr;
  if (name.empty() || SameNameIgnoringCase(name, "continuous")) return true;
  for (const LabelSheet& s : kLabelSheets) {
    if (SameNameIgnoringCase(s.name, name)) {
      sheet = &s;
      return true;
    }
  }
  return false;
}

bool LabelSheetFromEnvironment(const LabelSheet*& sheet, std::string& setting) {
  const char* value = std::getenv("MORVANE_LABELS");
  setting = value != nullptr ? value : "";
  return LabelSheetNamed(setting, sheet);
}

LabelCell CellOf(const LabelSheet& sheet, int index) {
  const int column = index % sheet.columns;
  const int row = index / sheet.columns;
  return {sheet.left_margin + column * sheet.column_pitch, sheet.top_margin + row * sheet.row_pitch,
          sheet.label_width, sheet.label_height};
}

std::string Cp437ToLatin1(std::string_view cp437) {
  std::string latin1;
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127) {
      latin1 += c;
      continue;
    }
    if (byte < 32 || byte == 127) {
      latin1 += ' ';
      continue;
    }
    const char32_t ch = Cp437ToUnicode(byte);
    latin1 += ch >= 0xA0 && ch <= 0xFF ? static_cast<char>(ch) : PlainLetter(ch);
  }
  return latin1;
}

std::string LabelSheetDocument::Begin() const { return document_.Begin("Mailing labels"); }

std::string LabelSheetDocument::Label(std::span<const std::string> lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines)
    if (line.find_first_not_of(' ') != std::string::npos) shown.push_back(Cp437ToLatin1(line));

  std::string out;
  if (on_page_ == 0) out += document_.BeginPage();
  const LabelCell cell = CellOf(sheet_, on_page_);
  const double width = cell.width - 2 * kMargin;
  const double height = cell.height - 2 * kMargin;
  const auto count = static_cast<double>(std::max<std::size_t>(shown.size(), 1));
  // Lines of the usual size, or as many smaller ones as the cell holds.
  const double slot = std::min(kFontSize * kLeading, height / count);
  const double top = cell.top + kMargin + (height - slot * count) / 2;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    std::string& text = shown[i];
    double size = std::min(kFontSize, slot / kLeading);
    const double fitting = width / (postscript::kCharWidth * static_cast<double>(text.size()));
    if (fitting < size) size = std::max(fitting, std::min(size, kSmallestSize));
    const auto fits = static_cast<std::size_t>(width / (postscript::kCharWidth * size) + 1e-6);
    if (text.size() > fits) text.resize(fits);
    const double baseline = top + slot * static_cast<double>(i) + slot * kBaseline;
    out += document_.Text(cell.left + kMargin, baseline, size, text);
  }
  if (++on_page_ == sheet_.columns * sheet_.rows) {
    out += document_.EndPage();
    on_page_ = 0;
  }
  return out;
}

std::string LabelSheetDocument::End() {
  std::string out;
  if (on_page_ > 0) out += document_.EndPage();
  on_page_ = 0;
  return out + document_.End();
}

}  // namespace morvane
