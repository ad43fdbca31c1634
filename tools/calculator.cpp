// The printing calculator: a framed window over the screen with a tape of
// entries and running results, an entry field kept in the screen cells, and
// an optional copy of the tape on printer 1.
#include "tools/calculator.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "console/run_parts.h"
#include "console/text_helpers.h"
#include "platform/printer/printer.h"
#include "platform/printer/printer_text.h"
#include "widgets/message_box.h"

namespace morvane {
namespace {

constexpr int kEntryAttribute = 112;  // black on white
constexpr int kEntryWidth = 13;
constexpr double kLargestEntry = 10000000000.0;
// The largest result the tape shows: 9.99e10 as a single-precision value.
constexpr double kLargestResult = 99899998208.0;
constexpr std::string_view kErrorSound = "L16N40N36";
constexpr std::string_view kEntryPicture = "##########.##";
constexpr std::string_view kResultPicture = "###########.##";
constexpr std::string_view kTapeResultPicture = "###########.## *";
constexpr int kPrinterPollMs = 55;  // the printer's ready test, once a tick

// Code page 437: 181 and 198 are the frame's title brackets, 205 its line,
// 236 the infinity sign.
const std::string kTitle = "\xB5 Calculator \xC6";
const std::string kPrinterOffLabel = "\xB5 F7 for Printer \xC6";
const std::string kPrinterOffLabelWide = "\xCD\xB5 F7 for Printer \xC6\xCD";
const std::string kPrinterWaitLabel = "\xB5 Turn printer on \xC6";
const std::string kPrinterOnLabel = "\xCD\xCD\xCD\xCD\xCD\xB5 Print \xC6\xCD\xCD\xCD\xCD\xCD";
// While the printer takes nothing: on the title row and the bottom row.
const std::string kPrinterBusyTitle = "\xB5 Printer busy \xC6";
const std::string kPrinterBusyLabel = "\xB5 <Esc> to stop \xC6";
constexpr int kFailureBoxColor = 79;  // bright white on red
constexpr int kFailureBoxWidth = 40;
const std::string kEndPromptLabel = "\xB5(A)nother / (Q)uit\xC6";
const std::string kOverflowText(14, '%');
const std::string kInfinityText = std::string(13, ' ') + "\xEC";

// Set while the calculator is open: it keeps one tape and one saved screen.
struct CalculatorRun {
  bool open = false;
};

bool& OpenFlag() { return RunPart<CalculatorRun>().open; }

// One pass of a polling wait: takes a key if one is waiting (the read serves
// the hot keys after it, so keys typed before a hot key still come first);
// when none is, it waits until input comes, so that waiting costs no
// processor time.
Key PollKey() {
  Key key = ReadKeyNoWait();
  if (key.Empty()) WaitForInput();
  return key;
}

// The value as the tape shows it with two decimals: an exact half of a
// cent (0.125, -0.375) is rounded away from zero, as on a printing
// calculator, where the number's own digits would round it to the even
// neighbour. Such halves are exactly the values whose eighths are odd
// whole numbers; the next value away from zero rounds the same way as the
// half, and every other value is left to the picture's rounding.
double HalfCentAwayFromZero(double value) {
  const double eighths = value * 8;
  if (!std::isfinite(eighths) || std::fabs(eighths) > 0x1p52 || eighths != std::trunc(eighths) ||
      std::fmod(eighths, 2) == 0) {
    return value;
  }
  return std::nextafter(value, value > 0 ? HUGE_VAL : -HUGE_VAL);
}

class Calculator {
 public:
  Calculator(int top, int left, int foreground, int background)
      : top_(top),
        left_(left),
        bottom_(top + 17),
        right_(left + 21),
        first_row_(top + 2),
        window_(ColorAttr(foreground, background)) {
    OpenFlag() = true;
    cursor_row_ = ScreenCursorRow();
    cursor_column_ = ScreenCursorColumn();
    saved_.assign(static_cast<std::size_t>(18 * 22), 0);
    SaveRectPage0(top_, left_, bottom_, right_, saved_);
  }

  // Also runs when a hot key abandons the calculator (F3): the open flag is
  // cleared and a started tape is ended, but the screen is left to the new
  // main-loop pass.
  ~Calculator() {
    OpenFlag() = false;
    if (printed_) {
      EndPrinterLine();
      PrinterEndJob();
    }
  }

  // Ends the tape's job, waiting for the printer to finish it; a failure
  // not yet told is told now.
  void FinishTape() {
    if (!printed_) return;
    EndPrinterLine();
    const PrinterOutcome outcome = PrinterFinishJob(BusyNotice());
    printed_ = false;
    if (outcome == PrinterOutcome::kFailed && !failure_told_) TellFailure();
    failure_told_ = false;
  }

  Calculator(const Calculator&) = delete;
  Calculator& operator=(const Calculator&) = delete;

  void Run() {
    Open();
    StartCalculation();
    for (;;) {
      MoveCursor(kKeep, kKeep, 1);
      division_error_ = false;
      int code = 0;
      std::string text;
      int column = left_ + 5;
      CalcEntryField(kEntryAttribute, code, text, row_, column);
      entry_ = CalcFieldValue(text);
      if (code == 7) {
        TogglePrinting();
        continue;
      }
      if (code == 27) break;
      const char typed = OperatorOf(code);
      ShowEntry();
      if (row_ == first_row_) {
        accumulator_ = entry_;
        entry_ = 0;
        pending_ = typed;
        row_ = first_row_ - 1;
        ShowResult();
        Advance(typed);
        continue;
      }
      bool to_end;
      if (pending_ == '=') {
        ShowResult();
        to_end = true;
      } else {
        Compute();
        ShowResult();
        to_end = code == 13;
        if (!to_end) Advance(typed);
      }
      if (to_end) {
        if (!EndPrompt()) break;
        StartAnother();
      }
    }
    FinishTape();
    Close();
  }

 private:
  static char OperatorOf(int code) {
    switch (code) {
      case 1: return '+';
      case 2: return '-';
      case 3: return '*';
      case 4: return '/';
      default: return '=';
    }
  }

  void Open() {
    ClearRectOnPage(top_, left_, bottom_, right_, window_, -1);
    DrawBoxOnPage(top_, left_, bottom_, right_, 2, window_, -1);
    const int title_column = static_cast<int>(
        std::lround((right_ - left_ + 1) / 2.0 - static_cast<double>(kTitle.size()) / 2.0 + left_));
    FastPrintAt(kTitle, top_, title_column, window_);
    FastPrintAt(kPrinterOffLabel, bottom_, left_ + 2, window_);
    printing_ = false;
  }

  void StartCalculation() {
    entry_ = 0;
    accumulator_ = 0;
    row_ = first_row_;
  }

  void StartAnother() {
    ClearRectOnPage(top_ + 1, left_ + 1, bottom_ - 1, right_ - 1, window_, -1);
    // The label tells the kept printing state.
    FastPrintAt(printing_ ? "\xCD" + kPrinterOnLabel : kPrinterOffLabelWide, bottom_, left_ + 1, window_);
    StartCalculation();
  }

  void Close() {
    RestoreRectPage0(top_, left_, bottom_, right_, saved_);
    saved_.clear();
    MoveCursor(cursor_row_, cursor_column_);
  }

  void Compute() {
    switch (pending_) {
      case '+': accumulator_ += entry_; break;
      case '-': accumulator_ -= entry_; break;
      case '*': accumulator_ *= entry_; break;
      case '/':
        if (entry_ == 0) {
          accumulator_ = 0;
          division_error_ = true;
        } else {
          accumulator_ /= entry_;
        }
        break;
      default: break;
    }
  }

  void ShowEntry() {
    MoveCursor(row_, left_ + 5);
    PrintPicture(kEntryPicture, HalfCentAwayFromZero(entry_), false);
    PaintRectOnPage(row_, left_ + 3, row_, left_ + 19, window_, -1);
    if (printing_) {
      PrinterTabToColumn(12);
      PrinterPrintPicture(kEntryPicture, HalfCentAwayFromZero(entry_), true);
      line_open_ = false;
      printed_ = true;
      DeliverTape();
    }
  }

  void ShowResult() {
    const int row = row_ + 1;
    const bool first = row == first_row_;
    FastPrintAt(first ? " " : "=", row, left_ + 3, window_);
    // The first number's row is written over by its own result: what the
    // entry showed beyond the result's cells (an entry of eleven digits
    // overflows its picture) is blanked first.
    FastPrintAt(std::string(static_cast<std::size_t>(right_ - left_ - 5), ' '), row, left_ + 4, window_);
    MoveCursor(row, left_ + 4);
    // Results beyond the window's 14 cells, in either direction (and what
    // is no number at all), show as a row of "%".
    const bool overflow = !(std::fabs(accumulator_) <= kLargestResult);
    if (overflow) {
      PlayNotes(kErrorSound);
      FastPrintAt(kOverflowText, row, left_ + 4, window_);
    } else {
      if (division_error_) {
        FastPrintAt(kInfinityText, row, left_ + 4, window_);
      } else {
        PrintPicture(kResultPicture, HalfCentAwayFromZero(accumulator_), false);
      }
      PaintRectOnPage(row, left_ + 2, row, left_ + 19, window_, -1);
    }
    if (printing_) {
      PrinterTabToColumn(9);
      PrinterPrintText(first ? "  " : "= ");
      if (division_error_) {
        PrinterPrintLine(PrinterTextFromCp437(kInfinityText));  // in the printer's character set
      } else if (!std::isfinite(accumulator_)) {
        PrinterPrintLine(kOverflowText + " *");
      } else {
        PrinterPrintPicture(kTapeResultPicture, HalfCentAwayFromZero(accumulator_), true);
      }
      line_open_ = false;
      printed_ = true;
      DeliverTape();
    }
  }

  // Hands the tape's finished lines to the printer, waiting while it takes
  // nothing (the notice on the frame; Escape stops waiting and printing).
  // A printer that fails is not left showing as printing: the error sound,
  // printing off, the label that asks for the printer and, where it said
  // why, its words; F7 tries again with a new job.
  void DeliverTape() {
    switch (PrinterDeliver(BusyNotice())) {
      case PrinterOutcome::kDone: return;
      case PrinterOutcome::kStopped:
        PrinterDiscardQueued();
        PrinterEndJob();
        printed_ = false;
        line_open_ = false;
        printing_ = false;
        FastPrintAt(kPrinterOffLabel, bottom_, left_ + 2, window_);
        return;
      case PrinterOutcome::kFailed:
        printing_ = false;
        line_open_ = false;
        TellFailure();
        failure_told_ = true;
        return;
    }
  }

  void TellFailure() {
    PlayNotes(kErrorSound);
    FastPrintAt("\xCD" + kPrinterWaitLabel, bottom_, left_ + 1, window_);
    const std::string why = PrinterFailureText(70);
    if (why.empty()) return;
    const ColorScheme colors{.FrameColor = kFailureBoxColor, .TextColor = kFailureBoxColor};
    const int row = ScreenCursorRow(), column = ScreenCursorColumn();
    MoveCursor(top_ + 6, 1, 0);
    MessageBox("THE PRINTER FAILED: " + why + "  Press any key.", kFailureBoxWidth, colors);
    WaitKeys(1);
    MessageBox("", kFailureBoxWidth, colors);
    MoveCursor(row, column);
  }

  // The notice while the printer takes nothing, on the frame's title and
  // bottom rows, which are put back when it goes.
  PrinterNotice BusyNotice() {
    return [this](bool show) {
      if (show) {
        busy_saved_.assign(2 * 22, 0);
        SaveRectPage0(top_, left_, top_, right_, std::span(busy_saved_).first(22));
        SaveRectPage0(bottom_, left_, bottom_, right_, std::span(busy_saved_).last(22));
        // Over the frame's own line: no part of a longer label (the end
        // prompt's) is left beside the notice.
        const std::string line(static_cast<std::size_t>(right_ - left_ - 1), '\xCD');
        FastPrintAt(line, top_, left_ + 1, window_);
        FastPrintAt(line, bottom_, left_ + 1, window_);
        FastPrintAt(kPrinterBusyTitle, top_, left_ + 3, window_);
        FastPrintAt(kPrinterBusyLabel, bottom_, left_ + 2, window_);
      } else {
        RestoreRectPage0(top_, left_, top_, right_, std::span(busy_saved_).first(22));
        RestoreRectPage0(bottom_, left_, bottom_, right_, std::span(busy_saved_).last(22));
      }
      RenderScreen();
    };
  }

  void Advance(char typed) {
    row_ += 2;
    pending_ = typed;
    if (row_ > bottom_ - 2) {
      ScrollRectUp(top_ + 2, left_ + 1, bottom_ - 1, right_ - 1, 2, -1);
      row_ = bottom_ - 2;
    }
    const std::string op(1, typed);
    FastPrintAt(op, row_, left_ + 3, window_);
    if (printing_) {
      PrinterTabToColumn(9);
      PrinterPrintText(op);
      line_open_ = true;
      printed_ = true;
    }
  }

  // An operator sent without its number is finished as a line of its own,
  // so that a later printing run never continues it with another number.
  void EndPrinterLine() {
    if (line_open_) {
      PrinterPrintLine();
      line_open_ = false;
    }
  }

  void TogglePrinting() {
    if (printing_) {
      printing_ = false;
      FinishTape();
      FastPrintAt(kPrinterOffLabel, bottom_, left_ + 2, window_);
      return;
    }
    Key key;
    bool ready = false;
    for (;;) {
      key = ReadKeyNoWait();
      // A job that is not the tape's (labels printing under the
      // calculator) keeps the printer busy.
      ready = PrinterReady(1) != 0 && (printed_ || !PrinterJobOpen());
      MoveCursor(kKeep, kKeep, 0);
      FastPrintAt(kPrinterWaitLabel, bottom_, left_ + 2, window_);
      if (!key.Empty() || ready) break;
      WakeIn(kPrinterPollMs);
      WaitForInput();
    }
    if (key.Empty()) {
      if (failure_told_) {
        // The failed job is over; the tape goes on in a new one.
        PrinterDiscardQueued();
        PrinterEndJob();
        printed_ = false;
        failure_told_ = false;
      }
      printing_ = true;
      if (Printer* printer = InstalledDevices().printer) printer->SetJobTitle("Morvane calculator tape");
      FastPrintAt(kPrinterOnLabel, bottom_, left_ + 2, window_);
    }
  }

  // True for another calculation, false to close.
  bool EndPrompt() {
    MoveCursor(kKeep, kKeep, 0);
    FastPrintAt(kEndPromptLabel, bottom_, left_ + 1, window_);
    if (!ReadKeyNoWait().Empty()) return false;  // typed ahead
    for (;;) {
      const Key key = PollKey();
      if (!key.IsCharacter()) continue;
      const char ch = static_cast<char>(std::toupper(key.Char()));
      if (ch == 'Q' || ch == 27) return false;
      if (ch == 'A') return true;
    }
  }

  const int top_, left_, bottom_, right_, first_row_, window_;
  int cursor_row_ = 1, cursor_column_ = 1;
  SavedArea saved_;
  double entry_ = 0, accumulator_ = 0;
  char pending_ = '=';
  int row_ = 0;
  bool division_error_ = false;
  bool printing_ = false;
  bool printed_ = false;       // something went to the printer (one job)
  bool failure_told_ = false;  // the job failed and the user was told
  SavedArea busy_saved_;
  bool line_open_ = false;  // a printer line waits for its number
};

}  // namespace

bool CalculatorOpen() { return OpenFlag(); }

void RunCalculator(int top, int left, int foreground, int background) {
  if (OpenFlag()) return;
  Calculator calculator(top, left, foreground, background);
  calculator.Run();
}

double CalcFieldValue(std::string_view text) {
  std::string number;
  bool point = false;
  for (const char ch : text) {
    if (ch == ' ') continue;
    if (ch >= '0' && ch <= '9') {
      number += ch;
    } else if (ch == '.' && !point) {
      point = true;
      number += ch;
    } else {
      break;
    }
  }
  if (number.empty() || number == ".") return 0;
  if (number.back() == '.') number.pop_back();
  if (number.front() == '.') number.insert(number.begin(), '0');
  double value = 0;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

void CalcEntryField(int color, int& code, std::string& text, int row, int& column) {
  const int first = column;
  const int last = first + kEntryWidth - 1;
  MoveCursor(kKeep, kKeep, 0);
  FastPrintAt(std::string(kEntryWidth, ' '), row, first, color);
  bool insert = false;
  auto put = [&](int at, char ch) { FastPrintAt(std::string(1, ch), row, at, color); };
  for (;;) {
    text.assign(kEntryWidth, ' ');
    ReadScreenText(row, first, text);
    column = std::clamp(column, first, last);
    MoveCursor(row, column, 1, insert ? 0 : 7, 7);
    const Key key = PollKey();
    if (key.Empty()) continue;
    int finish = 0;
    if (key.IsCharacter()) {
      const char ch = static_cast<char>(key.Char());
      switch (ch) {
        case '+': finish = 1; break;
        case '-': finish = 2; break;
        case '*': finish = 3; break;
        case '/': finish = 4; break;
        case '=': finish = 5; break;
        case 13: finish = 13; break;
        case 27: finish = 27; break;
        case 8:
          if (column == first) break;
          if (column == last) {
            if (text.back() == ' ') {
              column = last - 1;
              put(column, ' ');
            } else {
              put(last, ' ');
            }
          } else {
            --column;
            put(column, ' ');
          }
          break;
        default:
          if ((ch >= '0' && ch <= '9') || ch == '.') {
            if (insert && column < last) {
              const auto offset = static_cast<std::size_t>(column - first);
              FastPrintAt(text.substr(offset, text.size() - offset - 1), row, column + 1, color);
            }
            put(column, ch);
            ++column;
          }
          break;
      }
    } else if (key.IsExtended(scan::F7)) {
      finish = 7;
    } else if (key.IsExtended(scan::Home)) {
      column = first;
    } else if (key.IsExtended(scan::End)) {
      const auto end = text.find_last_not_of(' ');
      column = end == std::string::npos ? first : first + static_cast<int>(end) + 1;
    } else if (key.IsExtended(scan::Ins)) {
      insert = !insert;
    } else if (key.IsExtended(scan::Del)) {
      const auto offset = static_cast<std::size_t>(column - first);
      FastPrintAt(text.substr(offset + 1) + " ", row, column, color);
    } else if (key.IsExtended(scan::Right)) {
      ++column;
    } else if (key.IsExtended(scan::Left)) {
      --column;
    }
    if (finish != 0) {
      ReadScreenText(row, first, text);
      if (CalcFieldValue(text) > kLargestEntry) {
        PlayNotes(kErrorSound);
        continue;
      }
      code = finish;
      return;
    }
  }
}

}  // namespace morvane
