// Mailing labels: prints an address label on printer 1 for every card whose
// field chosen in the Mailing menu begins with a typed text (every card for
// an empty text), in the order of that field's index, showing each card
// while it prints; the whole run can be repeated with the same selection.
// The labels go out as text lines for continuous stock or, when
// MORVANE_LABELS names a sheet, as one PostScript document a run; the
// report counts only labels the printer took whole, and says when the
// printer stopped or failed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/contact_table.h"
#include "app/card_file.h"
#include "app/desk.h"
#include "app/label_lines.h"
#include "app/label_sheet.h"
#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_text.h"

namespace morvane {

namespace {

constexpr int kEscape = 27;

// The question's label for each field item, in column order.
constexpr std::string_view kItemLabels[kFieldCount] = {"Contact",  "Company", "Street Address", "City",
                                                       "State",    "Zip",     "Comments",       "Comments2",
                                                       "Phone# 1", "Phone# 2"};

// The on-screen labels of the card shown while it prints.
constexpr std::string_view kCardLabels[kFieldCount] = {
    "       Contact:", "        Company:", "Street Address:", "          City:", "         State:",
    "      Zip Code:", "      Comments:",  "    Comments 2:", "  Telephone #1:", "  Telephone #2:"};

// Raised as the cards are (see UpperCase).
std::string Upper(std::string_view text) { return UpperCase(text); }

bool IsEscape(const Key& key) { return key.IsCharacter(kEscape); }

// The key test between two cards: takes a waiting key, if any. A service
// point either way.
Key TakeWaitingKey() {
  if (PeekKey() != 0) return ReadKeyNoWait();
  ServiceHotKeys();
  return {};
}

// Waits for any key after a notice on the screen.
void WaitForAnyKey(int row) {
  MoveCursor(row, 60, 0);
  PrintText(" PRESS ANY KEY...");
  WaitKeys(1);
}

void ShowCard(const ContactRecord& card) {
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
    PrintUtf8Columns(ShownCardText(card.field[i]), kFieldWidths[i]);
  }
  SetColors(kKeep, 0);
}

// The notice while the printer takes nothing, over rows 16 and 17 of
// whatever shows; taking it away puts those rows back.
class WaitingNotice {
 public:
  void operator()(bool show) {
    if (show) {
      SaveRectPage0(kRow, 1, kRow + 1, 80, saved_);
      FastPrintAt(" Waiting for the printer: it takes no labels now... ", kRow, 10, kColor);
      FastPrintAt(" <Esc> to stop ", kRow + 1, 10, kColor);
    } else {
      RestoreRectPage0(kRow, 1, kRow + 1, 80, saved_);
    }
    RenderScreen();
  }

 private:
  static constexpr int kRow = 16;
  static constexpr int kColor = 112;  // black on white
  SavedArea saved_ = SavedArea(2 * 80);
};

// How a run ended.
enum class RunEnd { kPrinted, kEscape, kStopped, kFailed };

// The labels of one run on their way to printer 1: text lines for
// continuous stock, or one PostScript document for a sheet of labels.
class LabelJob {
 public:
  explicit LabelJob(const LabelSheet* sheet) {
    if (sheet != nullptr) document_.emplace(*sheet);
    if (Printer* printer = InstalledDevices().printer) printer->SetJobTitle("Morvane mailing labels");
  }
  // One run of labels is one print job, also when it ends early (a hot
  // key's way out included: the sheet's document is closed even then).
  ~LabelJob() {
    CloseDocument();
    PrinterEndJob();
  }
  LabelJob(const LabelJob&) = delete;
  LabelJob& operator=(const LabelJob&) = delete;

  void Queue(const ContactRecord& card) {
    const std::vector<std::string> lines = MailingLabelLines(card);
    if (!document_) {
      // In the printer's character set (UTF-8 unless set otherwise).
      for (const std::string& line : lines) PrinterPrintLine(PrinterText(line));
      return;
    }
    if (!begun_) PrinterSendBytes(document_->Begin());
    begun_ = true;
    PrinterSendBytes(document_->Label(lines));
  }

  // Hands the labels queued to the printer; false when they did not all go.
  PrinterOutcome Deliver() { return PrinterDeliver(std::ref(notice_)); }

  // The run is over: a sheet's document is closed and the job finished,
  // waiting for the printer.
  PrinterOutcome Finish() {
    CloseDocument();
    return PrinterFinishJob(std::ref(notice_));
  }

  // The run ends early: what the printer has not taken is dropped, and a
  // sheet's document is closed so that the labels it took print.
  void EndEarly() {
    PrinterDiscardQueued();
    CloseDocument();
    PrinterEndJob();
  }

 private:
  void CloseDocument() {
    if (document_ && begun_) PrinterSendBytes(document_->End());
    begun_ = false;
  }

  std::optional<LabelSheetDocument> document_;
  bool begun_ = false;
  WaitingNotice notice_;
};

// One run over the table from the typed key; count gets the number of
// labels the printer took whole.
RunEnd PrintRun(ContactTable& table, int column, const std::string& key, const LabelSheet* sheet,
                std::int64_t& count) {
  LabelJob job(sheet);
  const std::string wanted = Upper(key);
  table.SeekGreaterOrEqual(wanted);
  ContactRecord& card = TheDesk().CardBuffer;
  bool more = !table.AtEnd() && table.Retrieve(card);
  while (more) {
    if (Upper(card.field[column]).compare(0, wanted.size(), wanted) == 0) {
      ShowCard(card);
      job.Queue(card);
      RenderScreen();  // the card shows while it prints
      const PrinterOutcome outcome = job.Deliver();
      if (outcome == PrinterOutcome::kStopped) {
        job.EndEarly();
        return RunEnd::kStopped;
      }
      if (outcome == PrinterOutcome::kFailed) {
        job.Finish();  // the printer has its say
        return RunEnd::kFailed;
      }
      ++count;
    }
    if (IsEscape(TakeWaitingKey())) {
      job.EndEarly();
      return RunEnd::kEscape;
    }
    table.MoveNext();
    more = !table.AtEnd() && table.Retrieve(card);
  }
  switch (job.Finish()) {
    case PrinterOutcome::kDone: return RunEnd::kPrinted;
    case PrinterOutcome::kStopped: return RunEnd::kStopped;
    case PrinterOutcome::kFailed: return RunEnd::kFailed;
  }
  return RunEnd::kFailed;
}

// Says on rows 14 and 15 why the count below is not the whole run.
void ShowPrinterTrouble(std::string_view what, std::string_view why) {
  SetColors(15, 4);
  MoveCursor(14, 10);
  PrintText(what);
  if (!why.empty()) {
    MoveCursor(15, 10);
    PrintText(" ");
    PrintText(why);
    PrintText(" ");
  }
}

}  // namespace

void PrintMailingLabels() {
  const int item = TheDesk().SelectedItem;
  if (item < 1 || item > kFieldCount) return;
  const int column = item - 1;

  const LabelSheet* sheet = nullptr;
  std::string setting;
  if (!LabelSheetFromEnvironment(sheet, setting)) {
    // Better no labels than labels laid out for other stock.
    ClearScreen();
    SetColors(15, 4);
    MoveCursor(12, 5, 0);
    PrintText(" MORVANE_LABELS names no label sheet: \"" + ScreenSafeText(setting, 24) + "\" ");
    MoveCursor(14, 5);
    PrintText(" Known are continuous, letter-30 and a4-21. No labels were printed. ");
    WaitForAnyKey(24);
    return;
  }

  ClearScreen();
  MoveCursor(10, 15);
  PrintText("Be sure labels are aligned. and follow prompts below.");
  MoveCursor(14, 11, 0);
  PrintText("Be sure printer is on-line - Then press any key to continue");
  MoveCursor(16, 22);
  PrintText("Press <Esc> to go back to main menu");
  if (IsEscape(Key::FromString(WaitKeys(1)))) return;

  ClearScreen();
  std::int64_t count = 0;
  ContactTable& table = TheDesk().Cards;
  const ClosedAtEnd closed(table);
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
    std::string report = " labels were printed.";
    if (!PrinterReady(1)) {
      // Nothing would reach the printer: say so rather than print into
      // nothing; the repeat question below lets the user try again.
      ShowPrinterTrouble(" THE PRINTER CANNOT BE OPENED - no labels were printed. ",
                         "Check that it is on-line (or check MORVANE_PRINTER).   ");
    } else {
      switch (PrintRun(table, column, key, sheet, count)) {
        case RunEnd::kEscape: return;  // no report
        case RunEnd::kPrinted: break;
        case RunEnd::kStopped:
          // The labels the printer took whole went out; the rest did not.
          ShowPrinterTrouble(" THE PRINTER STOPPED - the run ended while waiting for it. ", "");
          report = " labels went out to the printer.";
          break;
        case RunEnd::kFailed:
          // A failed job is never reported as printed.
          ShowPrinterTrouble(" THE PRINTER FAILED - the labels were not printed. ", PrinterFailureText(66));
          count = 0;
          break;
      }
    }
    SetColors(7, 9);
    MoveCursor(20, 28);
    PrintText(NumberForm(count));  // the true count, also past 32 767
    PrintText(report);
    count = 0;
    MoveCursor(22, 24);
    PrintText("Print same label(s) again? (Y/N)");
    if (Upper(WaitKeys(1)) != "Y") return;
  }
}

}  // namespace morvane
