// SPDX-License-Identifier: Apache-2.0
#include "base/TxtConst.h"

namespace zat {

std::string BuiltInResString(int id) {
  switch (id) {
    case txt::NeedClearOrOldCard: return "ERROR. Need clear or old technological card !";
    case txt::NoReadReaderData: return "No read reader data before - try to read...";
    case txt::Code: return "Code=";
    case txt::PortOpened: return "Port opened";
    case txt::ReaderNotFound: return "Reader not found on current port!";
    case txt::NoDesktopFound: return "No Desktop found";
    case txt::PortClosed: return "Port closed";
    case txt::ErrorLoadBlock: return "ERROR load block #";
    case txt::ErrorOpenInputFile: return "ERROR OPEN INPUT FILE ";
    case txt::IncorrectBootFile: return "Incorrect version of boot file !";
    case txt::OpenFirmwareFirst: return "Open Firmware file first !";
    case txt::FirmwareUpgradeDone: return "Firmware upgrade complited !";
    case txt::FirmwareUpgradeError: return "ERROR while upgrade firmware !";
    case txt::CardCreated: return "Technological card created successfully !";
    case txt::CardWriteError: return "ERROR write to technological card !";
    case txt::StationWaiting: return "WAITING";
    case txt::StationWorking: return "WORKING";
    case txt::StationDone: return "DONE";
    case txt::StationFailed: return "FAILED";
    case txt::StationSkipped: return "DONE BEFORE";
    case txt::StationStopped: return "STOPPED";
    case txt::StationDoneCount: return "Done: ";
    case txt::StationFailedCount: return "Failed: ";
    case txt::StationConnectReader: return "Connect a &reader";
    case txt::StationPullReader: return "Pull the &reader out";
    case txt::StationStopping: return "Stopping...";
    default: return {};
  }
}

ResStringFn ResStringLookup = &BuiltInResString;

}  // namespace zat
