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
    case txt::ReadDone: return "Configuration read from %1 at %2";
    case txt::WriteVerified: return "Configuration written to %1 at %2, verified";
    case txt::WriteUnverified: return "Configuration written to %1 at %2 (not read back)";
    case txt::WriteNotTaken:
      return "The reader %1 acknowledged the write at %2 but did not take: %3. The editor keeps your values.";
    case txt::ProductionRead: return "Production configuration read from %1 at %2";
    case txt::ResetDone: return "%1 reset to its default configuration at %2; the configuration read back is shown";
    case txt::ActionFailed: return "Failed at %1: %2";
    case txt::FileOpened: return "Configuration opened from %1; nothing is sent until Write";
    case txt::FileSaved: return "Configuration saved to %1";
    case txt::FileRefused: return "%1 cannot be used:";
    case txt::AskDiscardEdits: return "The configuration has changes that were not written. Discard them?";
    case txt::AskReset: return "Reset the reader to its default configuration? Its present settings are lost.";
    case txt::AskWriteProduction: return "The editor holds the production values. Write them to the reader?";
    case txt::CompareDiffers: return "Compared with %1: %2 field(s) differ";
    case txt::CompareSame: return "Compared with %1: no field differs";
    case txt::ProductionBanner: return "Production values: not written to the reader";
    case txt::CannotWriteFile: return "Cannot write %1: %2";
    case txt::LogSaved: return "Log saved to %1";
    case txt::HeadField: return "Field";
    case txt::HeadEditor: return "In the editor";
    case txt::HeadFile: return "In the file";
    case txt::ConfigFilesFilter: return "Configuration files (*.json);;All files (*)";
    case txt::LogFilesFilter: return "Log files (*.log *.txt);;All files (*)";
    case txt::InterfaceFailed: return "Interface failed: adapter unplugged or port gone";
    case txt::CardKeysKept: return "ERROR. The card was taken away during writing: it keeps its old keys !";
    case txt::CardVerifyError: return "ERROR. The card does not read back what was written !";
    case txt::CardNotMifare: return "ERROR. This is not a MIFARE Classic 1K card !";
    case txt::DesktopUnplugged: return "The desktop reader is unplugged:";
    case txt::WaitingOnReader: return "Waiting on reader:";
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
    case txt::ValueOn: return "on";
    case txt::ValueOff: return "off";
    case txt::DemoCards: return "Demo: simulated cards";
    case txt::DemoLayBlank: return "Lay blank card";
    case txt::DemoLayWritten: return "Lay written card";
    case txt::DemoLayForeign: return "Lay foreign card";
    case txt::DemoLift: return "Lift card";
    default: return {};
  }
}

ResStringFn ResStringLookup = &BuiltInResString;

std::string Format(std::string text, std::initializer_list<std::string> args) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      if (n < args.size()) {
        out += *(args.begin() + n);
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace zat
