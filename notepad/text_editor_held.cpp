// The text editor's held state: one per run, open from the opening call
// to the closing call.
#include <algorithm>
#include <cstring>
#include <utility>

#include "console/console.h"
#include "console/direct_video.h"
#include "console/run_parts.h"
#include "notepad/text_editor_parts.h"

namespace morvane::editing {

HeldState& Held() { return RunPart<HeldState>(); }

void TakeLinesIn(HeldState& held, const std::vector<std::string>& lines) {
  held.columns.resize(lines.size());
  held.given.resize(lines.size());
  // Only the marked lines are unmarked: the rest are unmarked already.
  for (const int n : held.touched_lines)
    if (static_cast<std::size_t>(n) < held.touched.size()) held.touched[static_cast<std::size_t>(n)] = 0;
  held.touched_lines.clear();
  held.touched.resize(lines.size(), 0);
  const std::string* in = lines.data();
  const std::string* given = held.given.data();
  const std::size_t count = lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    // As handed back last time (most lines are empty, or of another length).
    const std::size_t size = in[i].size();
    const std::size_t given_size = given[i].size();
    if ((size | given_size) == 0) continue;
    if (size == given_size && std::memcmp(in[i].data(), given[i].data(), size) == 0) continue;
    held.given[i] = lines[i];
    held.columns[i] = held.codec.FromUtf8(lines[i]);
  }
}

namespace {

// True when a line of columns is all ASCII and the same as text.
bool SameAsciiText(const ColumnLine& line, const std::string& text) {
  if (line.size() != text.size()) return false;
  // Without an early way out, so that the compiler can do many at a time.
  char32_t differ = 0, units = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    differ |= line[i] ^ static_cast<unsigned char>(text[i]);
    units |= line[i];
  }
  return differ == 0 && units < 0x80;
}

}  // namespace

void HandLinesBack(HeldState& held, std::vector<std::string>& lines) {
  const std::size_t n = std::min(lines.size(), held.columns.size());
  for (const int marked : held.touched_lines) {  // only the lines handed out for change
    const auto i = static_cast<std::size_t>(marked);
    if (i >= n) continue;
    const ColumnLine& line = held.columns[i];
    if (SameAsciiText(line, lines[i])) continue;  // the line as it was
    std::string text = IsAsciiLine(line) ? std::string(line.begin(), line.end()) : held.codec.ToUtf8(line);
    if (text != lines[i]) lines[i] = std::move(text);
    held.given[i] = lines[i];
  }
}

// Puts back the screen saved at the first call and hides the cursor.
void CloseHeld(HeldState& held) {
  if (held.open && !held.saved.empty()) {
    RestoreRect(1, 1, held.saved_rows, kScreenColumns, held.saved);
  }
  held.saved.clear();
  held.saved.shrink_to_fit();
  held.image.clear();
  held.open = false;
  MoveCursor(kKeep, kKeep, 0, held.bottom_line - 1, held.bottom_line);
}

}  // namespace morvane::editing
