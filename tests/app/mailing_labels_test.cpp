/*
 * Runs PrintMailingLabels on a headless console and compares what the fake printer took, what the
 * screen shows and how many print jobs ended. Cards go into a card file through ContactTable; the
 * program finds the same file through TheDesk().DatabasePath, and SelectedItem tells it which
 * field to sort and search by. The keys and the pauses between them are scripted before the call,
 * which then plays them until it returns or the script runs out. A second fixture adds five cards
 * of equal label length, so that a printer stall can be placed exactly between two labels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/desk.h"
#include "cardfile/contact_table.h"
#include "console/console.h"
#include "tests/support/headless_console.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessConsole;
using Lines = std::vector<std::string>;

struct Card {
  std::string name, company, address, city, state, zip;
};

// The six printer lines of a label.
Lines LabelOf(const Card& c, const std::string& place) {
  // A company of blanks only takes no line of its own: address and place move up one line and an
  // empty line is added at the end, so both forms have six lines. The place line comes ready-made
  // from the test, which keeps its punctuation spelled out in each expectation.
  if (c.company.find_first_not_of(' ') == std::string::npos) return {"", c.name, c.address, place, "", ""};
  return {"", c.name, c.company, c.address, place, ""};
}

class MailingLabelsTest : public ::testing::Test {
 protected:
  // The path must be set before anything else, because both Add and the program under test open
  // whatever file the desk names.
  void SetUp() override {
    TheDesk().DatabasePath = (dir / "Listings.dat").string();
    std::string message;
    ASSERT_TRUE(EnsureCardDatabase(TheDesk().DatabasePath, message)) << message;
  }

  // Opens the table anew for each card, so no handle of the test's is still open when the labels
  // run. A failed ASSERT here leaves only this function, not the test that called it. Record
  // fields count from 0, and index 8 is the first telephone number.
  void Add(const Card& c) {
    ContactTable table;
    ASSERT_TRUE(table.Open(TheDesk().DatabasePath)) << table.LastError();
    ContactRecord r;
    r.Set(0, c.name);
    r.Set(1, c.company);
    r.Set(2, c.address);
    r.Set(3, c.city);
    r.Set(4, c.state);
    r.Set(5, c.zip);
    r.Set(8, "555-0100");
    ASSERT_TRUE(table.Insert(r)) << table.LastError();
  }

  // Runs the labels for field item with the keys typed at once, then each
  // answer to the repeat question typed a minute later (a key typed during
  // a run is taken by its Escape test).
  void Run(int item, std::string_view keys, std::string_view answers = "") {
    // Items count from 1 while record fields count from 0: item 4 is the city, stored by Add as
    // field 3.
    TheDesk().SelectedItem = item;
    // The first key answers the "printer on-line" screen; the rest, up to the carriage return,
    // answers the "Which ...?" question. A carriage return alone selects every card.
    con.Type(keys);
    for (const char answer : answers) {
      con.After(60'000);
      con.Type(std::string(1, answer));
    }
    PrintMailingLabels();
  }

  // The 24 columns fit a report with a one-digit count exactly; a two-digit count needs 25.
  std::string Report() const { return con.Text(20, 28, 24); }

  HeadlessConsole con;
  testing::TempDirectory dir{"morvane-labels"};

  // The four cards sort differently by name (boston, baltimore, austin, chicago) and by city
  // (austin, baltimore, boston, chicago), and the tests that add all four insert them in neither
  // order. They also cover an empty company, a company with leading blanks, an empty state and a
  // zip with a leading zero.
  const Card chicago{"ZED ZIMMER", "ACME TOOLS", "1 LAKE ST", "CHICAGO", "IL", "60601"};
  const Card boston{"ANN ADAMS", "", "22 ELM RD", "BOSTON", "MA", "02134"};
  const Card austin{"MAX MILLER", "  LEADING CO", "3 OAK AVE", "AUSTIN", "TX", "73301"};
  const Card baltimore{"BEA BROWN", "BROWN & SONS", "4 BAY CT", "BALTIMORE", "", "21201"};
};

Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(MailingLabelsTest, EnterAlonePrintsEveryCardInTheOrderOfTheChosenField) {
  for (const Card& c : {chicago, boston, austin, baltimore}) Add(c);
  // With an empty state the place line keeps its separators: the comma and one blank, nothing,
  // then two blanks, which gives three blanks before 21201.
  const Lines by_city =
      Concat({LabelOf(austin, "AUSTIN, TX  73301"), LabelOf(baltimore, "BALTIMORE,   21201"),
              LabelOf(boston, "BOSTON, MA  02134"), LabelOf(chicago, "CHICAGO, IL  60601")});
  Run(4, "q\r", "N");
  EXPECT_EQ(con.printer.Lines(), by_city);
  EXPECT_EQ(Report(), " 4  labels were printed.");
  // A screen attribute is the foreground plus 16 times the background, here light grey on blue.
  EXPECT_EQ(con.Attr(20, 28), 7 + 16 * 1);
  EXPECT_EQ(con.Text(22, 24, 32), "Print same label(s) again? (Y/N)");
  EXPECT_EQ(con.printer.jobs_ended, 1);

  // The fake printer gathers bytes over all runs of a test, so they are cleared to let the next
  // expectation see one run only.
  con.printer.bytes.clear();
  Run(1, "q\r", "N");  // by contact name
  EXPECT_EQ(con.printer.Lines(),
            Concat({LabelOf(boston, "BOSTON, MA  02134"), LabelOf(baltimore, "BALTIMORE,   21201"),
                    LabelOf(austin, "AUSTIN, TX  73301"), LabelOf(chicago, "CHICAGO, IL  60601")}));
}

TEST_F(MailingLabelsTest, EachLineEndsWithCarriageReturnLineFeedAndCompanyKeepsLeadingBlanks) {
  Add(austin);
  Run(1, "q\r", "N");
  // Compares raw bytes because the split into lines would not show which line ends were sent.
  EXPECT_EQ(con.printer.bytes, "\r\nMAX MILLER\r\n  LEADING CO\r\n3 OAK AVE\r\nAUSTIN, TX  73301\r\n\r\n");
}

TEST_F(MailingLabelsTest, ABlankCompanyGivesAnExtraEmptyLineSoEveryLabelIsSixLines) {
  Add(boston);
  // A company stored as three blanks must behave like an empty one. With state and zip empty too,
  // the place line still ends in its three separator blanks.
  Add({"CY CROSS", "   ", "5 PIER", "BOSTON", "", ""});
  Run(1, "q\r", "N");
  EXPECT_EQ(con.printer.Lines(), (Lines{"", "ANN ADAMS", "22 ELM RD", "BOSTON, MA  02134", "", "", "",
                                        "CY CROSS", "5 PIER", "BOSTON,   ", "", ""}));
}

TEST_F(MailingLabelsTest, AKeyInLowerCaseSelectsTheCardsWhoseFieldBeginsWithIt) {
  for (const Card& c : {chicago, boston, austin, baltimore}) Add(c);
  Run(4,
      "q"
      "b\r",
      "N");
  EXPECT_EQ(con.printer.Lines(),
            Concat({LabelOf(baltimore, "BALTIMORE,   21201"), LabelOf(boston, "BOSTON, MA  02134")}));
  EXPECT_EQ(Report(), " 2  labels were printed.");

  con.printer.bytes.clear();
  // A longer key narrows the match: "b" took BALTIMORE and BOSTON, "bos" leaves only BOSTON.
  Run(4,
      "q"
      "bos\r",
      "N");
  EXPECT_EQ(con.printer.Lines(), LabelOf(boston, "BOSTON, MA  02134"));

  con.printer.bytes.clear();
  Run(2,
      "q"
      "zzz\r",
      "N");  // no company begins so
  EXPECT_TRUE(con.printer.bytes.empty());
  EXPECT_EQ(Report(), " 0  labels were printed.");
  // With no card shown, the run's notice stays under the report.
  EXPECT_EQ(con.Text(12, 10, 22), "Now printing labels...");
  EXPECT_EQ(con.Attr(12, 10), 10);  // light green on black

  con.printer.bytes.clear();
  // The field has to begin with the key, not the key with the field, so a key that merely starts
  // with CHICAGO does not select that card.
  Run(4,
      "q"
      "chicago and more than the column holds\r",
      "N");
  EXPECT_TRUE(con.printer.bytes.empty());
}

// Names of other scripts, written in lower case: stored raised, selected by
// a key in lower case in the order of their bytes, and printed as UTF-8
// (MORVANE_PRINTER_CHARSET=cp437: code page 437 bytes, "?" for the rest).
TEST_F(MailingLabelsTest, NamesOfOtherScriptsPrintRaisedInUtf8) {
  const Card jurgen{"jürgen müller", "", "hauptstraße 1", "köln", "", "50667"};
  const Card jozef{"józef żółć", "", "ul. długa 2", "kraków", "", "30-001"};
  const Card petr{"пётр", "", "ул. ленина 4", "москва", "", "101000"};
  for (const Card& c : {jurgen, jozef, petr, boston}) Add(c);
  Run(1,
      "q"
      "j\r",
      "N");
  // Both names begin with J, and their second letters share the first UTF-8 byte C3; Ó continues
  // with 93 and Ü with 9C, so JÓZEF comes first. The letter ß stays as it is when the text is
  // raised.
  EXPECT_EQ(con.printer.Lines(),
            Concat({Lines{"", "JÓZEF ŻÓŁĆ", "UL. DŁUGA 2", "KRAKÓW,   30-001", "", ""},
                    Lines{"", "JÜRGEN MÜLLER", "HAUPTSTRAßE 1", "KÖLN,   50667", "", ""}}));
  EXPECT_EQ(Report(), " 2  labels were printed.");

  con.printer.bytes.clear();
  ::setenv("MORVANE_PRINTER_CHARSET", "CP437", 1);
  Run(1, "q\r", "N");
  ::unsetenv("MORVANE_PRINTER_CHARSET");
  EXPECT_EQ(con.printer.Lines(), Concat({LabelOf(boston, "BOSTON, MA  02134"),
                                         Lines{"", "J?ZEF ????", "UL. D?UGA 2", "KRAK?W,   30-001", "", ""},
                                         Lines{"", "J\x9aRGEN M\x9aLLER",
                                               "HAUPTSTRA\xe1"
                                               "E 1",
                                               "K\x99LN,   50667", "", ""},
                                         Lines{"", "????", "??. ?????? 4", "??????,   101000", "", ""}}));
}

TEST_F(MailingLabelsTest, EscapeDuringARunStopsAfterTheCurrentLabelWithoutAReport) {
  for (const Card& c : {chicago, boston, austin}) Add(c);
  // Escape is already waiting when printing starts, so the run stops after its first label, the
  // first city in order. The job is still ended properly, once.
  Run(4, "q\r\x1b");  // nothing more is scripted: a question would fail the test
  EXPECT_EQ(con.printer.Lines(), LabelOf(austin, "AUSTIN, TX  73301"));
  EXPECT_EQ(con.printer.jobs_ended, 1);
  EXPECT_EQ(con.RowText(20).find("labels were printed"), std::string::npos);
  EXPECT_EQ(con.RowText(22).find("again"), std::string::npos);
}

TEST_F(MailingLabelsTest, RepeatPrintsTheSameSetAgainAndReportsItsOwnCount) {
  for (const Card& c : {chicago, boston, austin, baltimore}) Add(c);
  Run(4,
      "q"
      "b\r",
      "yYn");
  const Lines once = Concat({LabelOf(baltimore, "BALTIMORE,   21201"), LabelOf(boston, "BOSTON, MA  02134")});
  // Two yes answers in either case add two printings to the first. Each is its own job, and the
  // report counts the last one only: 2, not 6.
  EXPECT_EQ(con.printer.Lines(), Concat({once, once, once}));
  EXPECT_EQ(Report(), " 2  labels were printed.");
  EXPECT_EQ(con.printer.jobs_ended, 3);
}

TEST_F(MailingLabelsTest, EachCardShowsOnTheScreenWhileItPrints) {
  Add(chicago);
  Run(1, "q\r", "N");
  // The last card printed stays under the report.
  const char* labels[] = {
      "       Contact:", "        Company:", "Street Address:", "          City:", "         State:",
      "      Zip Code:", "      Comments:",  "    Comments 2:", "  Telephone #1:", "  Telephone #2:"};
  // The captions are padded to 15 characters so that their colons line up; the values start at
  // column 37, two columns after them. Field i stands on row 4 + i, which puts field 8, the
  // telephone number, on row 12.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(con.Text(4 + i, 20, static_cast<int>(std::string(labels[i]).size())), labels[i]);
    EXPECT_EQ(con.Attr(4 + i, 20), 10);  // light green on black
  }
  EXPECT_EQ(con.Text(4, 37, 20), "ZED ZIMMER          ");
  EXPECT_EQ(con.Text(12, 37, 8), "555-0100");
  EXPECT_EQ(con.Attr(4, 37), 15 + 16 * 1);  // bright white on blue
  EXPECT_EQ(con.Attr(4, 1), 15 + 16 * 1);   // the screen was cleared in it
  EXPECT_FALSE(CursorNow().visible);
}

TEST_F(MailingLabelsTest, TheFirstScreenAndEscapeOnIt) {
  Add(chicago);
  // Escape here must leave before a print job is opened, hence no bytes and no ended job.
  Run(3, "\x1b");
  EXPECT_EQ(con.Text(10, 15, 53), "Be sure labels are aligned. and follow prompts below.");
  EXPECT_EQ(con.Text(14, 11, 59), "Be sure printer is on-line - Then press any key to continue");
  EXPECT_EQ(con.Text(16, 22, 35), "Press <Esc> to go back to main menu");
  EXPECT_TRUE(con.printer.bytes.empty());
  EXPECT_EQ(con.printer.jobs_ended, 0);
}

TEST_F(MailingLabelsTest, TheQuestionNamesTheChosenField) {
  const struct {
    int item;
    std::string question;
  } cases[] = {{1, "Which Contact? "},
               {3, "Which Street Address? "},
               {6, "Which Zip? "},
               {8, "Which Comments2? "},
               {10, "Which Phone# 2? "}};
  for (const auto& c : cases) {
    TheDesk().SelectedItem = c.item;
    con.Type("q");  // then nothing: the line input runs out of script
    // Running out of script throws out of the line input, which leaves the question on the screen
    // just as the user would see it while typing.
    EXPECT_THROW(PrintMailingLabels(), testing::ScriptExhausted);
    EXPECT_EQ(con.Text(12, 28, static_cast<int>(c.question.size())), c.question);
    EXPECT_EQ(con.Attr(12, 28), 15 + 16 * 1);
    EXPECT_EQ(con.Text(20, 10, 59), " To Print labels for all data-base entries, press <Enter>. ");
  }
}

TEST_F(MailingLabelsTest, APrinterThatCannotBeOpenedIsReportedInsteadOfPrintingIntoNothing) {
  Add(chicago);
  con.printer.ready = false;
  Run(1, "q\r", "N");
  EXPECT_TRUE(con.printer.bytes.empty());
  EXPECT_NE(con.RowText(14).find("THE PRINTER CANNOT BE OPENED"), std::string::npos);
  EXPECT_EQ(Report(), " 0  labels were printed.");

  // Once the printer is back, the labels print.
  con.printer.ready = true;
  Run(1, "q\r", "N");
  EXPECT_EQ(con.printer.Lines(), LabelOf(chicago, "CHICAGO, IL  60601"));
}

TEST_F(MailingLabelsTest, APrinterThatRefusesOutputDuringTheRunIsNeverReportedAsPrinted) {
  Add(chicago);
  // Unlike a printer that is not ready, this one opens and then fails on writing, so the failure
  // shows up only during the run.
  con.printer.refuse_writes = true;
  Run(1, "q\r", "N");
  EXPECT_NE(con.RowText(14).find("THE PRINTER FAILED"), std::string::npos);
  EXPECT_EQ(Report(), " 0  labels were printed.");
}

TEST_F(MailingLabelsTest, ACardFileThatCannotBeOpenedIsReported) {
  TheDesk().DatabasePath = (dir / "not-a-card-file.dat").string();
  { std::ofstream(TheDesk().DatabasePath) << "this is not a database, just some text\n"; }
  // Neither key is Enter, so the run has to end without a completed answer to the card question.
  Run(1,
      "q"
      "q");
  EXPECT_NE(con.RowText(12).find("The card file cannot be read"), std::string::npos);
  EXPECT_TRUE(con.printer.bytes.empty());
}

// ---- what reached the printer -------------------------------------------

// Five cards whose labels are all the same length, so that a printer that
// takes three of them and then stalls is easy to set up.
class PrinterJobLabelsTest : public MailingLabelsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, since Add needs the card file it creates.
    MailingLabelsTest::SetUp();
    for (int i = 1; i <= 5; ++i) Add({"CARD " + std::to_string(i), "", "1 MAIN ST", "ELKTON", "MD", "21921"});
  }
  static std::size_t LabelBytes() {
    // Gives 44 bytes: 32 of text and six line ends of two bytes each. It holds for all five cards,
    // whose names differ only in one digit.
    return std::string("\r\nCARD 1\r\n1 MAIN ST\r\nELKTON, MD  21921\r\n\r\n\r\n").size();
  }
  // "q" and Enter, the snapshot key (F2) after ms, then "N" a minute later.
  void RunWithSnapshotAt(int ms, std::string_view during = "") {
    // The hot key copies the screen while PrintMailingLabels is still running, the only way to see
    // a notice that is erased before the call returns.
    TrapHotKey(2, [this] { shot = ScreenBuffer(); });
    EnableHotKey(2);
    TheDesk().SelectedItem = 1;
    con.Type("q\r");
    con.After(ms);
    con.Key(scan::F2);
    if (!during.empty()) {
      // Keys for the middle of the run come 100 ms after the snapshot, so the picture is taken
      // before they can change the screen.
      con.After(100);
      con.Type(during);
    }
    con.After(60'000);
    con.Type("N");
    PrintMailingLabels();
  }
  // The cells lie row after row in one array, while rows and columns count from 1: row 16, column
  // 10 is index 15 * kScreenColumns + 9.
  std::string ShotText(int row, int column, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(shot[(row - 1) * kScreenColumns + column - 1 + i].ch);
    return text;
  }
  ScreenCells shot{};
};

TEST_F(PrinterJobLabelsTest, APrinterThatReadsLateMakesTheRunWaitWithANoticeAndEveryLabelCounts) {
  // The printer takes 132 bytes, three whole labels, and then nothing until 9 seconds; the
  // snapshot at 2 seconds falls inside the stall.
  con.printer.stall_after = 3 * LabelBytes();
  con.printer.stall_until_ms = 9'000;
  RunWithSnapshotAt(2'000);
  EXPECT_EQ(ShotText(16, 10, 52), " Waiting for the printer: it takes no labels now... ");
  EXPECT_EQ(ShotText(17, 10, 15), " <Esc> to stop ");
  EXPECT_EQ(Report(), " 5  labels were printed.");
  EXPECT_EQ(con.printer.bytes.size(), 5 * LabelBytes());
  EXPECT_EQ(con.RowText(16).find("Waiting"), std::string::npos);  // gone again
  EXPECT_EQ(con.printer.jobs_ended, 1);
}

TEST_F(PrinterJobLabelsTest, EscapeWhileThePrinterTakesNothingReportsTheLabelsThatWentOut) {
  con.printer.stall_after = 3 * LabelBytes();
  // The stall outlasts the whole script, so only the Escape at 2.1 seconds can end the wait.
  // Because the notice is up by then, the run ends with a report and the repeat question, unlike
  // an Escape during normal printing.
  con.printer.stall_until_ms = 1'000'000'000;
  RunWithSnapshotAt(2'000, "\x1b");
  EXPECT_NE(con.RowText(14).find("THE PRINTER STOPPED"), std::string::npos);
  EXPECT_EQ(con.Text(20, 28, 35), " 3  labels went out to the printer.");
  EXPECT_EQ(con.printer.bytes.size(), 3 * LabelBytes());  // never a part of a label
  EXPECT_EQ(con.Text(22, 24, 32), "Print same label(s) again? (Y/N)");
  EXPECT_EQ(con.printer.jobs_ended, 1);
}

// A printer that hesitates only a moment: Escape typed meanwhile is the
// run's own Escape, which stops it after the label being printed.
TEST_F(PrinterJobLabelsTest, EscapeBeforeTheNoticeShowsEndsTheRunAfterTheCurrentLabel) {
  // The third label is held up until 300 ms and Escape comes at 100 ms. That label is the current
  // one, so it is still finished once the printer takes bytes again: three labels in all.
  con.printer.stall_after = 2 * LabelBytes();
  con.printer.stall_until_ms = 300;
  TheDesk().SelectedItem = 1;
  con.Type("q\r");
  con.After(100);
  con.Type("\x1b");  // nothing more: a report or question would fail the test
  PrintMailingLabels();
  EXPECT_EQ(con.printer.bytes.size(), 3 * LabelBytes());
  EXPECT_EQ(con.RowText(20).find("labels"), std::string::npos);
  EXPECT_EQ(con.RowText(14).find("STOPPED"), std::string::npos);
}

// A spooler with no printer set up: a failed job, never reported as
// printed, in the spooler's own words with its control bytes escaped.
TEST_F(PrinterJobLabelsTest, APrinterCommandThatFailsIsReportedInItsOwnWords) {
  con.printer.fail_jobs = true;
  // The command reports its failure only after a delay, so the run has to wait for the job's
  // result before it counts labels; the count is then 0.
  con.printer.finish_ms = 1'500;  // the command takes a while to give up
  con.printer.failure_text = "lp: Error - No default destination.\x1b]0;owned\x07";
  RunWithSnapshotAt(60'000);
  EXPECT_NE(con.RowText(14).find("THE PRINTER FAILED"), std::string::npos);
  EXPECT_EQ(con.Text(15, 10, 53), " lp: Error - No default destination.\\x1b]0;owned\\x07 ");
  EXPECT_EQ(Report(), " 0  labels were printed.");
  // Looks at the whole row, since a raw control byte anywhere in it would mean that the spooler's
  // text reached the screen unescaped.
  for (int column = 1; column <= kScreenColumns; ++column) EXPECT_GE(con.Char(15, column), 32);
}

TEST_F(MailingLabelsTest, ControlBytesInACardPrintAsBlanks) {
  // The company is a single escape byte, which turns into a blank and so counts as an empty
  // company; the address moves up. Blanks made from trailing control bytes disappear from the name
  // and the city, while those inside a field stay. The zip literal is split so that 2134 is not
  // read as part of the hex escape.
  Add({"ANN\x1b[2JADAMS\x07", "\x1b", "22\tELM\x7fRD", "BOSTON\r\n", "MA",
       "0\x0c"
       "2134"});
  Run(1, "q\r", "N");
  EXPECT_EQ(con.printer.Lines(), (Lines{"", "ANN [2JADAMS", "22 ELM RD", "BOSTON, MA  0 2134", "", ""}));
  for (const char c : con.printer.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 32 ? byte != 127 : (c == '\r' || c == '\n')) << int(byte);
  }
}

// ---- label sheets -------------------------------------------------------

TEST_F(MailingLabelsTest, OnASheetARunIsOnePostScriptDocumentWithANewPageAfterEveryFullSheet) {
  testing::ScopedSetting sheet{"MORVANE_LABELS", "letter-30"};
  // One card more than the 30 cells of the sheet forces a second page. Counting from 100 gives
  // every name three digits, so all of them match "(NAME 1".
  for (int i = 0; i < 31; ++i) Add({"NAME " + std::to_string(100 + i), "", "1 ST", "X", "", ""});
  Run(1, "q\r", "yN");
  const std::string& ps = con.printer.bytes;
  auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (auto at = ps.find(what); at != std::string::npos; at = ps.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_EQ(count("%!PS-Adobe-3.0\n"), 2u);  // the repeat is a document of its own
  EXPECT_EQ(count("showpage"), 4u);          // two pages each
  EXPECT_EQ(count("%%Pages: 2\n"), 2u);
  // 31 labels in each of two documents make 62.
  EXPECT_EQ(count("(NAME 1"), 62u);
  EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");
  EXPECT_EQ(con.Text(20, 28, 25), " 31  labels were printed.");
  EXPECT_EQ(con.printer.jobs_ended, 2);
}

TEST_F(MailingLabelsTest, AnUnknownSheetPrintsNothingAndSaysWhichSheetsThereAre) {
  testing::ScopedSetting sheet{"MORVANE_LABELS", "letter-33\x1b[2J"};
  Add(chicago);
  // One key is all the script holds, so the run has to end at the notice without asking for cards
  // or a repeat. The unknown name is shown with its escape byte spelled out as text.
  Run(1, "x");
  EXPECT_NE(con.RowText(12).find("letter-33\\x1b[2J"), std::string::npos);
  EXPECT_NE(con.RowText(14).find("continuous, letter-30 and a4-21"), std::string::npos);
  EXPECT_TRUE(con.printer.bytes.empty());
}

}  // namespace
}  // namespace morvane
