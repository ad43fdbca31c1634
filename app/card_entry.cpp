// Card entry (Create, "Write new record") and card edit (F4 on a shown
// card): one form of the ten card fields, the field editor over it until
// Escape, then the card stored in upper case. A card that could not be
// stored is never dropped unseen: while another program writes to the card
// file the desk waits for it (Escape goes back to the form), and a store
// that failed says why and offers the form again with every value in it.
#include <array>
#include <string_view>

#include "app/card_file.h"
#include "app/desk.h"
#include "console/console.h"
#include "widgets/field_editor.h"

namespace morvane {
namespace {

constexpr std::array<std::string_view, kFieldCount> kFormLabels{
    "     Contact Name: ", "          Company: ", "   Street Address: ", "             City: ",
    "  State (2 Chars): ", "         Zip Code: ", "Comments 1, Codes: ", "Comments 2, Codes: ",
    "         Phone #1: ", "         Phone #2: "};

constexpr int kTopRow = 6;
constexpr int kLeftColumn = 23;

enum class FormMode { kEntry, kEdit };

// Lays out the form, runs the field editor and writes CardBuffer from the
// edited fields in upper case. Again: the form comes back after a store
// that did not happen, with EditFields as they were typed.
void RunForm(FormMode mode, bool again) {
  Desk& desk = TheDesk();
  if (mode == FormMode::kEntry) {
    if (!again) ClearRecord();
    ClearScreen();
    SetColors(7, 9);
  } else {
    ClearScreen();
    SetColors(0, 7);
  }
  for (int i = 0; i < kFieldCount; ++i) {
    const auto f = static_cast<std::size_t>(i);
    std::string& edit = desk.EditFields[f];
    // Again: the form's text as typed, kept (the field editor fits it to
    // the field's columns).
    if (!again && mode == FormMode::kEdit) edit = ShownCardText(desk.CardBuffer.field[f]);
    MoveCursor(kTopRow + i, kLeftColumn, 0);
    PrintUtf8Columns(again ? edit : ShownCardText(desk.CardBuffer.field[f]), kFieldWidths[f]);
  }
  SetColors(10, 0);
  if (mode == FormMode::kEntry && !again) {
    for (int i = 0; i < kFieldCount; ++i) {
      desk.EditFields[static_cast<std::size_t>(i)].assign(
          static_cast<std::size_t>(kFieldWidths[static_cast<std::size_t>(i)]), ' ');
    }
  }
  for (int i = 0; i < kFieldCount; ++i) {
    MoveCursor(kTopRow + i, 1, 0);
    PrintText(kFormLabels[static_cast<std::size_t>(i)]);
  }
  MoveCursor(20, 23);
  PrintText(" Press <Esc> to save this record. ");
  SetColors(7, 9);
  FieldEditor(kTopRow, kLeftColumn, desk.EditFields, kFieldWidths);
  for (int i = 0; i < kFieldCount; ++i) {
    desk.CardBuffer.Set(i, UpperCase(desk.EditFields[static_cast<std::size_t>(i)]));
  }
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// How one try to store the card ended.
struct Attempt {
  bool stored = false;
  bool stopped = false;  // Escape while waiting for another writer
};

// Runs store (an insert or an update of table) with the desk's wait for
// another writer.
template <class Store>
Attempt StoreWithWait(ContactTable& table, Store&& store) {
  CardFileWait wait;
  table.SetBusyWait(wait.Hook());
  struct Unhook {
    ContactTable& table;
    ~Unhook() { table.SetBusyWait({}); }
  } unhook{table};
  Attempt attempt;
  attempt.stored = store();
  attempt.stopped = !attempt.stored && wait.Stopped();
  return attempt;
}

}  // namespace

void WriteNewRecord(ContactTable& table) {
  // The form is laid out and edited without the card file: it is opened
  // (or taken up again) only to store the card, under the desk's wait for
  // another writer, so that a busy file holds nothing up but the store.
  const std::string& path = TheDesk().DatabasePath;
  for (bool again = false;; again = true) {
    RunForm(FormMode::kEntry, again);
    const ContactRecord& card = TheDesk().CardBuffer;
    if (IsBlank(card.field[0]) && IsBlank(card.field[1])) {
      PrintText(" FUNCTION CANCELLED...");
      Beep();
      Pause(1);
      return;
    }
    bool opened = true;
    const Attempt attempt = StoreWithWait(table, [&] {
      opened = table.IsOpen() || table.Open(path);
      return opened && table.Insert(card);
    });
    if (attempt.stored) return;
    if (attempt.stopped) continue;  // back to the form, nothing changed
    const std::string reason = table.LastError();
    // The next try opens the file at the path afresh: the one that was open
    // may have been deleted or replaced under the program.
    table.CloseFile();
    if (!AskBackToTheCard(
            opened ? "The card was not saved." : "The card was not saved: the card file could not be opened.",
            reason))
      return;
  }
}

void EditCard(ContactTable& table) {
  Desk& desk = TheDesk();
  // The card to edit is the table's current record, as the look-up left it.
  if (!table.IsOpen() || table.AtEnd() || !table.Retrieve(desk.CardBuffer)) {
    ReportCardFileFailure("The card could not be edited: it is no longer current in the card file.",
                          table.LastError());
    return;
  }
  for (bool again = false;; again = true) {
    RunForm(FormMode::kEdit, again);
    const Attempt attempt = StoreWithWait(table, [&] { return table.Update(desk.CardBuffer); });
    if (attempt.stored) break;
    if (attempt.stopped) continue;
    if (!AskBackToTheCard("The changes were not saved; the card keeps what it held before.",
                          table.LastError()))
      return;
  }
  MoveCursor(23, 33, 0);
  PrintText(" File Updated. ");
  Pause(1);
}

}  // namespace morvane
