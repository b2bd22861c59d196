// State containers: lazy allocation, re-allocation, release, print flags,
// storage order of the span views, and the index check of the checked build.
#include "fate/core/containers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "lib/error.h"
#include "lib/keyword_file.h"
#include "lib/profile.h"

namespace fate {
namespace {

TEST(ScalarVal, FirstGetOrSetInitialises) {
  ScalarVal a;
  EXPECT_FALSE(a.Initialised());
  // Reading an uninitialised scalar returns 0 and initialises it as a side effect.
  EXPECT_EQ(GetScalarVal(a), 0.0);
  EXPECT_TRUE(a.Initialised());

  ScalarVal b;
  b.Print = true;
  b.PrintChecked = true;
  SetScalarVal(b, 4.5);  // initialises first (flags reset), then stores
  EXPECT_EQ(b.Get(), 4.5);
  EXPECT_FALSE(b.Print);
  EXPECT_FALSE(b.PrintChecked);

  b.Print = true;
  // InitScalarVal zeroes a value that is already set and clears Print again.
  InitScalarVal(b);
  EXPECT_EQ(b.Get(), 0.0);
  EXPECT_FALSE(b.Print);
}

TEST(SegVal, NeverAllocatedReadsZeroOverBoundaryAndSegments) {
  Dimensions dims{.NumSeg = 3};
  SegVal c(dims);
  c.Print = true;
  c.PrintChecked = true;
  // Index 0 is the boundary, so 3 segments give indices 0 to 3 and 4 stored values; the first read
  // allocates zeros and clears both print flags.
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(GetSegVal(c, i), 0.0) << i;
  EXPECT_TRUE(c.Initialised());
  EXPECT_FALSE(c.Print);
  EXPECT_FALSE(c.PrintChecked);
  EXPECT_EQ(c.NumSeg(), 3);
  EXPECT_EQ(c.Values().size(), 4u);
}

TEST(SegVal, SetOnUnallocatedAllocatesThenStores) {
  Dimensions dims{.NumSeg = 2};
  SegVal c(dims);
  // Set allocates every value as zero before storing, so index 0 still reads 0.
  SetSegVal(c, 2, 7.0);
  EXPECT_TRUE(c.Initialised());
  EXPECT_EQ(c.Get(0), 0.0);
  EXPECT_EQ(c.Get(2), 7.0);
}

TEST(Containers, ReallocationZeroesWithTheSizesOfThatMoment) {
  Dimensions dims{.NumSeg = 2, .NumLay = 3, .NumCompounds = 1};
  SegVal s(dims);
  LaySegCompoundVal l(dims);
  s.Set(1, 5.0);
  l.Set(3, 2, 1, 5.0);
  // The containers take their sizes from the bound Dimensions only when they allocate, so this
  // assignment takes effect at Alloc, which also zeroes every value: 5 layers times 4 segments
  // times 2 compounds give 40.
  dims = {.NumSeg = 4, .NumLay = 5, .NumCompounds = 2};
  // Sizes change only when the container is allocated again.
  EXPECT_EQ(s.NumSeg(), 2);
  EXPECT_EQ(l.NumLay(), 3);
  s.Alloc();
  l.Alloc();
  EXPECT_EQ(s.NumSeg(), 4);
  EXPECT_EQ(l.NumLay(), 5);
  EXPECT_EQ(l.NumSeg(), 4);
  EXPECT_EQ(l.NumCompounds(), 2);
  for (double v : s.Values()) EXPECT_EQ(v, 0.0);
  for (double v : l.Values()) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(l.Values().size(), 5u * 4u * 2u);
}

TEST(Containers, AllocationOfCompoundKindsKeepsPrintAndTimVal) {
  Dimensions dims{.NumSeg = 2, .NumLay = 2, .NumCompounds = 2};
  SegCompoundVal sc(dims);
  sc.Print = true;
  sc.PrintChecked = true;
  sc.TimVal = 29219.0;
  // Allocating a compound container keeps Print and TimVal and clears only PrintChecked, whereas
  // AllocLayVal clears both flags.
  AllocSegCompoundVal(sc);
  EXPECT_TRUE(sc.Print);
  EXPECT_FALSE(sc.PrintChecked);
  EXPECT_EQ(sc.TimVal, 29219.0);

  LayVal lv(dims);
  lv.Print = true;
  lv.PrintChecked = true;
  AllocLayVal(lv);
  EXPECT_FALSE(lv.Print);
  EXPECT_FALSE(lv.PrintChecked);
}

TEST(Containers, FreeKeepsPrintFlagsAndDoesNothingWhenNotAllocated) {
  Dimensions dims{.NumSeg = 2, .NumCompounds = 3};
  CompoundVal c(dims);
  c.Print = true;
  c.PrintChecked = true;
  c.TimVal = 3.0;
  FreeCompoundVal(c);  // not allocated: nothing changes
  EXPECT_FALSE(c.Initialised());
  EXPECT_TRUE(c.PrintChecked);

  c.Set(3, 1.0);  // allocation by the first use clears PrintChecked
  c.PrintChecked = true;
  // Freeing an allocated container drops its values and sizes but keeps Print, PrintChecked and
  // TimVal.
  FreeCompoundVal(c);
  EXPECT_FALSE(c.Initialised());
  EXPECT_EQ(c.NumCompounds(), 0);
  EXPECT_TRUE(c.Print);
  EXPECT_TRUE(c.PrintChecked);
  EXPECT_EQ(c.TimVal, 3.0);
  EXPECT_EQ(c.Values().size(), 0u);
}

TEST(Containers, NoCompoundsGivesAnAllocatedEmptyContainer) {
  Dimensions dims{.NumSeg = 3, .NumCompounds = 0};
  CompoundVal c(dims);
  // Zero compounds still count as allocated, with no values.
  AllocCompoundVal(c);
  EXPECT_TRUE(c.Initialised());
  EXPECT_TRUE(c.Values().empty());
  SegCompoundVal sc(dims);
  sc.Alloc();
  EXPECT_TRUE(sc.Initialised());
  EXPECT_TRUE(sc.Values().empty());
}

TEST(Containers, UnboundContainerHasTheExtentOfUnknownSizes) {
  // Allocated before any size is known: 0 segments, i.e. the boundary only.
  SegVal s;
  EXPECT_EQ(s.Get(0), 0.0);
  EXPECT_EQ(s.Values().size(), 1u);
  Dimensions dims{.NumSeg = 5};
  s.Bind(dims);
  // After Bind, Alloc uses the bound 5 segments plus the boundary.
  s.Alloc();
  EXPECT_EQ(s.Values().size(), 6u);
}

TEST(Containers, SpanViewsAreOneCompoundContiguous) {
  Dimensions dims{.NumSeg = 3, .NumLay = 4, .NumCompounds = 2};
  SegCompoundVal sc(dims);
  LayCompoundVal lc(dims);
  LaySegCompoundVal lsc(dims);
  // The values encode their indices: 10k+i for segments, 10k+j for layers and 100k+10i+j for all
  // three, so each read below shows where it came from.
  for (int k = 1; k <= 2; ++k) {
    for (int i = 1; i <= 3; ++i) sc.Set(i, k, 10.0 * k + i);
    for (int j = 1; j <= 4; ++j) lc.Set(j, k, 10.0 * k + j);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 4; ++j) lsc.Set(j, i, k, 100.0 * k + 10.0 * i + j);
  }
  // Segments(2) holds segments 1 to 3 of compound 2, with no boundary entry, as one contiguous
  // stretch.
  auto segs = sc.Segments(2);
  ASSERT_EQ(segs.size(), 3u);
  EXPECT_EQ(segs[0], 21.0);
  EXPECT_EQ(segs[2], 23.0);
  segs[1] = -1.0;  // writes through to the container
  EXPECT_EQ(GetSegCompoundVal(sc, 2, 2), -1.0);

  auto lays = lc.Layers(1);
  ASSERT_EQ(lays.size(), 4u);
  EXPECT_EQ(lays[3], 14.0);

  // Layers(3, 2) holds layers 1 to 4 of segment 3, compound 2, side by side, so the layer index
  // varies fastest.
  auto col = lsc.Layers(3, 2);
  ASSERT_EQ(col.size(), 4u);
  for (int j = 1; j <= 4; ++j) EXPECT_EQ(col[j - 1], 230.0 + j);
  EXPECT_EQ(GetLaySegCompoundVal(lsc, 4, 3, 2), 234.0);
  EXPECT_EQ(GetLayCompoundVal(lc, 2, 2), 22.0);
}

// The index checks exist in the checked build only; the tests build this file
// a second time with them (test_fate_containers_checked), whatever the build.
#if defined(DRESKA_CHECKED) && DRESKA_CHECKED
TEST(Containers, IndexOutsideTheContainerIsCaughtInTheCheckedBuild) {
  // The valid ranges seen here are SegVal 0 to NumSeg, LayVal up to NumLay, compounds from 1, and
  // no segment 0 for compound kinds; a span view checks its compound too.
  ASSERT_TRUE(detail::kCheckedBuild);
  Dimensions dims{.NumSeg = 2, .NumLay = 2, .NumCompounds = 1};
  SegVal s(dims);
  LayVal l(dims);
  CompoundVal c(dims);
  SegCompoundVal sc(dims);
  LayCompoundVal lc(dims);
  LaySegCompoundVal lsc(dims);
  EXPECT_NO_THROW(s.Get(0));
  EXPECT_THROW(s.Get(3), std::out_of_range);
  EXPECT_THROW(s.Set(-1, 1.0), std::out_of_range);
  EXPECT_NO_THROW(l.Get(2));
  EXPECT_THROW(l.Get(3), std::out_of_range);
  EXPECT_THROW(c.Get(0), std::out_of_range);  // compounds count from 1
  EXPECT_THROW(c.Set(2, 1.0), std::out_of_range);
  EXPECT_THROW(sc.Get(0, 1), std::out_of_range);  // no boundary segment
  EXPECT_THROW(sc.Get(1, 2), std::out_of_range);
  EXPECT_THROW(sc.Segments(2), std::out_of_range);
  EXPECT_THROW(lc.Set(3, 1, 1.0), std::out_of_range);
  EXPECT_THROW(lsc.Get(1, 3, 1), std::out_of_range);
  EXPECT_THROW(lsc.Layers(1, 0), std::out_of_range);
  try {
    s.Get(7);
    ADD_FAILURE() << "no error for segment 7";
  } catch (const std::out_of_range& e) {
    // The message names the container, the index and the allowed range.
    EXPECT_STREQ(e.what(), "SegVal: segment index 7 outside the container (0 to 2)");
  }
}
#endif

TEST(RdScalarVal, ReadsTheRecordWithUnitAndLimits) {
  mu::KeywordFile f("run.drq",
                    "* inputs\n"
                    "15.0   ConSus       (g.m-3)\n"
                    "0.5    Cnt_Om       (kg.kg-1)\n"
                    "-1.0   TimStpWat    (s)\n",
                    mu::Profile::FateModel());
  std::ostringstream log;
  f.SetLog(&log);
  ScalarVal c;
  c.Print = true;
  // The value read is both stored and returned, and Print is cleared.
  EXPECT_EQ(RdScalarVal(c, f, "ConSus", "(g.m-3)", 0.0, 1000.0), 15.0);
  EXPECT_EQ(c.Get(), 15.0);
  EXPECT_FALSE(c.Print);
  // Our own line of dashes, then the reader's (the name has no "_"), then its echo.
  const std::string dashes(80, '-');
  EXPECT_EQ(log.str().rfind(dashes + "\n" + dashes + "\n", 0), 0u) << log.str();

  log.str("");
  ScalarVal om;
  // The unit and the limits can be left out.
  EXPECT_EQ(RdScalarVal(om, f, "Cnt_Om"), 0.5);
  EXPECT_EQ(log.str().rfind(dashes + "\n", 0), 0u);
  EXPECT_EQ(log.str().find(dashes + "\n" + dashes), std::string::npos);

  ScalarVal bad;
  // The failures are a unit other than the record's, a value below the lower limit of 0.001, and a
  // record that is absent.
  EXPECT_THROW(RdScalarVal(bad, f, "ConSus", "(m)"), mu::ModelError);
  EXPECT_THROW(RdScalarVal(bad, f, "TimStpWat", "(s)", 0.001, 3600.0), mu::ModelError);
  EXPECT_THROW(RdScalarVal(bad, f, "Missing"), mu::ModelError);
}

}  // namespace
}  // namespace fate
