#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/contact_table.h"
#include "app/desk.h"
#include "console/console.h"
#include "tests/support/headless_console.h"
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
  if (c.company.find_first_not_of(' ') == std::string::npos)
    return {"", c.name, c.address, place, "", ""};
  return {"", c.name, c.company, c.address, place, ""};
}

class MailingLabelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TheDesk().DatabasePath = (dir / "Listings.dat").string();
    std::string message;
    ASSERT_TRUE(EnsureCardDatabase(TheDesk().DatabasePath, message)) << message;
  }
  void TearDown() override {
    TheDesk().DatabasePath = "Listings.dat";
  }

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
    TheDesk().SelectedItem = item;
    con.Type(keys);
    for (const char answer : answers) {
      con.After(60'000);
      con.Type(std::string(1, answer));
    }
    PrintMailingLabels();
  }

  std::string Report() const { return con.Text(20, 28, 24); }

  HeadlessConsole con;
  testing::TempDirectory dir{"morvane-labels"};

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
  const Lines by_city = Concat({LabelOf(austin, "AUSTIN, TX  73301"),
                                LabelOf(baltimore, "BALTIMORE,   21201"),
                                LabelOf(boston, "BOSTON, MA  02134"),
                                LabelOf(chicago, "CHICAGO, IL  60601")});
  Run(4, "q\r", "N");
  EXPECT_EQ(con.printer.Lines(), by_city);
  EXPECT_EQ(Report(), " 4  labels were printed.");
  EXPECT_EQ(con.Attr(20, 28), 7 + 16 * 1);
  EXPECT_EQ(con.Text(22, 24, 32), "Print same label(s) again? (Y/N)");
  EXPECT_EQ(con.printer.jobs_ended, 1);

  con.printer.bytes.clear();
  Run(1, "q\r", "N");  // by contact name
  EXPECT_EQ(con.printer.Lines(), Concat({LabelOf(boston, "BOSTON, MA  02134"),
                                         LabelOf(baltimore, "BALTIMORE,   21201"),
                                         LabelOf(austin, "AUSTIN, TX  73301"),
                                         LabelOf(chicago, "CHICAGO, IL  60601")}));
}

TEST_F(MailingLabelsTest, EachLineEndsWithCarriageReturnLineFeedAndCompanyKeepsLeadingBlanks) {
  Add(austin);
  Run(1, "q\r", "N");
  EXPECT_EQ(con.printer.bytes,
            "\r\nMAX MILLER\r\n  LEADING CO\r\n3 OAK AVE\r\nAUSTIN, TX  73301\r\n\r\n");
}

TEST_F(MailingLabelsTest, ABlankCompanyGivesAnExtraEmptyLineSoEveryLabelIsSixLines) {
  Add(boston);
  Add({"CY CROSS", "   ", "5 PIER", "BOSTON", "", ""});
  Run(1, "q\r", "N");
  EXPECT_EQ(con.printer.Lines(),
            (Lines{"", "ANN ADAMS", "22 ELM RD", "BOSTON, MA  02134", "", "",
                   "", "CY CROSS", "5 PIER", "BOSTON,   ", "", ""}));
}

TEST_F(MailingLabelsTest, AKeyInLowerCaseSelectsTheCardsWhoseFieldBeginsWithIt) {
  for (const Card& c : {chicago, boston, austin, baltimore}) Add(c);
  Run(4, "q" "b\r", "N");
  EXPECT_EQ(con.printer.Lines(), Concat({LabelOf(baltimore, "BALTIMORE,   21201"),
                                         LabelOf(boston, "BOSTON, MA  02134")}));
  EXPECT_EQ(Report(), " 2  labels were printed.");

  con.printer.bytes.clear();
  Run(4, "q" "bos\r", "N");
  EXPECT_EQ(con.printer.Lines(), LabelOf(boston, "BOSTON, MA  02134"));

  con.printer.bytes.clear();
  Run(2, "q" "zzz\r", "N");  // no company begins so
  EXPECT_TRUE(con.printer.bytes.empty());
  EXPECT_EQ(Report(), " 0  labels were printed.");
  // With no card shown, the run's notice stays under the report.
  EXPECT_EQ(con.Text(12, 10, 22), "Now printing labels...");
  EXPECT_EQ(con.Attr(12, 10), 10);  // light green on black

  con.printer.bytes.clear();
  Run(4, "q" "chicago and more than the column holds\r", "N");
  EXPECT_TRUE(con.printer.bytes.empty());
}

TEST_F(MailingLabelsTest, EscapeDuringARunStopsAfterTheCurrentLabelWithoutAReport) {
  for (const Card& c : {chicago, boston, austin}) Add(c);
  Run(4, "q\r\x1b");  // nothing more is scripted: a question would fail the test
  EXPECT_EQ(con.printer.Lines(), LabelOf(austin, "AUSTIN, TX  73301"));
  EXPECT_EQ(con.printer.jobs_ended, 1);
  EXPECT_EQ(con.RowText(20).find("labels were printed"), std::string::npos);
  EXPECT_EQ(con.RowText(22).find("again"), std::string::npos);
}

TEST_F(MailingLabelsTest, RepeatPrintsTheSameSetAgainAndReportsItsOwnCount) {
  for (const Card& c : {chicago, boston, austin, baltimore}) Add(c);
  Run(4, "q" "b\r", "yYn");
  const Lines once = Concat({LabelOf(baltimore, "BALTIMORE,   21201"),
                             LabelOf(boston, "BOSTON, MA  02134")});
  EXPECT_EQ(con.printer.Lines(), Concat({once, once, once}));
  EXPECT_EQ(Report(), " 2  labels were printed.");
  EXPECT_EQ(con.printer.jobs_ended, 3);
}

TEST_F(MailingLabelsTest, EachCardShowsOnTheScreenWhileItPrints) {
  Add(chicago);
  Run(1, "q\r", "N");
  // The last card printed stays under the report.
  const char* labels[] = {"       Contact:", "        Company:", "Street Address:",
                          "          City:", "         State:", "      Zip Code:",
                          "      Comments:", "    Comments 2:", "  Telephone #1:",
                          "  Telephone #2:"};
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
  } cases[] = {{1, "Which Contact? "},   {3, "Which Street Address? "}, {6, "Which Zip? "},
               {8, "Which Comments2? "}, {10, "Which Phone# 2? "}};
  for (const auto& c : cases) {
    TheDesk().SelectedItem = c.item;
    con.Type("q");  // then nothing: the line input runs out of script
    EXPECT_THROW(PrintMailingLabels(), testing::ScriptExhausted);
    EXPECT_EQ(con.Text(12, 28, static_cast<int>(c.question.size())), c.question);
    EXPECT_EQ(con.Attr(12, 28), 15 + 16 * 1);
    EXPECT_EQ(con.Text(20, 10, 59),
              " To Print labels for all data-base entries, press <Enter>. ");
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
  con.printer.refuse_writes = true;
  Run(1, "q\r", "N");
  EXPECT_NE(con.RowText(14).find("THE PRINTER FAILED"), std::string::npos);
  EXPECT_EQ(Report(), " 0  labels were printed.");
}

TEST_F(MailingLabelsTest, ACardFileThatCannotBeOpenedIsReported) {
  TheDesk().DatabasePath = (dir / "not-a-card-file.dat").string();
  { std::ofstream(TheDesk().DatabasePath) << "this is not a database, just some text\n"; }
  Run(1, "q" "q");
  EXPECT_NE(con.RowText(12).find("The card file cannot be read"), std::string::npos);
  EXPECT_TRUE(con.printer.bytes.empty());
}

}  // namespace
}  // namespace morvane
