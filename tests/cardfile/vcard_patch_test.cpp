// A contact's vCard read, a field changed at the desk and the vCard patched:
// contacts in the shapes that phones and address books export (an Android
// phone, an iPhone with CR CR LF line ends, Outlook's vCard 2.1 with
// quoted-printable, Thunderbird, Evolution, Gmail, an old system's lone CR
// ends), each read back with the change and everything else as it was;
// the patch changes the very line the reader took the field from; folding
// that always moves on; names, addresses, notes and numbers as a person
// would want them kept.
#include "cardfile/vcard_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/card_identity.h"
#include "cardfile/vcard_reader.h"
#include "cardfile/vcard_text.h"

namespace morvane {
namespace {

struct Read {
  bool ok = false;
  ContactRecord card;
  std::vector<std::string> not_kept;
  std::string uid, error;
};

Read ReadCard(const std::string& text) {
  Read r;
  exchange::RawCard raw;
  exchange::VCardLayout layout;
  r.ok = exchange::ReadOneVCard(text, raw, layout, r.error);
  std::string work;
  exchange::Convert(raw, work);
  r.card = raw.card;
  r.not_kept = raw.not_kept;
  r.uid = raw.uid;
  return r;
}

std::string Field(const ContactRecord& c, int i) { return std::string(c.Trimmed(i)); }

struct Shape {
  const char* from;
  std::string text;
  int field;          // the field changed at the desk
  const char* value;  // its new value
  const char* line;   // a line the patched file must hold
  const char* kept;   // a line it must still hold byte for byte
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"Android",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;Anna;;;\r\nFN:Anna Smith\r\nTEL;CELL;PREF:+44 7700 900123\r\n"
       "TEL;HOME:+44 20 7946 0001\r\nEMAIL;HOME:anna@example.org\r\nX-ANDROID-CUSTOM:vnd.android.cursor.item/"
       "nickname;Annie;1;;;;;;;;;;;;;\r\nEND:VCARD\r\n",
       9, "+44 20 7946 0002", "TEL;HOME:+44 20 7946 0002\r\n", "TEL;CELL;PREF:+44 7700 900123\r\n"},
      {"iPhone",
       "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nPRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\r\nN:Jones;Bob;;;\r\r\n"
       "FN:Bob Jones\r\r\nORG:Acme Ltd;\r\r\nitem1.TEL;type=pref:+1 202 555 "
       "0147\r\r\nitem1.X-ABLabel:mobile\r\r\n"
       "TEL;type=WORK;type=VOICE:+1 202 555 0148\r\r\nEND:VCARD\r\r\n",
       8, "+1 202 555 0199", "item1.TEL;type=pref:+1 202 555 0199\r\n", "item1.X-ABLabel:mobile\r\r\n"},
      {"Outlook",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;LANGUAGE=de-de:M=FCller;J=FCrgen\r\nFN:J=FCrgen M=FCller\r\n"
       "ADR;WORK;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:;;Hauptstra=DFe "
       "5;M=FCnchen;;80331;Deutschland\r\n"
       "LABEL;WORK;ENCODING=QUOTED-PRINTABLE:Hauptstra=DFe 5=0D=0A=\r\nM=FCnchen 80331\r\n"
       "TEL;WORK;VOICE:089 1234567\r\nEND:VCARD\r\n",
       3, "MÜNCHEN-OST",
       "ADR;WORK;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Hauptstra=C3=9Fe 5;M=C3=\r\n=9CNCHEN-OST;;80331;",
       "TEL;WORK;VOICE:089 1234567\r\n"},
      {"Thunderbird",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nPRODID:-//Mozilla.org/NONSGML Thunderbird//EN\r\nUID:4f1c7a2e-tb\r\n"
       "FN:Carla Diaz\r\nN:Diaz;Carla;;;\r\nEMAIL;PREF=1:carla@example.net\r\nTEL;TYPE=work;VALUE=TEXT:555 "
       "0101\r\n"
       "TEL;TYPE=cell;PREF=1;VALUE=TEXT:555 0102\r\nEND:VCARD\r\n",
       8, "555 0109", "TEL;TYPE=cell;PREF=1;VALUE=TEXT:555 0109\r\n",
       "TEL;TYPE=work;VALUE=TEXT:555 0101\r\n"},
      {"Evolution",
       "BEGIN:VCARD\nVERSION:3.0\nUID:pas-id-5F2A\nFN:Dan Evans\nN:Evans;Dan;;;\nNOTE:Plays the cello\n"
       "X-EVOLUTION-FILE-AS:Evans\\, Dan\nTEL;TYPE=HOME,VOICE;X-EVOLUTION-UI-SLOT=1:555 0177\nEND:VCARD\n",
       6, "PLAYS THE VIOLA", "NOTE:PLAYS THE VIOLA\n", "X-EVOLUTION-FILE-AS:Evans\\, Dan\n"},
      {"Gmail",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eve "
       "Green\r\nN:Green;Eve;;;\r\nEMAIL;TYPE=INTERNET;TYPE=HOME:eve@example.com\r\n"
       "TEL;TYPE=CELL:555 0123\r\nitem1.ADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;US\r\n"
       "item1.X-ABADR:us\r\nEND:VCARD\r\n",
       2, "2 MAIN ST", "item1.ADR;TYPE=HOME:;;2 MAIN ST;Springfield;IL;62701;US\r\n", "item1.X-ABADR:us\r\n"},
      {"an old system (lone CR)",
       "BEGIN:VCARD\rVERSION:3.0\rFN:Finn Hall\rN:Hall;Finn;;;\rTEL:555 0111\rEND:VCARD\r", 8, "555 0112",
       "TEL:555 0112\rEND:VCARD\r", "FN:Finn Hall\r"},
  };
  return shapes;
}

TEST(VCardPatchTest, ExportsOfPhonesAndAddressBooksTakeAnEditAndKeepTheRest) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.from);
    const Read before = ReadCard(s.text);
    ASSERT_TRUE(before.ok) << before.error;
    ContactRecord edited = before.card;
    edited.Set(s.field, s.value);
    const std::string patched = PatchVCard(s.text, before.card, edited);
    EXPECT_NE(patched.find(s.line), std::string::npos) << patched;
    EXPECT_NE(patched.find(s.kept), std::string::npos) << patched;
    const Read after = ReadCard(patched);
    ASSERT_TRUE(after.ok) << after.error << "\n" << patched;
    for (int i = 0; i < kFieldCount; ++i)
      EXPECT_EQ(Field(after.card, i), Field(edited, i)) << i << "\n" << patched;
    // Nothing after END:VCARD.
    const auto end = patched.rfind("END:VCARD");
    EXPECT_EQ(patched.find_first_not_of("\r\n", end + 9), std::string::npos) << patched;
  }
}

TEST(VCardPatchTest, ThePatchRewritesTheLineTheReaderTookTheNumberFrom) {
  // PREF after another parameter, a bare BASE64 photo, QUOTED-PRINTABLE as
  // the last parameter: the reader's reading is the patcher's.
  const std::string text =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Gus Ide\r\nTEL;HOME:111\r\nTEL;WORK;VOICE;PREF:222\r\n"
      "PHOTO;JPEG;BASE64:/9j/4AAQ\r\n "
      "SkZJRg==\r\n\r\nNOTE;CHARSET=UTF-8;QUOTED-PRINTABLE:caf=C3=A9\r\nEND:VCARD\r\n";
  const Read before = ReadCard(text);
  ASSERT_TRUE(before.ok) << before.error;
  EXPECT_EQ(Field(before.card, 8), "222");
  EXPECT_EQ(Field(before.card, 9), "111");
  ContactRecord edited = before.card;
  edited.Set(8, "333");
  const std::string patched = PatchVCard(text, before.card, edited);
  EXPECT_NE(patched.find("TEL;WORK;VOICE;PREF:333\r\n"), std::string::npos) << patched;
  EXPECT_NE(patched.find("TEL;HOME:111\r\n"), std::string::npos) << patched;
  EXPECT_NE(patched.find("NOTE;CHARSET=UTF-8;QUOTED-PRINTABLE:caf=C3=A9\r\n"), std::string::npos) << patched;
}

TEST(VCardPatchTest, LinesOfOddShapesTheReaderTookReadBackPatched) {
  struct Odd {
    const char* what;
    std::string text;
    int field;
    const char* value;
  };
  const std::vector<Odd> odds = {
      // The head alone is longer than a folded line: folded inside it, the
      // line's first piece would have no colon and go on the photo's data.
      {"a long head after vCard 2.1 binary data",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Hal Long\r\nPHOTO;BASE64:\r\nORG;X-DEPARTMENT=" +
           std::string(70, 'D') + ":Acme\r\nEND:VCARD\r\n",
       1, "ACME WORKS"},
      // An encoding parameter with a blank before its "=" is still the
      // encoding, and goes with the old value.
      {"an encoding named with a blank",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ida Blank\r\nTEL;ENCODING =b:NTU1IDAxMDA=\r\nEND:VCARD\r\n", 8,
       "555-0199"},
      // A line taken away brings the line after it next to vCard 2.1
      // binary data: a line there without a colon, folded onto a line of
      // blanks and one with a colon, goes on with the data (it could begin
      // no property).
      {"a folded line next to vCard 2.1 binary data",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Jo Data\r\nNOTE:one\r\nPHOTO;BASE64:\r\nNOTE:two\r\nX-A\r\n\t\r\n\t:b\r\n"
       "END:VCARD\r\n",
       7, ""},
  };
  for (const Odd& o : odds) {
    SCOPED_TRACE(o.what);
    const Read before = ReadCard(o.text);
    ASSERT_TRUE(before.ok) << before.error;
    ContactRecord edited = before.card;
    edited.Set(o.field, o.value);
    const std::string patched = PatchVCard(o.text, before.card, edited);
    const Read after = ReadCard(patched);
    ASSERT_TRUE(after.ok) << after.error << "\n" << patched;
    for (int i = 0; i < kFieldCount; ++i)
      EXPECT_EQ(Field(after.card, i), Field(edited, i)) << i << "\n" << patched;
  }
}

TEST(VCardPatchTest, FoldingAlwaysMovesOnAndNeverSplitsACharacter) {
  for (const std::string& line : {std::string("X-A;P=") + std::string(80, '\x80') + ":v",
                                  "NOTE:" + std::string(300, 'a'), "NOTE:" + [] {
                                    std::string s;
                                    for (int i = 0; i < 60; ++i) s += "\xC3\xA9";
                                    return s;
                                  }()}) {
    std::string out;
    exchange::AppendFolded(out, line, "\r\n");
    std::string unfolded;
    std::istringstream in(out);
    for (std::string piece; std::getline(in, piece);) {
      if (!piece.empty() && piece.back() == '\r') piece.pop_back();
      unfolded += piece.empty() || piece[0] != ' ' ? piece : piece.substr(1);
      if (piece.size() >= 1 && (static_cast<unsigned char>(piece[0]) & 0xC0) == 0x80 && line[0] == 'N')
        ADD_FAILURE() << "a piece begins inside a character";
    }
    EXPECT_EQ(unfolded, line);
  }
}

TEST(VCardPatchTest, NamesAddressesNotesAndNumbersKeepWhatTheyHold) {
  // N keeps its parts where the name still holds them.
  {
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dr. Lisa Wilson Jr.\r\nN:Wilson;Lisa;;Dr.;Jr.\r\nEND:VCARD\r\n";
    const Read r = ReadCard(text);
    ContactRecord edited = r.card;
    edited.Set(0, "DR. LISA KAY JR.");
    const std::string patched = PatchVCard(text, r.card, edited);
    EXPECT_NE(patched.find("\r\nN:KAY;Lisa;;Dr.;Jr.\r\n"), std::string::npos) << patched;
  }
  // A name taken away leaves an organisation's card: the display name
  // written back is the company, and reads back as no name, though the
  // organisation is longer than the field and in another case.
  {
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jo Long\r\nN:Long;Jo;;;\r\n"
        "ORG:Northern Lighthouse Board;Harbour Engineering Department\r\nEND:VCARD\r\n";
    const Read r = ReadCard(text);
    ContactRecord edited = r.card;
    edited.Set(0, "");
    const Read back = ReadCard(PatchVCard(text, r.card, edited));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(Field(back.card, 0), "");
    EXPECT_EQ(Field(back.card, 1), Field(r.card, 1));
  }
  // The PO box and extended address a card has no place for are named.
  {
    const Read r = ReadCard(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann Post\r\nADR:PO Box 12;Suite 4;1 High St;Leeds;;LS1 "
        "1AA;\r\nEND:VCARD\r\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(Field(r.card, 2), "1 HIGH ST");
    EXPECT_NE(std::find(r.not_kept.begin(), r.not_kept.end(), "ADR post office box and extended address"),
              r.not_kept.end());
  }
  // A long note goes on at a blank, and comes back as one line.
  {
    const std::string note = "Call after six about the garden fence and the new gate latch please";
    const std::string text = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bo Note\r\nNOTE:" + note + "\r\nEND:VCARD\r\n";
    const Read r = ReadCard(text);
    EXPECT_EQ(Field(r.card, 6), "CALL AFTER SIX ABOUT THE GARDEN FENCE AND THE");
    EXPECT_EQ(Field(r.card, 7), "NEW GATE LATCH PLEASE");
    ContactRecord edited = r.card;
    edited.Set(7, "NEW GATE LATCH TODAY");
    const std::string patched = PatchVCard(text, r.card, edited);
    EXPECT_NE(patched.find("NOTE:CALL AFTER SIX ABOUT THE GARDEN FENCE AND THE NEW GATE LATCH TODAY\r\n"),
              std::string::npos)
        << patched;
  }
  // A fax is never the number dialed.
  {
    const Read r = ReadCard(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Cy Fax\r\nTEL;TYPE=FAX,PREF:555 0001\r\nTEL;TYPE=WORK:555 0002\r\n"
        "END:VCARD\r\n");
    EXPECT_EQ(Field(r.card, 8), "555 0002");
    EXPECT_EQ(Field(r.card, 9), "555 0001");
    const Read only =
        ReadCard("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Di Fax\r\nTEL;TYPE=FAX:555 0003\r\nEND:VCARD\r\n");
    EXPECT_EQ(Field(only.card, 8), "");
    EXPECT_EQ(Field(only.card, 9), "555 0003");
  }
}

TEST(VCardPatchTest, AUidWithControlCharactersIsNotUsable) {
  EXPECT_TRUE(UsableUid("4f1c7a2e-tb"));
  EXPECT_TRUE(UsableUid("urn:uuid:0a1b,2c;3d"));
  for (const std::string& uid :
       {std::string(""), std::string("a\nb"), std::string("a\rb"), std::string("a\x1b[2Jb"),
        std::string("bell\a"), std::string("nul\0cut", 7), std::string(300, 'u'), std::string("\xff\xfe")})
    EXPECT_FALSE(UsableUid(uid)) << uid;
}

}  // namespace
}  // namespace morvane
