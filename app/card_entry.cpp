// Card entry (Create, "Write new record") and card edit (F4 on a shown
// card): one form of the ten card fields, the field editor over it until
// Escape, then the card stored in upper case.
#include <array>
#include <string_view>

#include "app/card_file.h"
#include "app/desk.h"
#include "console/console.h"
#include "widgets/field_editor.h"

namespace morvane {
namespace {

constexpr std::array<std::string_view, kFieldCount> kFormLabels{
    "     Contact Name: ", "          Company: ", "   Street Address: ",
    "             City: ", "  State (2 Chars): ", "         Zip Code: ",
    "Comments 1, Codes: ", "Comments 2, Codes: ", "         Phone #1: ",
    "         Phone #2: "};

constexpr int kTopRow = 6;
constexpr int kLeftColumn = 23;

enum class FormMode { kEntry, kEdit };

// Lays out the form, runs the field editor and writes CardBuffer from the
// edited fields in upper case.
void RunForm(FormMode mode) {
  Desk& desk = TheDesk();
  if (mode == FormMode::kEntry) {
    ClearRecord();
    ClearScreen();
    SetColors(7, 9);
  } else {
    ClearScreen();
    SetColors(0, 7);
  }
  for (int i = 0; i < kFieldCount; ++i) {
    MoveCursor(kTopRow + i, kLeftColumn, 0);
    PrintText(desk.CardBuffer.field[static_cast<std::size_t>(i)]);
    if (mode == FormMode::kEdit) {
      desk.EditFields[static_cast<std::size_t>(i)] = desk.CardBuffer.field[static_cast<std::size_t>(i)];
    }
  }
  SetColors(10, 0);
  if (mode == FormMode::kEntry) {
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

}  // namespace

void WriteNewRecord(ContactTable& table) {
  RunForm(FormMode::kEntry);
  const ContactRecord& card = TheDesk().CardBuffer;
  if (IsBlank(card.field[0]) && IsBlank(card.field[1])) {
    PrintText(" FUNCTION CANCELLED...");
    Beep();
    Pause(1);
    return;
  }
  if (!table.IsOpen() && !table.Open(TheDesk().DatabasePath)) {
    ReportCardFileFailure("The card was not saved: the card file could not be opened.",
                          table.LastError());
    return;
  }
  if (!table.Insert(card)) {
    ReportCardFileFailure("The card was not saved.", table.LastError());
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
  RunForm(FormMode::kEdit);
  if (!table.Update(desk.CardBuffer)) {
    ReportCardFileFailure("The changes were not saved; the card keeps what it held before.",
                          table.LastError());
    return;
  }
  MoveCursor(23, 33, 0);
  PrintText(" File Updated. ");
  Pause(1);
}

}  // namespace morvane
