// Pieces shared by the card-file actions (card entry and edit, look-up and
// browse): the full-screen card display, the upper-casing of cards and keys,
// the notices shown when the card file refuses an operation, the wait while
// another program writes to the card file, and the seam through which a
// shown card's number reaches the dialer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cardfile/contact_record.h"
#include "cardfile/contact_table.h"

namespace morvane {

// Text raised as cards are stored: every letter to its simple upper case,
// in NFC ("jür" becomes "JÜR", "ß" stays). Text that is not UTF-8 has its
// letters a-z raised and every other byte as it is.
std::string UpperCase(std::string_view text);
// A card field's text as the screens show and edit it: UTF-8; a field that
// is not valid UTF-8 (a card the earlier version wrote in code page 437 and
// the card file has not converted) is taken as code page 437.
std::string ShownCardText(std::string_view field);

// Shows TheDesk().CardBuffer full screen: labels at column 6 and values at
// column 23 on rows 4 to 13; with browse_line also the browse line on row 15.
void ShowCard(bool browse_line);

// Tells the user, in a message box, that what was asked of the card file
// did not happen and why, waits for one key and removes the box. Keys typed
// before the box appeared do not count.
void ReportCardFileFailure(const std::string& what, const std::string& reason);

// Tells the user that a card typed in the form was not stored and why, and
// asks what to do: Enter (true) goes back to the form with every value
// still in it, Escape (false) leaves it unsaved; no other key counts, nor a
// key typed before the box appeared.
bool AskBackToTheCard(const std::string& what, const std::string& reason);

// The desk's wait while another program holds the card file's write lock,
// for one card-file operation: set Hook() on the table before it. The
// screen stays live and the keyboard is read while it waits, without
// keeping a processor busy; after about half a second a box says
// " Waiting for the card file: another program is writing... " and "<Esc>
// to stop waiting". Escape in the box gives the wait up (Stopped()); other
// keys typed meanwhile are dropped, and hot keys wait until the operation
// has returned. The box comes down with Done() or when the object goes.
class CardFileWait {
 public:
  CardFileWait() = default;
  ~CardFileWait() { Done(); }
  CardFileWait(const CardFileWait&) = delete;
  CardFileWait& operator=(const CardFileWait&) = delete;

  ContactTable::BusyWait Hook();
  void Done();
  bool Stopped() const { return stopped_; }

 private:
  bool Wait(int attempt);
  std::int64_t started_ms_ = 0;
  bool shown_ = false;
  bool stopped_ = false;
};

// Dials PHONE1 (which 1) or PHONE2 (which 2) of TheDesk().CardBuffer: the
// field's 20 characters, trailing blanks included, go to the dial hook.
void DialShownCard(int which);

// The dialer the shown cards call; by default DialNumber. An empty hook
// puts DialNumber back.
using DialHook = std::function<void(const std::string& number)>;
void SetDialHook(DialHook hook);

}  // namespace morvane
