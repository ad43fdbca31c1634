// Look-up (find cards by the beginning of one field and walk the matches)
// and browse (walk every card in contact-name order), both over the
// full-screen card display, with dialing and the edit request from a shown
// card.
#include <array>
#include <string>
#include <string_view>

#include "app/card_file.h"
#include "app/desk.h"
#include "console/console.h"

namespace morvane {
namespace {

constexpr std::array<std::string_view, kFieldCount> kLookUpLabels{
    "Contact", "Company",  "Street Address", "City",     "State",
    "Zip",     "Comments", "Comments2",      "Phone# 1", "Phone# 2"};

constexpr char kEditKey = '~';     // F4
constexpr char kDialFirst = '*';   // F9
constexpr char kDialSecond = '@';  // F10
constexpr char kEscape = 27;
constexpr char kEnter = 13;

// Opens the card file (through the connection kept from the last use when
// the file is unchanged); on refusal tells the user and gives false.
bool OpenCardFile(ContactTable& table) {
  table.Close();
  if (table.Open(TheDesk().DatabasePath)) return true;
  ReportCardFileFailure("The card file could not be opened.", table.LastError());
  return false;
}

// One key of a shown card, read waiting and without echo.
char ReadCardKey() {
  const std::string key = WaitKeys(1);
  ServiceHotKeys();
  return key.empty() ? '\0' : key[0];
}

// The card's field matches when its first n characters equal the key (both
// in upper case); a key longer than the field never matches.
bool Matches(const ContactRecord& card, int column, const std::string& key) {
  const std::string field = UpperCase(card.field[static_cast<std::size_t>(column)]);
  return field.compare(0, key.size(), key) == 0;
}

// The next-match and dial prompts on rows 22 and 23, from COLUMN.
void ShowMatchPrompts(int column) {
  SetColors(15, 9);
  MoveCursor(22, column, 0);
  PrintText("   Press <Enter> for next match - <Esc> to Exit.  ");
  MoveCursor(23, column, 0);
  PrintText(" Press F9 to dial Phone# 1 / F10 to dial Phone# 2 ");
}

void ShowLookUpPrompts() {
  ShowMatchPrompts(16);
  MoveCursor(24, 26, 0);
  PrintText(" PRESS F4 to EDIT THIS RECORD.");
}

void ShowBrowsePrompts() { ShowMatchPrompts(18); }

}  // namespace

bool LookUp(ContactTable& table, int item) {
  if (item < 1 || item > kFieldCount) return false;
  const int column = item - 1;
  Desk& desk = TheDesk();

  ClearScreen();
  if (!OpenCardFile(table)) return false;
  table.SetIndex(kIndexNames[static_cast<std::size_t>(column)]);
  const std::string index_name = table.CurrentIndexName();
  table.Close();

  SetColors(15, 9);
  MoveCursor(12, 28, 0);
  PrintText(" Which " + std::string(kLookUpLabels[static_cast<std::size_t>(column)]) + "? ");
  SetColors(10, 0);
  const std::string key = UpperCase(ReadLine());
  ServiceHotKeys();

  if (!OpenCardFile(table)) return false;
  table.SetIndex(index_name);
  table.SeekGreaterOrEqual(key);
  if (table.AtEnd() || !table.Retrieve(desk.CardBuffer)) {
    table.Close();
    return false;
  }
  for (;;) {
    if (!Matches(desk.CardBuffer, column, key)) break;
    ShowCard(false);
    bool next = false;
    while (!next) {
      ShowLookUpPrompts();
      const char c = ReadCardKey();
      if (c == kEditKey) return true;  // the shown card stays current
      if (c == kDialFirst || c == kDialSecond) {
        DialShownCard(c == kDialFirst ? 1 : 2);
      } else if (c == kEscape) {
        table.Close();
        return false;
      } else if (c == kEnter) {
        next = true;
      }
    }
    table.MoveNext();
    if (table.AtEnd() || !table.Retrieve(desk.CardBuffer)) break;
  }
  table.Close();
  return false;
}

bool BrowseCards(ContactTable& table) {
  Desk& desk = TheDesk();
  if (!OpenCardFile(table)) return false;
  ClearRecord();
  table.SetIndex("Names");
  table.MoveFirst();
  if (!table.AtEnd()) table.Retrieve(desk.CardBuffer);
  for (;;) {
    ShowCard(true);
    ShowBrowsePrompts();
    const char c = ReadCardKey();
    if (c == kDialFirst || c == kDialSecond) {
      DialShownCard(c == kDialFirst ? 1 : 2);
      continue;
    }
    if (c == kEscape) break;
    table.MoveNext();
    if (table.AtEnd() || !table.Retrieve(desk.CardBuffer)) break;
  }
  table.Close();
  return false;
}

}  // namespace morvane
