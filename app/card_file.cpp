// Card display, upper-casing, the card-file failure notice and the dial seam.
#include "app/card_file.h"

#include <array>
#include <utility>

#include "app/desk.h"
#include "console/console.h"
#include "widgets/message_box.h"

namespace morvane {
namespace {

constexpr std::array<std::string_view, kFieldCount> kCardLabels{
    "       Contact:", "       Company:", "Street Address:", "          City:",
    "         State:", "      Zip Code:", "      Comments:", "    Comments 2:",
    "  Telephone #1:", "  Telephone #2:"};

DialHook& Hook() {
  static DialHook hook;
  return hook;
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void ShowCard(bool browse_line) {
  const ContactRecord& card = TheDesk().CardBuffer;
  SetColors(15, 9);
  ClearScreen();
  SetColors(10, 0);
  for (int i = 0; i < kFieldCount; ++i) {
    MoveCursor(4 + i, 6, 0);
    PrintText(kCardLabels[static_cast<std::size_t>(i)]);
  }
  SetColors(15, 9);
  for (int i = 0; i < kFieldCount; ++i) {
    MoveCursor(4 + i, 23, 0);
    PrintText(card.field[static_cast<std::size_t>(i)]);
  }
  if (browse_line) {
    SetColors(4, 7);
    MoveCursor(15, 18, 0);
    PrintText(" Press any key to continue or <Esc> for menu. ");
  }
  SetColors(kKeep, 0);
}

void ReportCardFileFailure(const std::string& what, const std::string& reason) {
  const ColorScheme& colors = TheDesk().colors;
  std::string text = what;
  if (!reason.empty()) text += " " + reason;
  text += " Press any key to go on.";
  MoveCursor(9, 1, 0);
  MessageBox(text, 40, colors);
  // The box comes down also when a hot key abandons the action (F3) during
  // the wait, so that no stale background is left to be put back later.
  struct RemoveBox {
    const ColorScheme& colors;
    ~RemoveBox() { MessageBox("", 40, colors); }
  } remove_box{colors};
  WaitKeys(1);
}

void DialShownCard(int which) {
  const ContactRecord& card = TheDesk().CardBuffer;
  const std::string number = card.field[which == 2 ? 9 : 8];
  if (Hook()) {
    Hook()(number);
  } else {
    DialNumber(number);
  }
}

void SetDialHook(DialHook hook) { Hook() = std::move(hook); }

}  // namespace morvane
