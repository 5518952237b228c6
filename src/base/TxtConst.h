// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's message texts by identifier. The identifiers key their translations in the
// language file and must not change; every text is looked up through ResString, so that a
// language can answer in place of the built-in text.
#include <cstdint>
#include <initializer_list>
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
// From here on the identifiers are one run without gaps (the language check lists them as a run).
// The window's message line and its questions; %1, %2... are filled in by Format.
inline constexpr int ReadDone = 65152;
inline constexpr int WriteVerified = 65153;
inline constexpr int WriteUnverified = 65154;
inline constexpr int WriteNotTaken = 65155;
inline constexpr int ProductionRead = 65156;
inline constexpr int ResetDone = 65157;
inline constexpr int ActionFailed = 65158;
inline constexpr int FileOpened = 65159;
inline constexpr int FileSaved = 65160;
inline constexpr int FileRefused = 65161;
inline constexpr int AskDiscardEdits = 65162;
inline constexpr int AskReset = 65163;
inline constexpr int AskWriteProduction = 65164;
inline constexpr int CompareDiffers = 65165;
inline constexpr int CompareSame = 65166;
inline constexpr int ProductionBanner = 65167;
inline constexpr int CannotWriteFile = 65168;
inline constexpr int LogSaved = 65169;
inline constexpr int HeadField = 65170;
inline constexpr int HeadEditor = 65171;
inline constexpr int HeadFile = 65172;
inline constexpr int ConfigFilesFilter = 65173;
inline constexpr int LogFilesFilter = 65174;
inline constexpr int InterfaceFailed = 65175;
inline constexpr int CardKeysKept = 65176;
inline constexpr int CardVerifyError = 65177;
inline constexpr int CardNotMifare = 65178;
inline constexpr int DesktopUnplugged = 65179;
inline constexpr int WaitingOnReader = 65180;
// The station dialog: its large state display, counters and demo button.
inline constexpr int StationWaiting = 65181;
inline constexpr int StationWorking = 65182;
inline constexpr int StationDone = 65183;
inline constexpr int StationFailed = 65184;
inline constexpr int StationSkipped = 65185;
inline constexpr int StationStopped = 65186;
inline constexpr int StationDoneCount = 65187;
inline constexpr int StationFailedCount = 65188;
inline constexpr int StationConnectReader = 65189;
inline constexpr int StationPullReader = 65190;
inline constexpr int StationStopping = 65191;
// A check box's state where a value is written out (the compare list).
inline constexpr int ValueOn = 65192;
inline constexpr int ValueOff = 65193;
// The card dialog's demo desk (demo mode only).
inline constexpr int DemoCards = 65194;
inline constexpr int DemoLayBlank = 65195;
inline constexpr int DemoLayWritten = 65196;
inline constexpr int DemoLayForeign = 65197;
inline constexpr int DemoLift = 65198;
}  // namespace txt

// The built-in text of an identifier; empty for an unknown one.
std::string BuiltInResString(int id);

// text with %1, %2, ... replaced by the arguments in turn (a translation may reorder them).
std::string Format(std::string text, std::initializer_list<std::string> args);

// The one lookup every message text goes through. The language service replaces the function
// behind it (and puts the previous one back when it is done).
using ResStringFn = std::string (*)(int id);
extern ResStringFn ResStringLookup;
inline std::string ResString(int id) { return ResStringLookup(id); }

}  // namespace zat
