// Card exchange: CSV and vCard round trips through a real card file, the
// vCard dialects of other address books, errors with their line numbers, and
// imports that add all of a file or nothing.
#include "cardfile/card_exchange.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cardfile/card_text.h"
#include "cardfile/exchange_text.h"
#include "platform/text/utf8.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A card from values written as UTF-8 or as code page 437 bytes (the
// letters above 127 as the earlier card file kept them): the card holds
// them as UTF-8, raised, as the card file stores them.
ContactRecord Card(std::initializer_list<std::pair<int, std::string>> fields) {
  ContactRecord c;
  for (const auto& [i, v] : fields) c.Set(i, CardTextOf(v));
  return c;
}

class CardExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "exchange-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_TRUE(table_.Open(dir_ + "/Listings.dat")) << table_.LastError();
  }
  void TearDown() override {
    table_.Close();
    fs::remove_all(dir_);
  }

  std::vector<ContactRecord> All(ContactTable& t) {
    std::vector<ContactRecord> out;
    t.ForEach("Names", [&](const ContactRecord& c, std::int64_t) {
      out.push_back(c);
      return true;
    });
    return out;
  }
  std::string Export(CardFormat f) {
    std::ostringstream out;
    std::int64_t n = 0;
    std::string error;
    EXPECT_TRUE(ExportCards(table_, f, out, n, error)) << error;
    return out.str();
  }
  // Imports text into table t; returns the report.
  std::string Import(ContactTable& t, CardFormat f, const std::string& text, bool ok = true,
                     bool dry = false) {
    std::istringstream in(text);
    std::ostringstream report;
    error_.clear();
    EXPECT_EQ(ImportCards(t, f, in, dry, report, summary_, error_), ok) << error_ << "\n" << report.str();
    return report.str();
  }

  std::string dir_;
  ContactTable table_;
  ImportSummary summary_;
  std::string error_;
};

// Cards as card entry stores them (upper case), with the characters that
// CSV and vCard must escape and code page 437 letters and graphics.
std::vector<ContactRecord> TrickyCards() {
  ContactRecord full;
  for (int i = 0; i < kFieldCount; ++i) full.Set(i, std::string(kFieldWidths[i], static_cast<char>('A' + i)));
  return {
      Card({{0, "SMITH, JOHN"},
            {1, "ACME \"QUOTED\" CO"},
            {2, "1 MAIN ST; REAR"},
            {3, "SPRINGFIELD"},
            {4, "IL"},
            {5, "62701"},
            {6, "VIP, CALL AM"},
            {7, "BACKSLASH \\ HERE"},
            {8, "555-1234"},
            {9, "555-9876"}}),
      Card({{0,
             "M\x81LLER \x8E"
             "BERG"},
            {1, "CAF\x82 \xE1\xC9\xCD\xBB"},
            {3, "Z\x81RICH"},
            {8, "+41 44"}}),
      Card({{1, "COMPANY ONLY INC"}, {7, "SECOND LINE ONLY"}, {8, "1"}}),
      Card({{0, "  LEADING BLANKS"}, {6, "\"\"\",,,;;;"}}),
      full,
  };
}

TEST_F(CardExchangeTest, CsvAndVCardRoundTripsGiveTheSameCards) {
  for (const auto& c : TrickyCards()) ASSERT_TRUE(table_.Insert(c));
  const auto original = All(table_);
  for (CardFormat f : {CardFormat::kCsv, CardFormat::kVCard}) {
    SCOPED_TRACE(f == CardFormat::kCsv ? "csv" : "vcard");
    const std::string text = Export(f);
    ContactTable copy;
    const std::string path = dir_ + (f == CardFormat::kCsv ? "/csv.dat" : "/vcard.dat");
    ASSERT_TRUE(copy.Open(path));
    const std::string report = Import(copy, f, text);
    EXPECT_EQ(report, "");  // nothing cut, replaced or doubled
    EXPECT_EQ(summary_.added, static_cast<std::int64_t>(original.size()));
    EXPECT_EQ(All(copy), original);
    // And once more: the second export is the first, byte for byte.
    std::ostringstream again;
    std::int64_t n = 0;
    std::string error;
    ASSERT_TRUE(ExportCards(copy, f, again, n, error));
    if (f == CardFormat::kCsv) {
      EXPECT_EQ(again.str(), text);
    }
  }
}

TEST_F(CardExchangeTest, CsvIsRfc4180WithAHeaderRow) {
  ASSERT_TRUE(table_.Insert(Card({{0, "SMITH, \"J\""}, {1, "CAF\x82"}, {8, "555"}})));
  EXPECT_EQ(Export(CardFormat::kCsv),
            "HEADING1,HEADING2,ADDRESS,CITY,STATE,ZIP,COMMENTS,COMMENTS2,PHONE1,PHONE2\r\n"
            "\"SMITH, \"\"J\"\"\",CAF\xC3\x89,,,,,,,555,\r\n");
}

TEST_F(CardExchangeTest, VCardIsVersion30FoldedAndEscaped) {
  ContactRecord c = Card({{0, "JOHN Q SMITH"},
                          {1, "A;B,C"},
                          {2, "1 MAIN"},
                          {3, "TOWN"},
                          {4, "ST"},
                          {5, "12345"},
                          {6, std::string(30, '\x82') + "X"},
                          {7, "TWO"},
                          {8, "555"},
                          {9, "666"}});
  const std::string v = VCardOf(c, "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", "20261224T002252Z");
  std::istringstream lines(v);
  std::string line, unfolded;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    EXPECT_LE(line.size(), 75u) << line;
    EXPECT_NE(static_cast<unsigned char>(line[line[0] == ' ' ? 1 : 0]) & 0xC0, 0x80u)
        << "split inside a letter";
    if (line[0] == ' ') unfolded += line.substr(1);
    else
      unfolded += (unfolded.empty() ? "" : "\n") + line;
  }
  std::string comments;
  for (int i = 0; i < 30; ++i) comments += "\xC3\x89";
  EXPECT_EQ(unfolded,
            "BEGIN:VCARD\nVERSION:3.0\nUID:0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b\nREV:20261224T002252Z"
            "\nFN:JOHN Q SMITH\nN:SMITH;JOHN Q;;;\nORG:A\\;B\\,C\nADR:;;1 MAIN;TOWN;ST;12345;\n"
            "TEL;TYPE=VOICE,PREF:555\nTEL;TYPE=VOICE:666\nNOTE:" +
                comments + "X\\nTWO\nEND:VCARD");
}

TEST_F(CardExchangeTest, VCard21WithQuotedPrintableAndCharsets) {
  const std::string text =
      "BEGIN:VCARD\r\n"
      "VERSION:2.1\r\n"
      "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen M=C3=BCller\r\n"
      "ORG:Stra\xC3\x9F"
      "e & Co\r\n"
      "TEL;WORK;VOICE:+49 30 1234\r\n"
      "TEL;HOME;PREF:555\r\n"
      "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 1=0D=0A=\r\n"
      "Hinterhaus;Berlin;BE;10115;Germany\r\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE:Line one=0D=0ALine two\r\n"
      "EMAIL;INTERNET:j@example.com\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n"
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n"
      "\r\n"
      "END:VCARD\r\n";
  const std::string report = Import(table_, CardFormat::kVCard, text);
  EXPECT_NE(report.find("line 1: card \"J\xC3\x9CRGEN M\xC3\x9CLLER\": EMAIL, PHOTO, ADR country left out "
                        "(no place on a card)\n"),
            std::string::npos)
      << report;
  const auto cards = All(table_);
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0], Card({{0, "J\x81RGEN M\x81LLER"},
                            {1,
                             "STRA\xE1"
                             "E & CO"},
                            {2,
                             "HAUPTSTRA\xE1"
                             "E 1  HINTERHAUS"},
                            {3, "BERLIN"},
                            {4, "BE"},
                            {5, "10115"},
                            {6, "LINE ONE"},
                            {7, "LINE TWO"},
                            {8, "555"},
                            {9, "+49 30 1234"}}));
  EXPECT_EQ(summary_.not_kept.count("EMAIL"), 1u);
  EXPECT_EQ(summary_.not_kept.count("PHOTO"), 1u);
  EXPECT_EQ(summary_.not_kept.count("ADR country"), 1u);
}

TEST_F(CardExchangeTest, VCard40WithUrisParametersAndFolding) {
  const std::string text =
      "BEGIN:VCARD\n"
      "VERSION:4.0\n"
      "FN:Ada Love\n"
      " lace\n"
      "N:Lovelace;Ada;;;\n"
      "ORG:Analytical Engines;R&D\n"
      "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+44-20-7946-0001\n"
      "TEL;VALUE=uri;PREF=1;TYPE=\"voice,work\":tel:+44-20-7946-0000\n"
      "item1.ADR;TYPE=home;LABEL=\"12 St James Sq\\nLondon\":;;12 St James\\, Square;London;;SW1Y 4JH;\n"
      "NOTE:\xE2\x82\xAC"
      "100 and \xE2\x98\x83\n"
      "END:VCARD\n"
      "BEGIN:VCARD\n"
      "VERSION:4.0\n"
      "KIND:org\n"
      "FN:The Works\n"
      "ORG:The Works\n"
      "END:VCARD\n";
  const std::string report = Import(table_, CardFormat::kVCard, text);
  const auto cards = All(table_);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[1], Card({{0, "ADA LOVELACE"},
                            {1, "ANALYTICAL ENGINES, R&D"},
                            {2, "12 ST JAMES, SQUARE"},
                            {3, "LONDON"},
                            {5, "SW1Y 4JH"},
                            {6,
                             "\xE2\x82\xAC"
                             "100 AND \xE2\x98\x83"},
                            {8, "+44-20-7946-0000"},
                            {9, "+44-20-7946-0001"}}));
  EXPECT_EQ(cards[0], Card({{1, "THE WORKS"}}));                       // an organisation: no contact name
  EXPECT_EQ(report.find("cannot show"), std::string::npos) << report;  // every letter kept
  EXPECT_EQ(summary_.unmappable, 0);
}

TEST_F(CardExchangeTest, ImportStoresAsCardEntryDoes) {
  const std::string csv =
      "Contact Name,Company,Phone #1,Comments,State\n"
      "john smith,acme,555-1234,\"first\nsecond\",illinois\n"
      ",,555,,\n"
      "John Smith,ACME,555-1234,,IL\n";
  ASSERT_TRUE(table_.Insert(Card({{0, "JOHN SMITH"}, {8, "555-1234"}})));
  const std::string dry = Import(table_, CardFormat::kCsv, csv, true, true);
  EXPECT_EQ(table_.RecordCount(), 1);  // a dry run writes nothing
  EXPECT_EQ(summary_.added, 2);
  const std::string report = Import(table_, CardFormat::kCsv, csv);
  EXPECT_EQ(report, dry);
  EXPECT_EQ(
      report,
      "line 2: card \"JOHN SMITH\": State cut to 2 characters\n"
      "line 2: card \"JOHN SMITH\": Comments 1 has 1 control character (a line break, tab or the like), made "
      "a "
      "blank\n"
      "line 2: card \"JOHN SMITH\" looks like a duplicate (same name and phone as another card); added all "
      "the "
      "same\n"
      "line 4: no contact name and no company: not added\n"
      "line 5: card \"JOHN SMITH\" looks like a duplicate (same name and phone as another card); added all "
      "the "
      "same\n");
  EXPECT_EQ(summary_.added, 2);
  EXPECT_EQ(summary_.skipped, 1);
  EXPECT_EQ(summary_.controls, 1);
  EXPECT_EQ(summary_.duplicates, 2);
  EXPECT_EQ(table_.RecordCount(), 3);
  ASSERT_TRUE(table_.SetIndex("Names"));
  table_.SeekGreaterOrEqual("JOHN SMITH");
  table_.MoveNext();
  ContactRecord c;
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c, Card({{0, "JOHN SMITH"}, {1, "ACME"}, {4, "IL"}, {6, "FIRST SECOND"}, {8, "555-1234"}}));
}

// A file with an error adds nothing, and the error names its line.
TEST_F(CardExchangeTest, ACutOfWideCharactersIsToldInScreenColumns) {
  // Ten characters fill the twenty columns of a name: the note says columns,
  // not twenty characters.
  const std::string csv =
      "HEADING1,STATE\n"
      "a\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7"
      "\x8E\x8B\xE7\x8E\x8B,\xC3\xBC\xC3\xBC\xC3\xBC\n";
  EXPECT_EQ(Import(table_, CardFormat::kCsv, csv),
            "line 2: card "
            "\"A\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7"
            "\x8E\x8B\xE7\x8E\x8B\": Contact Name cut to 20 screen columns\n"
            "line 2: card "
            "\"A\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7\x8E\x8B\xE7"
            "\x8E\x8B\xE7\x8E\x8B\": State cut to 2 characters\n");
}

TEST_F(CardExchangeTest, BrokenFilesAreReportedByLineAndAddNothing) {
  ASSERT_TRUE(table_.Insert(Card({{0, "KEPT"}})));
  struct Case {
    CardFormat format;
    std::string text;
    std::string error;
  };
  const std::string good_csv = "HEADING1,PHONE1\r\nA,1\r\nB,2\r\n";
  const std::string good_vcf = "BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\n";
  const std::vector<Case> cases{
      {CardFormat::kCsv, "", "the file is empty"},
      {CardFormat::kCsv, "HEADING1,EMAIL\nA,b@c\n",
       "line 1: the header names a column \"EMAIL\" that is not a card field"},
      {CardFormat::kCsv, "NAME,HEADING1\n",
       "line 1: the header names the field Contact Name (HEADING1) twice"},
      {CardFormat::kCsv, good_csv + "C,3,extra\r\n", "line 4: 3 fields where the header has 2"},
      {CardFormat::kCsv, good_csv + "\"C,3\r\nD,4\r\n", "line 4: a quoted field is not closed"},
      {CardFormat::kCsv, good_csv + "\"C\"x,3\r\n", "line 4: text after the closing quote"},
      {CardFormat::kCsv, good_csv + "C\"D,3\r\n", "line 4: a quote inside a field"},
      {CardFormat::kCsv, good_csv + "\"multi\nline\",3\nC\xFF,4\n", "line 6: the text is not UTF-8"},
      {CardFormat::kVCard, good_vcf + "BEGIN:VCARD\nVERSION:3.0\nFN:B\n",
       "line 5: this vCard has no END:VCARD"},
      {CardFormat::kVCard, good_vcf + "BEGIN:VCARD\nFN B\nEND:VCARD\n", "line 6: not a vCard line"},
      {CardFormat::kVCard, good_vcf + "BEGIN:VCARD\nVERSION:5.0\nEND:VCARD\n",
       "line 6: vCard version \"5.0\""},
      {CardFormat::kVCard, good_vcf + "FN:stray\n", "line 5: \"BEGIN:VCARD\" expected"},
      {CardFormat::kVCard, good_vcf + "BEGIN:VCARD\nFN;CHARSET=KOI8-R:x\nEND:VCARD\n",
       "line 6: the character set \"KOI8-R\" is not known"},
      {CardFormat::kVCard, good_vcf + "BEGIN:VCARD\nFN:\xC3(\nEND:VCARD\n",
       "line 6: the text is not valid UTF-8"},
      {CardFormat::kVCard, "BEGIN:VCARD\nBEGIN:VCARD\n", "line 2: a vCard inside a vCard"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Import(table_, c.format, c.text, false);
    EXPECT_EQ(error_.rfind(c.error, 0), 0u) << error_;
    EXPECT_EQ(summary_.added, 0);
    EXPECT_EQ(table_.RecordCount(), 1);
  }
  EXPECT_EQ(All(table_), std::vector<ContactRecord>{Card({{0, "KEPT"}})});
}

// A big import builds the indexes once at the end; an error at its last
// line still leaves the file as it was, indexes and all.
TEST_F(CardExchangeTest, BigImportIsAllOrNothing) {
  ASSERT_TRUE(table_.Insert(Card({{0, "KEPT"}, {6, "OLD"}})));
  std::string csv = "HEADING1,COMMENTS\n";
  for (int i = 0; i < 60000; ++i) csv += "NAME " + std::to_string(i) + ",C" + std::to_string(i % 7) + "\n";
  Import(table_, CardFormat::kCsv, csv + "BROKEN,\"\n", false);
  EXPECT_EQ(error_, "line 60002: a quoted field is not closed");
  EXPECT_EQ(table_.RecordCount(), 1);
  ASSERT_TRUE(table_.SetIndex("Notes"));
  ContactRecord c;
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c.Trimmed(0), "KEPT");

  Import(table_, CardFormat::kCsv, csv);
  EXPECT_EQ(table_.RecordCount(), 60001);
  for (int i = 0; i < kFieldCount; ++i) ASSERT_TRUE(table_.SetIndex(kIndexNames[i])) << kIndexNames[i];
  ASSERT_TRUE(table_.SetIndex("Names"));
  table_.SeekGreaterOrEqual("NAME 59999");
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c, Card({{0, "NAME 59999"}, {6, "C" + std::to_string(59999 % 7)}}));
  ASSERT_TRUE(table_.SetIndex("Notes"));
  table_.SeekGreaterOrEqual("C6");
  std::int64_t sixes = 0;
  for (; !table_.AtEnd() && table_.Retrieve(c) && c.Trimmed(6) == "C6"; table_.MoveNext()) ++sixes;
  EXPECT_EQ(sixes, 60000 / 7);
}

// The file is read ahead of the storing in batches of cards: the notes of a
// long file still come in the file's order, one for each card, and a vCard
// file gives the same cards as the CSV file.
TEST_F(CardExchangeTest, NotesOfALongFileComeInTheFilesOrder) {
  std::string csv = "HEADING1,PHONE1\n", vcf;
  const std::string long_name(25, 'n');
  for (int i = 0; i < 2000; ++i) {
    csv += long_name + std::to_string(i) + ",555-" + std::to_string(i) + "\n";
    vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + long_name + std::to_string(i) + "\r\nTEL:555-" +
           std::to_string(i) + "\r\nEND:VCARD\r\n";
  }
  for (const auto& [format, text, first_line, step] :
       {std::tuple{CardFormat::kCsv, csv, 2, 1}, std::tuple{CardFormat::kVCard, vcf, 1, 5}}) {
    const std::string report = Import(table_, format, text, true, true);
    std::istringstream lines(report);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
      const std::string want = "line " + std::to_string(first_line + step * n) + ": card \"" +
                               std::string(20, 'N') + "\": Contact Name cut to 20 characters";
      ASSERT_EQ(line, want) << "note " << n;
      ++n;
    }
    EXPECT_EQ(n, 2000);
    EXPECT_EQ(summary_.read, 2000);
    EXPECT_EQ(summary_.added, 2000);
  }
}

// No raw control byte of a file may reach the terminal through a message.
// True when text holds none: no C0 control but the line feed, no DEL, no
// C1 control (raw or in UTF-8).
bool FreeOfControls(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return false;
    if (b >= 0x80 && b < 0xA0 && (i == 0 || static_cast<unsigned char>(text[i - 1]) == 0xC2)) return false;
    if (b == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80)
      return false;
  }
  return true;
}

TEST(EscapedTest, ControlCharactersAndBrokenBytesAreShownEscaped) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Plain, M\xC3\xBCller \xE2\x82\xAC 100", "Plain, M\xC3\xBCller \xE2\x82\xAC 100"},
      {"\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
      {"a\tb\r\nc\x7f", "a\\x09b\\x0d\\x0ac\\x7f"},
      {"\xC2\x9B"
       "2J",
       "\\u009b2J"},  // CSI as a C1 control in UTF-8
      {"\x9B"
       "2J",
       "\\x9b2J"},                                              // the same byte alone: no UTF-8
      {"invoice\xE2\x80\xAEtxt.exe", "invoice\\u202etxt.exe"},  // a direction override
      {"cut \xE2\x82", "cut \\xe2\\x82"},                       // a sequence cut short
      {"\xC0\x9B", "\\xc0\\x9b"},                               // an overlong form
      {"\\x1b stays", "\\x1b stays"},                           // text that already looks escaped
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(exchange::Escaped(in), out);
    EXPECT_TRUE(FreeOfControls(exchange::Escaped(in))) << out;
  }
}

// Hostile files: whatever a file says, the errors and notes about it carry
// its text escaped.
TEST_F(CardExchangeTest, TextFromAFileInMessagesHasItsControlsEscaped) {
  struct Case {
    CardFormat format;
    std::string text;
    bool ok;
    std::string shown;  // in the error or the report
  };
  const std::string card = "BEGIN:VCARD\nVERSION:3.0\n";
  const std::vector<Case> cases{
      {CardFormat::kCsv, "HEADING1,\x1b]0;PWNED\x07\nA,1\n", false,
       "line 1: the header names a column \"\\x1b]0;PWNED\\x07\" that is not a card field"},
      {CardFormat::kCsv,
       "HEADING1,\xC2\x9B"
       "2J\xFF\n",
       false, "column \"\\u009b2J\\xff\""},
      {CardFormat::kVCard, "BEGIN:VCARD\nVERSION:\x1b[2J\nEND:VCARD\n", false,
       "line 2: vCard version \"\\x1b[2J\""},
      {CardFormat::kVCard, card + "FN;CHARSET=\x1b[31m:x\nEND:VCARD\n", false,
       "line 3: the character set \"\\x1b[31m\" is not known"},
      {CardFormat::kVCard, card + "X-\x1b[2J:x\nEND:VCARD\n", false, "line 3: not a vCard line"},
      {CardFormat::kVCard, card + "FN:\x1b]0;T\x07Z\xC2\x9B\nEND:VCARD\n", true,
       "line 1: card \" ]0;T Z\": Contact Name has 3 control characters"},
      {CardFormat::kCsv, "HEADING1,COMMENTS\n\x1b[2JEVIL,\"a\x1b]2;x\x07\"\n", true,
       "line 2: card \" [2JEVIL\": Contact Name has 1 control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(exchange::Escaped(c.text));
    const std::string report = Import(table_, c.format, c.text, c.ok, true);
    const std::string said = error_ + "\n" + report;
    EXPECT_TRUE(FreeOfControls(said)) << exchange::Escaped(said);
    EXPECT_NE(said.find(c.shown), std::string::npos) << said;
  }
}

// Everything an import changes in a card is noted by its line and counted:
// values cut, characters replaced, control characters made blanks, data
// that has no place on a card.
TEST_F(CardExchangeTest, EveryChangeIsNotedAndCounted) {
  const std::string csv =
      "HEADING1,ADDRESS,CITY,COMMENTS\n"
      "Tab,1\tMain St,Town\x7f,plain\n"  // a tab; a DEL at the end, dropped
      "Clean,2 Side St,Ville,nothing to say\n"
      "Next Line\xC2\x85,3 Rd,\"Two\r\nLines\",\xE2\x98\x83\n";  // NEL (C1); CR LF in a value; a snowman
  const std::string report = Import(table_, CardFormat::kCsv, csv, true, true);
  EXPECT_EQ(
      report,
      "line 2: card \"TAB\": Street Address has 1 control character (a line break, tab or the like), made a "
      "blank\n"
      "line 2: card \"TAB\": City has 1 control character (a line break, tab or the like), made a blank\n"
      "line 4: card \"NEXT LINE\": Contact Name has 1 control character (a line break, tab or the like), "
      "made a blank\n"
      "line 4: card \"NEXT LINE\": City has 1 control character (a line break, tab or the like), made a "
      "blank\n");  // the snowman is kept as it is
  EXPECT_EQ(summary_.read, 3);
  EXPECT_EQ(summary_.controls, 2);
  EXPECT_EQ(summary_.unmappable, 0);

  const std::string vcf =
      "BEGIN:VCARD\nVERSION:3.0\nFN:First Name\nFN:Second Name\nN:A;B;;;\nN:C;D;;;\nORG:One\nORG:Two\n"
      "EMAIL:a@b.c\nTEL:1\nTEL:2\nTEL:3\nEND:VCARD\n";
  const std::string notes = Import(table_, CardFormat::kVCard, vcf, true, true);
  EXPECT_EQ(notes,
            "line 1: card \"FIRST NAME\": FN (beyond the first), N (beyond the first), ORG (beyond the "
            "first), EMAIL, "
            "TEL (beyond the second) left out (no place on a card)\n");
  EXPECT_EQ(summary_.not_kept.size(), 5u);
}

// BASE64 values (ENCODING=b in vCard 3.0, ENCODING=BASE64 in 2.1, over
// several lines there) are decoded; one that does not decode stops the
// import at its line.
TEST_F(CardExchangeTest, Base64ValuesAreDecodedOrRefusedByLine) {
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:3.0\r\n"
      "FN;ENCODING=b:SsO8cmdlbiBNw7xsbGVy\r\n"
      "ORG;ENCODING=b;CHARSET=ISO-8859-1:Q2Fm6SBa/HJpY2g=\r\n"
      "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n"
      "END:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N;ENCODING=BASE64:TG92ZWxh\r\n"
      "Y2U7QWRhOzs7\r\n"
      "\r\n"
      "ORG;BASE64:QW5hbHl0aWNhbCBFbmdpbmVz\r\n"
      "END:VCARD\r\n";
  Import(table_, CardFormat::kVCard, text);
  EXPECT_EQ(All(table_),
            (std::vector<ContactRecord>{Card({{0, "ADA LOVELACE"}, {1, "ANALYTICAL ENGINES"}}),
                                        Card({{0, "J\x81RGEN M\x81LLER"}, {1, "CAF\x82 Z\x81RICH"}})}));
  EXPECT_EQ(summary_.not_kept.count("PHOTO"), 1u);

  for (const std::string bad : {"SsO8cm@@", "SsO8c", "SsO8cg==SsO8"}) {
    SCOPED_TRACE(bad);
    Import(table_, CardFormat::kVCard,
           "BEGIN:VCARD\nVERSION:3.0\nTEL:1\nFN;ENCODING=b:" + bad + "\nEND:VCARD\n", false);
    EXPECT_EQ(error_, "line 4: FN has a BASE64 value that cannot be decoded");
  }
  EXPECT_EQ(table_.RecordCount(), 2);
}

// Line ends LF, CR LF and CR alone (older systems' files) give the same
// cards and the same line numbers, also where a line end falls on the last
// byte of the reader's 1 MiB block (a CR LF then split over two blocks).
TEST_F(CardExchangeTest, CsvWithAnyLineEndsGivesTheSameCards) {
  constexpr std::size_t kBlock = 1 << 20;
  auto build = [](const std::string& eol) {
    std::string text = "HEADING1,COMMENTS,COMMENTS2" + eol;
    for (int i = 0; i < 1000; ++i)
      text += "NAME " + std::to_string(i) + ",\"TWO" + eol + "LINES\"," + std::string(900, 'x') + eol;
    std::string edge = "EDGE,,";
    edge += std::string(kBlock - 1 - text.size() - edge.size(), 'y');
    return text + edge + eol + "AFTER,," + eol;
  };
  std::vector<ContactRecord> first;
  std::string first_report;
  for (const auto& [name, eol] : {std::pair{"lf", "\n"}, std::pair{"crlf", "\r\n"}, std::pair{"cr", "\r"}}) {
    SCOPED_TRACE(name);
    const std::string text = build(eol);
    ASSERT_EQ(text[kBlock - 1], eol[0]);
    ContactTable copy;
    ASSERT_TRUE(copy.Open(dir_ + "/" + name + ".dat"));
    const std::string report = Import(copy, CardFormat::kCsv, text);
    EXPECT_EQ(summary_.added, 1002);
    const auto cards = All(copy);
    ASSERT_EQ(cards.size(), 1002u);
    if (first.empty()) {
      first = cards;
      first_report = report;
      EXPECT_EQ(cards[0].Trimmed(0), "AFTER");
      EXPECT_EQ(cards[2].Trimmed(6), "TWO LINES");
      EXPECT_NE(report.find("line 2000: card \"NAME 999\""), std::string::npos);
      continue;
    }
    EXPECT_EQ(cards, first);
    EXPECT_EQ(report, first_report);  // the same line numbers
  }
}

// CSV quotes a value with a blank (or the no-break space, byte 255) at
// either end, since many readers trim unquoted values.
TEST_F(CardExchangeTest, CsvQuotesAValueWithABlankAtEitherEnd) {
  ASSERT_TRUE(table_.Insert(Card({{0, " LEADING"},
                                  {1,
                                   "\xFF"
                                   "NBSP FIRST"},
                                  {2, "LAST NBSP\xFF"},
                                  {3, "IN SIDE"},
                                  {8, "  555"}})));
  const std::string csv = Export(CardFormat::kCsv);
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
            "\" LEADING\",\"\xC2\xA0NBSP FIRST\",\"LAST NBSP\xC2\xA0\",IN SIDE,,,,,\"  555\",\r\n");
  ContactTable copy;
  ASSERT_TRUE(copy.Open(dir_ + "/copy.dat"));
  Import(copy, CardFormat::kCsv, csv);
  EXPECT_EQ(All(copy), All(table_));
}

// RFC 6350 3.2: no line longer than 75 octets, folded between characters,
// never inside one; a line of exactly 75 octets stays whole.
TEST(VCardFoldingTest, LinesPastSeventyFiveOctetsFoldBetweenCharacters) {
  std::string shade18, shade47, accent47;
  for (int i = 0; i < 18; ++i) shade18 += "\xE2\x96\x91";  // byte 0xB0, three octets in UTF-8
  for (int i = 0; i < 47; ++i) shade47 += "\xE2\x96\x91", accent47 += "\xC3\x89";
  struct Case {
    ContactRecord card;
    std::string content;   // the content line, unfolded
    std::size_t physical;  // the lines it takes (0: not checked)
  };
  const std::vector<Case> cases{
      {Card({{0, "A"}, {1, std::string(18, '\xB0') + std::string(17, 'C')}}),
       "ORG:" + shade18 + std::string(17, 'C'), 1},  // 75 octets
      {Card({{0, "A"}, {1, std::string(18, '\xB0') + std::string(16, 'C') + "\x82"}}),
       "ORG:" + shade18 + std::string(16, 'C') + "\xC3\x89", 2},  // 76 octets
      {Card({{0, "A"}, {6, std::string(47, '\xB0')}, {7, std::string(47, '\x82')}}),
       "NOTE:" + shade47 + "\\n" + accent47, 0},  // 242 octets
  };
  for (const auto& c : cases) {
    const std::string v = VCardOf(c.card, "uid-1", "20261224T000000Z");
    SCOPED_TRACE(v);
    // The content lines, each with the physical lines it took.
    std::vector<std::pair<std::string, std::size_t>> logical;
    std::istringstream lines(v);
    std::string line;
    while (std::getline(lines, line)) {
      ASSERT_EQ(line.back(), '\r');
      line.pop_back();
      EXPECT_LE(line.size(), 75u) << line;
      const bool folded = !line.empty() && line[0] == ' ';
      const std::string body = folded ? line.substr(1) : line;
      std::u32string decoded;
      EXPECT_TRUE(DecodeUtf8(body, decoded)) << "a character split at a fold: " << line;
      if (folded) {
        ASSERT_FALSE(logical.empty());
        logical.back().first += body;
        ++logical.back().second;
      } else {
        logical.emplace_back(body, 1);
      }
    }
    const std::string property = c.content.substr(0, c.content.find(':') + 1);
    const auto it = std::find_if(logical.begin(), logical.end(),
                                 [&](const auto& l) { return l.first.rfind(property, 0) == 0; });
    ASSERT_NE(it, logical.end());
    EXPECT_EQ(it->first, c.content);
    if (c.physical != 0) EXPECT_EQ(it->second, c.physical);
    else
      EXPECT_GE(it->second, 4u);
  }
}

TEST(CardFormatTest, NamesOfTheFormats) {
  CardFormat f;
  EXPECT_TRUE(ParseCardFormat("CSV", f));
  EXPECT_EQ(f, CardFormat::kCsv);
  EXPECT_TRUE(ParseCardFormat("vcard", f));
  EXPECT_EQ(f, CardFormat::kVCard);
  EXPECT_TRUE(ParseCardFormat("vcf", f));
  EXPECT_FALSE(ParseCardFormat("ldif", f));
}

}  // namespace
}  // namespace morvane
