// Label sheets: the setting, the cells of a sheet, and the PostScript of a
// run's labels set inside them.
#include "app/label_sheet.h"

#include <algorithm>
#include <cstdlib>

#include "platform/files/file_names.h"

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

// The first n characters (code points) of a UTF-8 text.
std::string FirstCharacters(const std::string& utf8, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t k = 0; k < n && at < utf8.size(); ++k) {
    ++at;
    while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
  }
  return utf8.substr(0, at);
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

std::string LabelSheetDocument::Begin() const { return document_.Begin("Mailing labels"); }

std::string LabelSheetDocument::Label(std::span<const std::string> lines) {
  std::vector<std::string> shown;
  for (const std::string& line : lines)
    if (line.find_first_not_of(' ') != std::string::npos) shown.push_back(line);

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
    const std::size_t characters = postscript::CharacterCount(text);
    const double fitting = width / (postscript::kCharWidth * static_cast<double>(characters));
    if (fitting < size) size = std::max(fitting, std::min(size, kSmallestSize));
    const auto fits = static_cast<std::size_t>(width / (postscript::kCharWidth * size) + 1e-6);
    if (characters > fits) text = FirstCharacters(text, fits);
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
