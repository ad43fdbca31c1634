// The pull-down menu: the bar on row 1, the drop-down under the current
// title, the desktop information repainted on every polling pass, and the
// keys, Alt letters and mouse that move the choice.
#include "widgets/pull_down_menu.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/run_parts.h"

namespace morvane {

namespace {

constexpr int kLastRow = static_cast<int>(std::tuple_size_v<MenuTextTable>) - 1;               // R
constexpr int kLastMenu = static_cast<int>(std::tuple_size_v<MenuTextTable::value_type>) - 1;  // M
constexpr int kMaxItemWidth = 76;  // a moved box must still fit in 80 columns

constexpr char kEnter[] = "\r";
constexpr char kEscape[] = "\x1b";

// Position p (1-based) holds the letter or digit whose scan code is p; 1-10
// are the digits, reached from Alt+1 .. Alt+0 (codes 120-129).
constexpr std::string_view kAltLetters = "1234567890     QWERTYUIOP    ASDFGHJKL     ZXCVBNM";
static_assert(kAltLetters.size() == 50);

// Longest wait for the right button to come up (passes of 10 ms).
constexpr int kRightButtonWaits = 500;

// Code page 437 frame characters.
constexpr char kTopLeft = '\xD5', kDoubleLine = '\xCD', kTopRight = '\xB8';
constexpr char kSide = '\xB3', kTeeLeft = '\xC3', kLine = '\xC4', kTeeRight = '\xB4';
constexpr char kBottomLeft = '\xC0', kBottomRight = '\xD9';

// The menu's own state; it lives for the whole run and survives between calls.
struct MenuModule {
  int LastMenu = 0;
  int ShownMenu = 0;
  int ShownItem = 0;
  int DropLeft = 0;
  int ItemWidth = 0;
  int ItemCount = 0;
  bool HasChoice = false;
  int TitleEnd = 0;
  int TitleColor = 0;
  SavedArea BarSave;
  SavedArea DropSave;
  bool Open = false;  // BarSave and DropSave exist
  int MouseRowHeight = 8;
  int LastMouseRow = 0;
  int LastMouseColumn = 0;
  int MouseButtons = 0;  // as last read from MouseState
  int LastMouseStatus = 0;
  bool MouseArmed = false;
  bool AltHeld = false;
  bool AltSeen = false;
  bool AltChose = false;

  int DropRight() const { return DropLeft + ItemWidth + 2; }
  int SavedRight() const { return std::min(DropRight() + 3, kScreenColumns); }
};

MenuModule& Module() { return RunPart<MenuModule>(); }

// "There are  25  records": a blank or minus, the digits, a blank. Counts
// beyond 16 bits are shown whole.
// Paints row `row`, columns left..right, clipped to the screen.
void PaintCells(int row, int left, int right, int color) {
  left = std::max(left, 1);
  right = std::min(right, kScreenColumns);
  if (row < 1 || row > kScreenRows || left > right) return;
  PaintRect(row, left, row, right, color);
}

// One call of the menu: the caller's tables and by-reference values.
class MenuCall {
 public:
  MenuCall(const MenuTextTable& text, const MenuFlagsTable& flags, int& selected_menu, int& selected_item,
           std::string& menu_key, int& menu_state, ColorScheme& colors, const MenuDeskInfo& desk)
      : MenuText(text),
        MenuFlags(flags),
        SelectedMenu(selected_menu),
        SelectedItem(selected_item),
        MenuKey(menu_key),
        MenuState(menu_state),
        Colors(colors),
        Desk(desk),
        m(Module()) {}

  void Run();

 private:
  const std::string& Item(int menu, int row) const { return MenuText[row][menu]; }
  const std::string& Title(int menu) const { return MenuText[0][menu]; }
  int TitleLength(int menu) const { return static_cast<int>(Title(menu).size()); }
  bool Available(int row) const {
    return row >= 1 && row <= m.ItemCount && Item(m.ShownMenu, row) != "-" &&
           MenuFlags[row][m.ShownMenu] == 0;
  }
  int CountItems(int menu) const {
    int n = 0;
    while (n < kLastRow && !Item(menu, n + 1).empty()) ++n;
    return n;
  }
  // Column just left of title k's text: its band starts here.
  int TitleStart(int menu) const {
    int column = 1;
    for (int i = 0; i < menu; ++i) column += TitleLength(i) + 2;
    return column;
  }

  void WriteRecordCount();
  void OpenMenu();
  void DrawMenuBar();
  void ShowMenu();
  void ShowChoice();
  void CloseMenu();
  void ShowDeskInfo();
  bool PollingPass();  // true when the pass ended the call
  void LetterSearch();
  bool MouseStep();  // true when the mouse did anything this pass
  bool InsideList(int row, int column) const {
    return row - 2 >= 1 && row - 2 <= m.ItemCount && column > m.DropLeft && column < m.DropRight();
  }

  const MenuTextTable& MenuText;
  const MenuFlagsTable& MenuFlags;
  int& SelectedMenu;
  int& SelectedItem;
  std::string& MenuKey;
  int& MenuState;
  MenuStep Step() const { return static_cast<MenuStep>(MenuState); }
  void SetStep(MenuStep step) { MenuState = static_cast<int>(step); }
  ColorScheme& Colors;
  const MenuDeskInfo& Desk;
  MenuModule& m;
};

void MenuCall::WriteRecordCount() {
  MoveCursor(11, 21);
  SetColors(15, 9);
  PrintText(" There are ");
  PrintText(NumberForm(Desk.RecordCount));
  PrintLine(" records in data-base. ");
  if (Desk.DisplayType > 2) SetColors(9, 0);
  MoveCursor(kKeep, kKeep, 0);
}

void MenuCall::OpenMenu() {
  m.LastMenu = kLastMenu;
  m.DropSave.assign(static_cast<std::size_t>(kLastRow + 3) * kScreenColumns, 0);
  m.BarSave.assign(kScreenColumns, 0);
  SaveRect(1, 1, 1, kScreenColumns, std::span<SavedCell>(m.BarSave));
  m.Open = true;
  DrawMenuBar();
  int mode = 0, page = 0, page_size = 0, rows = 0, columns = 0;
  GetVideoInfo(mode, page, page_size, rows, columns);
  if (rows < 1) rows = kScreenRows;
  MouseLimits(1, 1, rows, kScreenColumns);
  m.MouseRowHeight = 8;
  m.ItemWidth = 0;
  m.ItemCount = 0;
}

void MenuCall::DrawMenuBar() {
  const int row = ScreenCursorRow();
  const int column = ScreenCursorColumn();
  std::string line(kScreenColumns, ' ');
  int at = 2;  // column of the next title's first character
  for (int k = 0; k <= kLastMenu && at <= kScreenColumns; ++k) {
    const std::string& title = Title(k);
    for (std::size_t i = 0; i < title.size() && at + static_cast<int>(i) <= kScreenColumns; ++i)
      line[at - 1 + i] = title[i];
    at += TitleLength(k) + 2;
  }
  MoveCursor(1, 1);
  MouseFastPrint(line, Colors.BarColor);
  MoveCursor(row, column);
}

void MenuCall::ShowMenu() {
  if (SelectedMenu != m.ShownMenu || Step() == MenuStep::Modal || Step() == MenuStep::Open) {
    if (m.ItemWidth != 0)
      RestoreRect(2, m.DropLeft, m.ItemCount + 4, m.SavedRight(), std::span<const SavedCell>(m.DropSave));
    if (m.DropLeft != 0) PaintCells(1, m.DropLeft, m.TitleEnd, Colors.BarColor);
  }
  m.ShownMenu = SelectedMenu;
  m.DropLeft = TitleStart(SelectedMenu);
  m.TitleEnd = m.DropLeft + TitleLength(SelectedMenu) + 1;
  PaintCells(1, m.DropLeft, m.TitleEnd, m.TitleColor);

  m.ItemWidth = 0;
  m.HasChoice = false;
  m.ItemCount = CountItems(SelectedMenu);
  if (SelectedItem != 0 && !Available(SelectedItem)) SelectedItem = 0;
  for (int row = 1; row <= m.ItemCount; ++row) {
    const int length = std::min(static_cast<int>(Item(SelectedMenu, row).size()), kMaxItemWidth);
    m.ItemWidth = std::max(m.ItemWidth, length);
    if (Available(row)) {
      m.HasChoice = true;
      if (SelectedItem == 0) SelectedItem = m.ShownItem = row;
    }
  }
  if (m.DropLeft + m.ItemWidth + 3 >= kScreenColumns) m.DropLeft = 77 - m.ItemWidth;
  if (m.ItemWidth == 0) return;

  if (Step() != MenuStep::Redraw)
    SaveRect(2, m.DropLeft, m.ItemCount + 4, m.SavedRight(), std::span<SavedCell>(m.DropSave));

  MouseHide();
  const int adapter = -Colors.DisplayType;
  const int width = m.ItemWidth;
  FastPrintDirect(std::string(1, kTopLeft) + std::string(width + 2, kDoubleLine) + kTopRight,
                  Colors.FrameColor, adapter, 2, m.DropLeft);
  for (int i = 1; i <= m.ItemCount; ++i) {
    const std::string& item = Item(SelectedMenu, i);
    if (item == "-") {
      FastPrintDirect(std::string(1, kTeeLeft) + std::string(width + 2, kLine) + kTeeRight, Colors.FrameColor,
                      adapter, i + 2, m.DropLeft);
      continue;
    }
    FastPrintDirect(std::string{kSide, ' '}, Colors.FrameColor, adapter, i + 2, m.DropLeft);
    FastPrintDirect(std::string{' ', kSide}, Colors.FrameColor, adapter, i + 2, m.DropLeft + width + 2);
    std::string text = item.substr(0, static_cast<std::size_t>(width));
    text.resize(static_cast<std::size_t>(width), ' ');
    FastPrintDirect(text, MenuFlags[i][SelectedMenu] != 0 ? Colors.MarkedTextColor : Colors.TextColor,
                    adapter, i + 2, m.DropLeft + 2);
  }
  FastPrintDirect(std::string(1, kBottomLeft) + std::string(width + 2, kLine) + kBottomRight,
                  Colors.FrameColor, adapter, m.ItemCount + 3, m.DropLeft);
  MouseShow();

  // The shadow darkens what lies under it; its characters stay.
  if (m.DropRight() + 2 < kScreenColumns)
    PaintRect(3, m.DropRight() + 2, m.ItemCount + 4, std::min(m.DropRight() + 3, kScreenColumns), 8);
  PaintCells(m.ItemCount + 4, m.DropLeft + 2, m.DropRight() + 1, 8);
}

void MenuCall::ShowChoice() {
  if (m.HasChoice && m.ItemWidth != 0) {
    if (m.ShownItem > 0 && m.ShownItem <= m.ItemCount)
      PaintCells(m.ShownItem + 2, m.DropLeft + 1, m.DropRight(), Colors.TextColor);
    if (SelectedItem > 0 && SelectedItem <= m.ItemCount)
      PaintCells(SelectedItem + 2, m.DropLeft + 1, m.DropRight(), Colors.HighlightColor);
  }
  MoveCursor(std::clamp(SelectedItem + 2, 1, kScreenRows), std::clamp(m.DropLeft + 1, 1, kScreenColumns));
}

void MenuCall::CloseMenu() {
  RestoreRect(1, 1, 1, kScreenColumns, std::span<const SavedCell>(m.BarSave));
  if (m.ItemWidth != 0)
    RestoreRect(2, m.DropLeft, m.ItemCount + 4, m.SavedRight(), std::span<const SavedCell>(m.DropSave));
  m.BarSave.clear();
  m.BarSave.shrink_to_fit();
  m.DropSave.clear();
  m.DropSave.shrink_to_fit();
  m.Open = false;
}

// The clock text of the desktop: " 09:05:07 AM ", "  1:05:07 PM ".
std::string ClockText(const std::string& hhmmss) {
  if (hhmmss.size() < 8) return " " + hhmmss + " ";
  const int hour = (hhmmss[0] - '0') * 10 + (hhmmss[1] - '0');
  const char* suffix = hour >= 12 ? "PM" : "AM";
  std::string time = hhmmss;
  if (hour > 12) time = " " + std::to_string(hour - 12) + hhmmss.substr(2);
  return " " + time + " " + suffix + " ";
}

void MenuCall::ShowDeskInfo() {
  SetColors(15, 9);
  const std::string blanks(Desk.Banner.size(), ' ');
  MoveCursor(14, 7);
  PrintLine(blanks);
  MoveCursor(15, 7);
  PrintLine(Desk.Banner);
  MoveCursor(16, 7);
  PrintLine(blanks);

  MoveCursor(20, 3);
  FastPrint(" " + DateText() + " ", 23);
  MoveCursor(20, 66);
  FastPrint(ClockText(TimeText()), 23);

  if (DetectDisplayType() <= 2) SetColors(7, 0);
  else
    SetColors(9, 0);
}

void MenuCall::LetterSearch() {
  char key = MenuKey[0];
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
  MenuKey = std::string(1, key);
  auto qualifies = [&](int row) {
    return Item(m.ShownMenu, row)[0] == key && MenuFlags[row][m.ShownMenu] == 0;
  };
  if (SelectedItem < 0 || SelectedItem > m.ItemCount) SelectedItem = 0;
  const int start = SelectedItem;
  bool wrapped = false;
  for (;;) {
    SelectedItem = SelectedItem < m.ItemCount ? SelectedItem + 1 : 1;
    while (SelectedItem < m.ItemCount && !qualifies(SelectedItem)) ++SelectedItem;
    if (SelectedItem < m.ItemCount || qualifies(SelectedItem)) {
      if (m.AltHeld) m.AltChose = true;
      return;
    }
    if (wrapped) {
      SelectedItem = start;
      return;
    }
    wrapped = true;
  }
}

bool MenuCall::MouseStep() {
  int status = 0, count = 0, x = 0, y = 0;
  MouseButtonPress(1, status, count, x, y);
  if (count == 0) MouseState(x, y, m.MouseButtons);
  const int row = y / m.MouseRowHeight + 1;
  const int column = x / 8 + 1;
  const bool moved = row != m.LastMouseRow || column != m.LastMouseColumn;
  const bool happened = moved || count != 0 || status != m.LastMouseStatus;
  m.LastMouseStatus = status;

  // A release that comes in one burst with the last move (the terminal
  // reports them together, within one pass) is first tracked at the cell of
  // the release, so that it acts on what lies under the pointer.
  const bool released_after_move = status == 0 && m.MouseArmed && moved;
  if ((status == 1 && (moved || count != 0)) || released_after_move) {
    if (InsideList(row, column)) {
      SelectedItem = row - 2;
      if (!Available(SelectedItem)) SelectedItem = m.ShownItem;
      else
        m.MouseArmed = true;
    } else if (row == 1) {
      for (int k = 0; k <= m.LastMenu; ++k) {
        const int left = TitleStart(k);
        if (column >= left && column <= left + TitleLength(k) + 1) {
          SelectedMenu = k;
          break;
        }
      }
      SelectedItem = 0;
      if (SelectedMenu != m.ShownMenu) {
        ShowMenu();
        SelectedItem = m.ShownItem = 0;
      }
      m.MouseArmed = true;
    } else {
      SelectedItem = 0;
      m.MouseArmed = true;
    }
    ShowChoice();
  } else if (m.MouseButtons & 2) {
    MenuKey = kEscape;
    for (int i = 0; i < kRightButtonWaits && (m.MouseButtons & 2); ++i) {
      IdleWait(10, false);
      MouseState(x, y, m.MouseButtons);
    }
  }

  if (status == 0 && m.MouseArmed) {
    m.MouseArmed = false;
    if (InsideList(row, column)) {
      if (SelectedItem != 0) MenuKey = kEnter;
    } else if (row == 1) {
      if (m.ItemWidth == 0 || !m.HasChoice) {
        MenuKey = kEnter;
      } else {
        SelectedItem = 1;
        while (!Available(SelectedItem)) ++SelectedItem;
        ShowChoice();
      }
    } else {
      MenuKey = kEscape;
    }
  }
  m.LastMouseRow = row;
  m.LastMouseColumn = column;
  return happened;
}

bool MenuCall::PollingPass() {
  ServiceHotKeys();
  m.AltHeld = AltKeyDown() != 0;
  // The pass that sees Alt let go makes the Alt choice and leaves any key
  // typed after the release for whatever runs next.
  const bool alt_released = !m.AltHeld && m.AltSeen && m.AltChose;
  MenuKey = alt_released ? std::string() : ReadKeyNoWait().String();
  // A terminal reports Alt together with its key, so look again once a key
  // has been taken in.
  if (!m.AltHeld && !MenuKey.empty()) m.AltHeld = LastKeyReadWithAlt();
  if (m.AltHeld) m.AltSeen = true;
  const bool key_read = !MenuKey.empty();

  ShowDeskInfo();

  if (!m.AltHeld && m.AltSeen && m.AltChose) {
    MenuKey = kEnter;
    m.AltSeen = false;
    m.AltChose = false;
  }

  bool mouse_moved = false;
  if (Colors.MousePresent) mouse_moved = MouseStep();

  if (const Key key = Key::FromString(MenuKey); key.IsExtended() && m.AltHeld) {
    int code = key.Scan();
    if (code >= 120) code -= 119;
    MenuKey = (code >= 1 && code <= static_cast<int>(kAltLetters.size()))
                  ? std::string(1, kAltLetters[code - 1])
                  : std::string();
  }

  if (MenuKey.size() == 1) {
    if (MenuKey == kEnter || MenuKey == kEscape) {
      // The choice is made: an Alt letter still waiting for the release of
      // Alt belongs to it, not to the next call.
      m.AltSeen = false;
      m.AltChose = false;
      if (Step() == MenuStep::Modal) CloseMenu();
      else
        SetStep(MenuStep::Chosen);
      return true;
    }
    if (MenuKey != "-" && m.ItemWidth != 0 && m.HasChoice) {
      LetterSearch();
      ShowChoice();
    }
  } else if (const Key key = Key::FromString(MenuKey); key.IsExtended()) {
    const int code = key.Scan();
    const bool can_move = m.HasChoice && m.ItemWidth != 0;
    switch (code) {
      case scan::Up:
        if (can_move) {
          do {
            if (--SelectedItem < 1) SelectedItem = m.ItemCount;
          } while (!Available(SelectedItem));
        }
        break;
      case scan::Down:
        if (can_move) {
          do {
            if (++SelectedItem > m.ItemCount) SelectedItem = 1;
          } while (!Available(SelectedItem));
        }
        break;
      case scan::Home:
        if (can_move) {
          SelectedItem = 1;
          while (!Available(SelectedItem)) ++SelectedItem;
        }
        break;
      case scan::End:
        if (can_move) {
          SelectedItem = m.ItemCount;
          while (!Available(SelectedItem)) --SelectedItem;
        }
        break;
      case scan::Left:
        SelectedMenu = SelectedMenu == 0 ? m.LastMenu : SelectedMenu - 1;
        SelectedItem = m.ShownItem = 0;
        ShowMenu();
        break;
      case scan::Right:
        SelectedMenu = SelectedMenu == m.LastMenu ? 0 : SelectedMenu + 1;
        SelectedItem = m.ShownItem = 0;
        ShowMenu();
        break;
      default: break;
    }
    ShowChoice();
  }

  // A pass that found nothing waits for input, or for the clock's next
  // second (a polling caller may ask for an earlier wake-up before its call).
  if (!key_read && !mouse_moved && MenuKey.empty()) {
    WakeAtNextSecond();
    WaitForInput();
  }
  return false;
}

void MenuCall::Run() {
  if (Step() == MenuStep::Close && !m.Open) return;  // nothing to close
  if (MenuState < static_cast<int>(MenuStep::Modal) || MenuState > static_cast<int>(MenuStep::Close))
    SetStep(MenuStep::Modal);
  if (SelectedMenu < 0 || SelectedMenu > kLastMenu) SelectedMenu = 0;

  // A modal call starts with no Alt letter waiting (one left by a call that
  // a hot key abandoned must not choose here).
  if (Step() == MenuStep::Modal) m.AltSeen = m.AltChose = false;

  WriteRecordCount();
  if (Step() == MenuStep::Chosen) SetStep(MenuStep::Open);
  if ((Step() == MenuStep::Redraw || Step() == MenuStep::Pass) && !m.Open) SetStep(MenuStep::Open);

  if (Step() == MenuStep::Modal || Step() == MenuStep::Open || Step() == MenuStep::Redraw) {
    if (Step() != MenuStep::Redraw) OpenMenu();
    m.TitleColor = Colors.BarColor / 16 + 8;
    ShowMenu();
    if (Step() != MenuStep::Modal) SetStep(MenuStep::Pass);
    m.ShownItem = SelectedItem;
    m.ShownMenu = SelectedMenu;
    ShowChoice();
  }

  // The caller may have changed the choice since the last call. A new menu
  // is drawn first, so that the item band lands in its box.
  if (SelectedMenu != m.ShownMenu) {
    ShowMenu();
    m.ShownItem = 0;  // the fresh box has no band yet
    ShowChoice();
  } else if (SelectedItem != m.ShownItem) {
    ShowChoice();
  }

  if (Step() == MenuStep::Close) {
    CloseMenu();
    return;
  }

  for (;;) {
    if (PollingPass()) return;
    m.ShownItem = SelectedItem;
    m.ShownMenu = SelectedMenu;
    if (Step() != MenuStep::Modal) return;
  }
}

}  // namespace

void PullDownMenu(const MenuTextTable& MenuText, const MenuFlagsTable& MenuFlags, int& SelectedMenu,
                  int& SelectedItem, std::string& MenuKey, int& MenuState, ColorScheme& colors,
                  const MenuDeskInfo& desk) {
  MenuCall(MenuText, MenuFlags, SelectedMenu, SelectedItem, MenuKey, MenuState, colors, desk).Run();
}

}  // namespace morvane
