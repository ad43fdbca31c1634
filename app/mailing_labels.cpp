// Mailing labels: prints an address label on printer 1 for every card whose
// field chosen in the Mailing menu begins with a typed text (every card for
// an empty text), in the order of that field's index, showing each card
// while it prints; the whole run can be repeated with the same selection.
#include <string>
#include <string_view>

#include "app/contact_table.h"
#include "app/desk.h"
#include "console/console.h"
#include "console/device_services.h"

namespace morvane {

namespace {

constexpr int kEscape = 27;

// The question's label for each field item, in column order.
constexpr std::string_view kItemLabels[kFieldCount] = {
    "Contact", "Company", "Street Address", "City", "State",
    "Zip", "Comments", "Comments2", "Phone# 1", "Phone# 2"};

// The on-screen labels of the card shown while it prints.
constexpr std::string_view kCardLabels[kFieldCount] = {
    "       Contact:", "        Company:", "Street Address:", "          City:",
    "         State:", "      Zip Code:", "      Comments:", "    Comments 2:",
    "  Telephone #1:", "  Telephone #2:"};

enum Column { kName, kCompany, kAddress, kCity, kState, kZip };

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

bool IsEscape(const KeyCode& key) { return key.size() == 1 && key[0] == kEscape; }

// The key test between two cards: takes a waiting key, if any, without the
// short idle wait of an empty poll, so that a walk over many cards that do
// not match is not slowed down by it. A service point either way.
KeyCode TakeWaitingKey() {
  if (PeekKey() != 0) return ReadKeyNoWait();
  ServiceHotKeys();
  return {};
}

bool CompanyBlank(const ContactRecord& card) {
  return card.field[kCompany].find_first_not_of(' ') == std::string::npos;
}

// Waits for any key after a notice on the screen.
void WaitForAnyKey(int row) {
  MoveCursor(row, 60, 0);
  PrintText(" PRESS ANY KEY...");
  WaitKeys(1);
}

void PrintLabel(const ContactRecord& card, int& count) {
  ++count;
  SetColors(15, 9);
  ClearScreen();
  SetColors(10, 0);
  for (int i = 0; i < kFieldCount; ++i) {
    MoveCursor(4 + i, 20, 0);
    PrintText(kCardLabels[i]);
  }
  SetColors(15, 9);
  for (int i = 0; i < kFieldCount; ++i) {
    MoveCursor(4 + i, 37);
    PrintText(card.field[i]);
  }
  SetColors(kKeep, 0);

  const bool no_company = CompanyBlank(card);
  PrinterPrintLine();
  PrinterPrintLine(card.Trimmed(kName));
  if (!no_company) PrinterPrintLine(card.Trimmed(kCompany));
  PrinterPrintLine(card.Trimmed(kAddress));
  std::string place(card.Trimmed(kCity));
  place += ", ";
  place += card.Trimmed(kState);
  place += "  ";
  place += card.Trimmed(kZip);
  PrinterPrintLine(place);
  if (no_company) PrinterPrintLine();
  PrinterPrintLine();
  RenderScreen();  // the card shows while it prints
}

// One run over the table from the typed key. False when Escape aborted it.
bool PrintRun(ContactTable& table, int column, const std::string& key, int& count) {
  // One run of labels is one print job, also when Escape ends it early.
  struct Job {
    ~Job() { PrinterEndJob(); }
  } job;
  const std::string wanted = Upper(key);
  table.SeekGreaterOrEqual(wanted);
  if (table.AtEnd()) return true;
  ContactRecord& card = TheDesk().CardBuffer;
  table.Retrieve(card);
  for (;;) {
    if (Upper(std::string_view(card.field[column]).substr(0, wanted.size())) == wanted)
      PrintLabel(card, count);
    if (IsEscape(TakeWaitingKey())) return false;
    table.MoveNext();
    if (table.AtEnd() || !table.Retrieve(card)) return true;
  }
}

}  // namespace

void PrintMailingLabels() {
  const int item = TheDesk().SelectedItem;
  if (item < 1 || item > kFieldCount) return;
  const int column = item - 1;

  ClearScreen();
  MoveCursor(10, 15);
  PrintText("Be sure labels are aligned. and follow prompts below.");
  MoveCursor(14, 11, 0);
  PrintText("Be sure printer is on-line - Then press any key to continue");
  MoveCursor(16, 22);
  PrintText("Press <Esc> to go back to main menu");
  if (IsEscape(WaitKeys(1))) return;

  ClearScreen();
  int count = 0;
  ContactTable table;
  if (!table.Open(TheDesk().DatabasePath) || !table.SetIndex(kIndexNames[column])) {
    SetColors(15, 4);
    MoveCursor(12, 5, 0);
    PrintText(" The card file cannot be read: no labels were printed. ");
    MoveCursor(14, 5);
    PrintText(" " + table.LastError().substr(0, 72) + " ");
    WaitForAnyKey(24);
    return;
  }

  MoveCursor(20, 10);
  PrintText(" To Print labels for all data-base entries, press <Enter>. ");
  SetColors(15, 9);
  MoveCursor(12, 28);
  PrintText("Which ");
  PrintText(kItemLabels[column]);
  PrintText("? ");
  const std::string key = ReadLine();

  for (;;) {
    ClearScreen();
    SetColors(10, 0);
    MoveCursor(12, 10);
    PrintText("Now printing labels...");
    if (!PrinterReady(1)) {
      // Nothing would reach the printer: say so rather than print into
      // nothing; the repeat question below lets the user try again.
      SetColors(15, 4);
      MoveCursor(14, 10);
      PrintText(" THE PRINTER CANNOT BE OPENED - no labels were printed. ");
      MoveCursor(15, 10);
      PrintText(" Check that it is on-line (or check MORVANE_PRINTER).    ");
    } else {
      PrinterTakeFailure();
      if (!PrintRun(table, column, key, count)) return;  // Escape: no report
      if (PrinterTakeFailure()) {
        // The printer refused output during the run: never report the
        // labels as printed.
        SetColors(15, 4);
        MoveCursor(14, 10);
        PrintText(" THE PRINTER FAILED - not every label reached it. ");
        count = 0;
      }
    }
    SetColors(7, 9);
    MoveCursor(20, 28);
    PrintText(NumberForm(count));  // the true count, also past 32 767
    PrintText(" labels were printed.");
    count = 0;
    MoveCursor(22, 24);
    PrintText("Print same label(s) again? (Y/N)");
    if (Upper(WaitKeys(1)) != "Y") return;
  }
}

}  // namespace morvane
