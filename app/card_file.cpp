// Card display, upper-casing, the card-file notices, the wait for another
// writer, and the dial seam.
#include "app/card_file.h"

#include <array>
#include <utility>

#include "app/desk.h"
#include "console/console.h"
#include "console/run_parts.h"
#include "platform/text/cp437.h"
#include "platform/text/unicode_text.h"
#include "widgets/message_box.h"

namespace morvane {
namespace {

constexpr std::array<std::string_view, kFieldCount> kCardLabels{
    "       Contact:", "       Company:", "Street Address:", "          City:", "         State:",
    "      Zip Code:", "      Comments:", "    Comments 2:", "  Telephone #1:", "  Telephone #2:"};

struct DialHookPart {
  DialHook hook;
};

DialHook& Hook() { return RunPart<DialHookPart>().hook; }

}  // namespace

std::string UpperCase(std::string_view text) {
  if (IsValidUtf8(text)) return ToUpperNfc(text);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ShownCardText(std::string_view field) {
  return IsValidUtf8(field) ? std::string(field) : Cp437TextAsUtf8(field);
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
    PrintUtf8Columns(ShownCardText(card.field[static_cast<std::size_t>(i)]),
                     kFieldWidths[static_cast<std::size_t>(i)]);
  }
  if (browse_line) {
    SetColors(4, 7);
    MoveCursor(15, 18, 0);
    PrintText(" Press any key to continue or <Esc> for menu. ");
  }
  SetColors(kKeep, 0);
}

namespace {

// A notice box at row 9 that comes down when the scope ends, also when a
// hot key abandons the action (F3) while it waits, so that no stale
// background is left to be put back later. Keys typed before it appeared
// are dropped, so that none of them answers it unseen.
class Notice {
 public:
  explicit Notice(const std::string& text) : colors_(TheDesk().colors) {
    DiscardTypeahead();
    MoveCursor(9, 1, 0);
    MessageBox(text, 40, colors_);
  }
  ~Notice() { MessageBox("", 40, colors_); }
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

 private:
  const ColorScheme& colors_;
};

std::string NoticeText(const std::string& what, const std::string& reason, const std::string& answer) {
  std::string text = what;
  if (!reason.empty()) {
    text += " " + reason;
    if (reason.back() != '.') text += '.';
  }
  return text + " " + answer;
}

constexpr const char* kWaitText =
    "Waiting for the card file: another program is writing... <Esc> to stop waiting";
constexpr int kWaitWidth = 56;     // the first line ends with "writing...", the second is the Escape line
constexpr int kWaitRow = 17;       // below the form's fields
constexpr int kShowAfterMs = 500;  // a short wait passes without a box
constexpr int kPollMs = 50;        // between two looks at the lock and the keyboard

std::int64_t NowMs() {
  Clock* clock = InstalledDevices().clock;
  return clock != nullptr ? clock->MonotonicMs() : 0;
}

}  // namespace

void ReportCardFileFailure(const std::string& what, const std::string& reason) {
  Notice notice(NoticeText(what, reason, "Press any key to go on."));
  WaitKeys(1);
}

bool AskBackToTheCard(const std::string& what, const std::string& reason) {
  Notice notice(NoticeText(what, reason, "Press <Enter> to go back to the card, <Esc> to leave it unsaved."));
  for (;;) {
    const std::string key = WaitKeys(1);
    if (key == "\r") return true;
    if (key == "\x1b") return false;
  }
}

ContactTable::BusyWait CardFileWait::Hook() {
  return [this](int attempt) { return Wait(attempt); };
}

// One pause of the wait: the screen is brought up to date and input taken
// in while the console waits (it sleeps in the terminal's poll), then the
// keys typed are looked at. Hot keys are not run here: an action of theirs
// must not run inside the card file's operation.
bool CardFileWait::Wait(int attempt) {
  const std::int64_t now = NowMs();
  if (attempt == 0) {
    started_ms_ = now;
    stopped_ = false;
  }
  if (!shown_ && now - started_ms_ >= kShowAfterMs) {
    DiscardTypeahead();
    MoveCursor(kWaitRow, 1, 0);
    MessageBox(kWaitText, kWaitWidth, TheDesk().colors);
    shown_ = true;
  }
  IdleWait(kPollMs, false);
  for (Key key = ReadKeyDirectNoWait(); !key.Empty(); key = ReadKeyDirectNoWait()) {
    if (shown_ && key.IsCharacter(27)) stopped_ = true;
  }
  return !stopped_;
}

void CardFileWait::Done() {
  if (!shown_) return;
  MessageBox("", kWaitWidth, TheDesk().colors);
  shown_ = false;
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
