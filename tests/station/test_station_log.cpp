// SPDX-License-Identifier: Apache-2.0
#include "FileHelpers.h"
#include "station/StationLog.h"

#include <filesystem>

using namespace zat;
using namespace zat::testing;

namespace {

std::string TempLog(const char* name) {
  const auto p = (std::filesystem::path(::testing::TempDir()) / name).string();
  std::filesystem::remove(p);
  return p;
}

}  // namespace

TEST(StationLog, LinesQuoteWhatNeedsItAndSplitBack) {
  struct Case {
    TStationUnit unit;
    const char* line;
  } cases[] = {
      {{"T", "LNK-U01 (050-10-012349)", "0721-23-12345", "door", "fw.kfw", 7, TUnitResult::Done, ""},
       "T,LNK-U01 (050-10-012349),0721-23-12345,door,fw.kfw,7,done,\n"},
      {{"T", "/dev/pts/3", "", "", "", 0, TUnitResult::Failed, "reading: no reply, after 30 ms"},
       "T,/dev/pts/3,,,,,failed,\"reading: no reply, after 30 ms\"\n"},
      {{"T", "i", "s", "say \"hi\"", "", 0, TUnitResult::Skipped, "a, b"},
       "T,i,s,\"say \"\"hi\"\"\",,,skipped,\"a, b\"\n"},
      {{"T", "i", "s", "n", "", 0, TUnitResult::Stopped, "x"}, "T,i,s,n,,,stopped,x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = StationLogLine(c.unit);
    EXPECT_EQ(line, c.line);
    const auto f = SplitCsvLine(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[3], c.unit.name);
    EXPECT_EQ(f[6], UnitResultText(c.unit.result));
    EXPECT_EQ(f[7], c.unit.reason);
  }
}

TEST(StationLog, ANewLogStartsWithItsHeaderAndEveryLineIsOnDiskAtOnce) {
  const auto path = TempLog("new.csv");
  TStationLog log;
  std::string why;
  ASSERT_FALSE(log.Open(path, why)) << why;
  EXPECT_EQ(getFile(path), std::string(StationLogHeader) + "\n");
  TStationUnit u{"T", "i", "s1", "n", "", 12, TUnitResult::Done, ""};
  ASSERT_FALSE(log.Append(u));
  // Read by another handle while the log is still open: nothing waits in a buffer.
  EXPECT_EQ(getFile(path), std::string(StationLogHeader) + "\nT,i,s1,n,,12,done,\n");
  EXPECT_TRUE(log.AddressUsed(12));
  EXPECT_EQ(log.DoneAddress("s1"), 12);
}

// What a run left in the file counts: addresses given (done or not) and readers done. A line
// torn by a crash counts for nothing, and the next line starts on a line of its own.
TEST(StationLog, AnEarlierRunIsReadBack) {
  const auto path = TempLog("old.csv");
  putFile(path, std::string(StationLogHeader) +
                    "\r\nT,i,A,n,,3,done,\r\n"
                    "T,i,B,n,,4,failed,\"verifying: the reader did not take ReaderAddress\"\n"
                    "T,i,C,n,,,failed,identification\n"
                    "T,i,D,n,,x5,done,\n"
                    "T,i,E,n,,6,done");
  TStationLog log;
  std::string why;
  ASSERT_FALSE(log.Open(path, why)) << why;
  struct Case {
    int address;
    bool used;
  } addresses[] = {{3, true}, {4, true}, {5, false}, {6, false}, {1, false}};
  for (const auto& c : addresses) EXPECT_EQ(log.AddressUsed(c.address), c.used) << c.address;
  EXPECT_EQ(log.DoneAddress("A"), 3);
  EXPECT_FALSE(log.DoneAddress("B"));
  EXPECT_FALSE(log.DoneAddress("E"));
  ASSERT_FALSE(log.Append({"T", "i", "F", "n", "", 7, TUnitResult::Done, ""}));
  const std::string text = getFile(path);
  EXPECT_TRUE(text.ends_with("T,i,E,n,,6,done\nT,i,F,n,,7,done,\n")) << text;
}

// A reader's name may hold any bytes, line breaks too: its line must still read back whole, or its
// address would be given to the next reader.
TEST(StationLog, ANameWithLineBreaksStaysOnItsLine) {
  const auto path = TempLog("breaks.csv");
  {
    TStationLog log;
    std::string why;
    ASSERT_FALSE(log.Open(path, why)) << why;
    ASSERT_FALSE(log.Append({"T", "i", "s1", "door\r\nhall", "", 9, TUnitResult::Done, "line\nbreak, quoted"}));
  }
  EXPECT_EQ(getFile(path), std::string(StationLogHeader) + "\nT,i,s1,door  hall,,9,done,\"line break, quoted\"\n");
  TStationLog again;
  std::string why;
  ASSERT_FALSE(again.Open(path, why)) << why;
  EXPECT_TRUE(again.AddressUsed(9));
  EXPECT_EQ(again.DoneAddress("s1"), 9);
}

TEST(StationLog, AFileThatIsNotALogIsLeftAlone) {
  const auto path = TempLog("other.csv");
  putFile(path, "serial,address\n1,2\n");
  TStationLog log;
  std::string why;
  EXPECT_TRUE(log.Open(path, why));
  EXPECT_NE(why.find("is not a station log"), std::string::npos) << why;
  EXPECT_EQ(getFile(path), "serial,address\n1,2\n");
  EXPECT_TRUE(log.Open(::testing::TempDir(), why));  // a folder
}
