// SPDX-License-Identifier: Apache-2.0
#pragma once
// The station's record of a run: a CSV file with one line per reader that came to the station.
// Every line reaches the disk before the next reader is taken, so a crash or a kill loses
// nothing written before it. A run that is started again on the same file carries on from it:
// the addresses given there are not given again and the readers done there count as done.
#include "platform/Files.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zat {

enum class TUnitResult { Done, Failed, Skipped, Stopped };

// One line of the log.
struct TStationUnit {
  std::string time;       // UTC, 2026-12-13T06:01:02Z
  std::string interface;  // the interface's name in the list
  std::string serial;     // the reader's serial number; empty when it could not be read
  std::string name;       // the reader's name as it came
  std::string firmware;   // the firmware file's name when one was uploaded, else empty
  int address = 0;        // the RS-485 address written to the reader; 0: none written
  TUnitResult result = TUnitResult::Failed;
  std::string reason;  // why it failed, was skipped or stopped; empty when done
};

inline constexpr std::string_view StationLogHeader = "time,interface,serial,name,firmware,address,result,reason";

std::string_view UnitResultText(TUnitResult r);
// A line of the log with its end of line; fields quoted where they need it.
std::string StationLogLine(const TStationUnit& unit);
// The fields of one line (without its end of line); quoted fields lose their quotes.
std::vector<std::string> SplitCsvLine(std::string_view line);

class TStationLog {
 public:
  // Opens path for appending, after reading what an earlier run left there. A file that is not
  // empty must start with the log's header; the reason when it does not or cannot be opened.
  std::error_code Open(const std::string& path, std::string& why);
  // Appends the unit's line and flushes it to the disk.
  std::error_code Append(const TStationUnit& unit);
  bool IsOpen() const { return FFile.IsOpen(); }
  const std::string& Path() const { return FPath; }

  // What the file holds so far, this run's lines included.
  bool AddressUsed(int address) const { return FAddresses.count(address) != 0; }
  // The address last given to a reader done before; nothing when the reader was not done before.
  std::optional<int> DoneAddress(const std::string& serial) const;

 private:
  void Take(const TStationUnit& unit);

  platform::TAppendFile FFile;
  std::string FPath;
  bool FNeedsNewline = false;  // the file ended in a torn line
  std::set<int> FAddresses;
  std::map<std::string, int> FDone;
};

}  // namespace zat
