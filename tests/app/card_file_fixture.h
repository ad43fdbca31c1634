// Test fixture of the card-file actions: a fresh console, a real card file
// in a temporary directory, the soft keys, a dial hook that keeps the
// numbers it was given, screen snapshots taken by a spare function key, and
// a store that can be made to fail on demand (file size limit, as a full
// disk does).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/card_file.h"
#include "cardfile/contact_table.h"
#include "app/desk.h"
#include "console/console.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_directory.h"

namespace morvane {

class CardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_ / "Listings.dat").string();
    std::string message;
    ASSERT_TRUE(EnsureCardDatabase(path_, message)) << message;
    TheDesk().DatabasePath = path_;
    // The soft keys as the start-up assigns them.
    SetFunctionKeyText(9, "*");
    SetFunctionKeyText(10, "@");
    SetFunctionKeyText(4, "~");
    SetDialHook([this](const std::string& number) { dialed_.push_back(number); });
    TrapHotKey(7, [this] { snaps_.push_back(ScreenBuffer()); });
    EnableHotKey(7);
    SetColors(9, 0);  // the colours the menu leaves in force
  }

  // A card from its contact name, company, city, state and phone numbers.
  static ContactRecord Card(std::string_view name, std::string_view company = {}, std::string_view city = {},
                            std::string_view state = {}, std::string_view phone1 = {},
                            std::string_view phone2 = {}) {
    ContactRecord card;
    card.Set(0, name);
    card.Set(1, company);
    card.Set(3, city);
    card.Set(4, state);
    card.Set(8, phone1);
    card.Set(9, phone2);
    return card;
  }

  void Store(const std::vector<ContactRecord>& cards) {
    ContactTable table;
    ASSERT_TRUE(table.Open(path_)) << table.LastError();
    for (const auto& c : cards) ASSERT_TRUE(table.Insert(c)) << table.LastError();
  }

  // Every stored card in the order of the index.
  std::vector<ContactRecord> Stored(std::string_view index = "Names") {
    std::vector<ContactRecord> cards;
    ContactTable table;
    EXPECT_TRUE(table.Open(path_)) << table.LastError();
    table.SetIndex(index);
    table.MoveFirst();
    ContactRecord card;
    while (!table.AtEnd() && table.Retrieve(card)) {
      cards.push_back(card);
      table.MoveNext();
    }
    return cards;
  }

  // A snapshot of the screen is taken when the next key typed is read. The
  // snapshot key and that key come a moment after everything scripted
  // before, so that each is taken in on its own wait (presses of a pending
  // hot key that arrive together count once).
  void Snap() {
    console_.After(100);
    console_.Key(scan::F7);
  }

  static std::string SnapText(const ScreenCells& cells, int row, int column, int length) {
    std::string text;
    for (int c = column; c < column + length; ++c) {
      text.push_back(static_cast<char>(cells[static_cast<std::size_t>((row - 1) * 80 + c - 1)].ch));
    }
    return text;
  }
  static int SnapAttr(const ScreenCells& cells, int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)].attr;
  }

  // Writes beyond the first byte of any file fail while this lives, as on
  // a full disk.
  struct FullDisk : testing::FileSizeLimit {
    FullDisk() : FileSizeLimit(1) {}
  };

  testing::HeadlessConsole console_;
  testing::TempDirectory dir_{"morvane-cards"};
  std::string path_;
  std::vector<std::string> dialed_;
  std::vector<ScreenCells> snaps_;
};

}  // namespace morvane
