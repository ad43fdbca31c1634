// The listing finds every file it holds by name, with its own stat, across
// the growth of its table, and no name it does not hold (names that differ
// in one byte, a prefix of one, an empty name).
#include "platform/files/vdir_listing.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

TEST(VdirListingTest, EveryNameIsFoundWithItsStatAndNoOther) {
  VdirListing listing;
  EXPECT_EQ(listing.Find("a.vcf"), VdirListing::npos);
  constexpr int kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) listing.Add("card-" + std::to_string(i) + ".vcf", {i, 2 * i, 3 * i});
  ASSERT_EQ(listing.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "card-" + std::to_string(i) + ".vcf";
    const std::size_t at = listing.Find(name);
    ASSERT_NE(at, VdirListing::npos) << name;
    EXPECT_EQ(listing.Name(at), name);
    EXPECT_EQ(listing.Stat(at), (VdirStat{i, 2 * i, 3 * i})) << name;
  }
  for (const std::string absent : {"card-5000.vcf", "card-1.vc", "card-1.vcg", "", "ard-1.vcf"})
    EXPECT_EQ(listing.Find(absent), VdirListing::npos) << absent;
  listing.SetMark(7, 42);
  EXPECT_EQ(listing.Mark(7), 42u);
  EXPECT_EQ(listing.Mark(8), 0u);
  listing.clear();
  EXPECT_TRUE(listing.empty());
  EXPECT_EQ(listing.Find("card-1.vcf"), VdirListing::npos);
}

}  // namespace
}  // namespace morvane
