// File units and file helpers.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/error.h"
#include "lib/files.h"
#include "libcore_scratch.h"

namespace {

using libcore_test::ScratchFolder;

TEST(UnitPool, FreeFilGivesTheLowestFreeUnitAndStopsWhenAllAreUsed) {
  mu::UnitPool pool;
  EXPECT_EQ(pool.FreeFil(), 26);
  pool.Connect(26, "a");
  pool.Connect(27, "b");
  EXPECT_EQ(pool.FreeFil(), 28);
  EXPECT_EQ(pool.FreeFil(), 28);  // free until it is connected
  pool.Disconnect(26);
  EXPECT_EQ(pool.FreeFil(), 26);
  for (int u = 26; u <= 100; ++u) pool.Connect(u, "x");
  try {
    pool.FreeFil();
    ADD_FAILURE();
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().RoutineName, "FreeFil");
    EXPECT_EQ(e.Record().Message1, "Cannot find a free file");
    EXPECT_EQ(e.Record().Message2, "There may be too many opened files");
  }
}

TEST(Files, GetPathKeepsTheFolderWithItsSeparator) {
  EXPECT_EQ(mu::GetPath("run.inp"), "");
  EXPECT_EQ(mu::GetPath("C:\\runs\\run.inp  "), "C:\\runs\\");
  EXPECT_EQ(mu::GetPath("/data/runs/run.inp"), "/data/runs/");
}

TEST(Files, OpenNewEmptiesAnExistingFileAndNamesAFolderThatIsMissing) {
  ScratchFolder dir;
  dir.Write("a.txt", "old contents\n");
  mu::TextFile f;
  f.OpenNew(dir / "a.txt");
  f.Close();
  EXPECT_EQ(dir.Read("a.txt"), "");
  try {
    f.OpenNew(dir / "missing" / "b.txt");
    ADD_FAILURE();
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().Message1, "Cannot create file " + (dir / "missing" / "b.txt").string());
  }
}

TEST(Files, DeleteOfAMissingFileDoesNothingAndCaseIsIgnoredWhereAsked) {
  ScratchFolder dir;
  mu::DeleteFile(dir / "none.txt");
  dir.Write("Tgtfil.TMP", "x");
  dir.Write("other.tmp", "x");
  mu::DeleteFileAnyCase(dir.Path(), "tgtfil.tmp");
  EXPECT_FALSE(dir.Exists("Tgtfil.TMP"));
  EXPECT_TRUE(dir.Exists("other.tmp"));
  EXPECT_TRUE(mu::FileExists(dir / "other.tmp"));
  EXPECT_FALSE(mu::FileExists(dir.Path()));  // a folder is not a file
}

TEST(Files, CloseDeleteRemovesTheFile) {
  ScratchFolder dir;
  mu::TextFile f;
  f.OpenNew(dir / "s.tmp");
  f.WriteLine("x");
  f.CloseDelete();
  EXPECT_FALSE(dir.Exists("s.tmp"));
}

// A line that cannot be written (a full disk, here a file whose device is
// /dev/full) is an error naming the file and the reason once the buffer
// goes to the disk; the lines before it are taken as written.
TEST(Files, AFullDiskStopsTheWriteNamingTheFile) {
  if (!std::ofstream("/dev/full").is_open()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  ScratchFolder dir;
  std::filesystem::create_symlink("/dev/full", dir / "full.txt");
  mu::TextFile f;
  f.OpenNew(dir / "full.txt");
  const std::string line(1000, 'x');
  try {
    for (int k = 0; k < 1000; ++k) f.WriteLine(line);  // far beyond the buffer
    ADD_FAILURE() << "the lines went nowhere without an error";
  } catch (const mu::ModelError& e) {
    EXPECT_EQ(e.Record().RoutineName, "WriteLine");
    EXPECT_NE(e.Record().Message1.find("full.txt: the disk is full"), std::string::npos)
        << e.Record().Message1;
  }
  f.CloseUnchecked();
}

// The whole of one file goes to the end of another as it stands: the empty
// file, a short one and one of several megabytes of every byte value (more
// than any single block of a copy); a file that cannot be read or written
// names its side and the system's reason.
TEST(Files, AppendFileContentsAddsTheWholeFileAsItStands) {
  ScratchFolder dir;
  std::string big;
  for (int k = 0; big.size() < (std::size_t{5} << 20); ++k) big.push_back(static_cast<char>(k * 7 % 256));
  for (const std::string& rows : {std::string(), std::string("a\r\nb\n"), big}) {
    dir.Write("head.txt", "* stamp\n");
    dir.Write("rows.tmp", rows);
    EXPECT_FALSE(mu::AppendFileContents(dir / "rows.tmp", dir / "head.txt").has_value());
    EXPECT_TRUE(dir.Read("head.txt") == "* stamp\n" + rows) << rows.size() << " bytes";
  }
  const auto noRows = mu::AppendFileContents(dir / "none.tmp", dir / "head.txt");
  ASSERT_TRUE(noRows.has_value());
  EXPECT_TRUE(noRows->Reading);
  EXPECT_EQ(noRows->Err, ENOENT);
  const auto noTarget = mu::AppendFileContents(dir / "rows.tmp", dir / "missing" / "x.txt");
  ASSERT_TRUE(noTarget.has_value());
  EXPECT_FALSE(noTarget->Reading);
}

// A device the system cannot copy into takes the rows through memory; a full
// one is a failed write with its reason.
TEST(Files, AppendFileContentsToAFullDiskFailsWriting) {
  if (!std::ofstream("/dev/full").is_open()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  ScratchFolder dir;
  dir.Write("rows.tmp", std::string(100000, 'x'));
  const auto failed = mu::AppendFileContents(dir / "rows.tmp", "/dev/full");
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->Reading);
  EXPECT_EQ(mu::WriteFailureReason(failed->Err), "the disk is full");
}

}  // namespace
