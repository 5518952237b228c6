// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's message texts by identifier. The identifiers key their translations in the
// language file and must not change; every text is looked up through ResString, so that a
// language can answer in place of the built-in text.
#include <cstdint>
#include <string>

namespace zat {

namespace txt {
inline constexpr int NeedClearOrOldCard = 65120;
inline constexpr int NoReadReaderData = 65121;
inline constexpr int Code = 65139;
inline constexpr int PortOpened = 65140;
inline constexpr int ReaderNotFound = 65141;
inline constexpr int NoDesktopFound = 65142;
inline constexpr int PortClosed = 65143;
inline constexpr int ErrorLoadBlock = 65144;
inline constexpr int ErrorOpenInputFile = 65145;
inline constexpr int IncorrectBootFile = 65146;
inline constexpr int OpenFirmwareFirst = 65147;
inline constexpr int FirmwareUpgradeDone = 65148;
inline constexpr int FirmwareUpgradeError = 65149;
inline constexpr int CardCreated = 65150;
inline constexpr int CardWriteError = 65151;
// The station dialog: its large state display, counters and demo button.
inline constexpr int StationWaiting = 65160;
inline constexpr int StationWorking = 65161;
inline constexpr int StationDone = 65162;
inline constexpr int StationFailed = 65163;
inline constexpr int StationSkipped = 65164;
inline constexpr int StationStopped = 65165;
inline constexpr int StationDoneCount = 65166;
inline constexpr int StationFailedCount = 65167;
inline constexpr int StationConnectReader = 65168;
inline constexpr int StationPullReader = 65169;
inline constexpr int StationStopping = 65170;
}  // namespace txt

// The built-in text of an identifier; empty for an unknown one.
std::string BuiltInResString(int id);

// The one lookup every message text goes through. The language service replaces the function
// behind it (and puts the previous one back when it is done).
using ResStringFn = std::string (*)(int id);
extern ResStringFn ResStringLookup;
inline std::string ResString(int id) { return ResStringLookup(id); }

}  // namespace zat
