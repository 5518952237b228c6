// SPDX-License-Identifier: Apache-2.0
#include "station/Station.h"

#include "firmware/BootLoader.h"
#include "reader/ConfigActions.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace zat {

// Floors the clock to whole seconds first, so a fraction never rounds the seconds up, then splits
// off the day; hms holds only the time since midnight, so hours stay within 0..23.
std::string StationTimestamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day ymd(day);
  const hh_mm_ss hms(now - day);
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()));
  return b;
}

// The firmware upload's view: progress to the station's view, a stop between two blocks.
class TStation::TUploadView final : public TBootLoaderView {
 public:
  // blocks is the total shown beside each progress step; Upload rounds it up for a partial last
  // block.
  TUploadView(TStation& station, int blocks) : FStation(station), FBlocks(blocks) {}
  void ShowMessage(const std::string&) override {}
  void ShowStatusText(const std::string&) override {}
  void ShowInputFile(const std::string&) override {}
  void SetProgressPosition(int position) override {
    // Only positions past zero reach the view, so the station's progress starts at the first
    // accepted block.
    if (position > 0) FStation.FView.ShowFirmwareProgress(position, FBlocks);
  }
  void SetProgressMax(int) override {}
  void ShowResultText(const std::string&) override {}
  void SetButtonsEnabled(bool) override {}
  // The loader pumps messages between blocks; this turns that point into a stop check, and a stop
  // throws TStopped out of the loader's call.
  void ProcessMessages() override { FStation.CheckStop("the firmware upload"); }
  void Beep() override {}
  void Pause(int ms) override { FStation.Pause(ms); }

 private:
  TStation& FStation;
  int FBlocks;
};

TStation::TStation(TInterfList& link, TStationView& view)
    : Timestamp(StationTimestamp), FLink(link), FView(view), FCommands(link) {
  // Pause is the default wait: it sleeps on the condition variable and wakes early when
  // StopRequested turns true. Tests may replace it; Stop still works then because every loop also
  // tests StopRequested.
  Pause = [this](int ms) {
    std::unique_lock lk(FStopMutex);
    FStopAsked.wait_for(lk, std::chrono::milliseconds(ms), [this] { return StopRequested(); });
  };
}

void TStation::Stop() {
  {
    // The flag is set while holding the mutex Pause waits on, so a Pause that has just checked its
    // predicate cannot miss the notify and sleep its full time.
    std::lock_guard lk(FStopMutex);
    FStop.store(true, std::memory_order_release);
  }
  FStopAsked.notify_all();
}

void TStation::CheckStop(const char* step) const {
  // The step's name travels in the exception; Unit's catch puts it into the logged reason.
  if (StopRequested()) throw TStopped{step};
}

// Collects every problem rather than stopping at the first. FFields holds pointers into
// ConfigFields(), so the editor later touches only the chosen fields.
std::vector<std::string> TStation::Prepare(const TStationTemplate& tpl, const std::string& logPath) {
  std::vector<std::string> errors;
  FTemplate = tpl;
  FFields.clear();
  if (tpl.fields.empty()) {
    for (const auto& f : ConfigFields()) FFields.push_back(&f);
  } else {
    for (const auto& key : tpl.fields) {
      const FieldDef* f = FindField(key);
      // A field found under a different key counts as missing.
      if (!f || f->key != key) errors.push_back("no field named " + key);
      else FFields.push_back(f);
    }
  }
  const FieldDef& address = *FindField("ReaderAddress");
  // The first address must lie within the address field's own range, the same bound NextAddress
  // scans up to.
  if (tpl.addressStart < address.min || tpl.addressStart > address.max)
    errors.push_back("the first address " + std::to_string(tpl.addressStart) + " is outside " +
                     std::to_string(address.min) + ".." + std::to_string(address.max));
  if (!tpl.firmware.empty()) {
    if (const auto ec = FFirmware.Open(tpl.firmware))
      errors.push_back("cannot open the firmware file " + tpl.firmware + ": " + ec.message());
  }
  // The log last: a run that cannot start leaves no new file behind.
  if (logPath.empty()) {
    errors.push_back("no log file named");
  } else if (errors.empty()) {
    std::string why;
    if (FLog.Open(logPath, why)) errors.push_back(why);
  }
  return errors;
}

// Scans upward from the template's first address and returns the first one no log line holds.
// Example: start 5, log holds 5 and 6: returns 7. 0 means none is left below the field's maximum.
int TStation::NextAddress() const {
  const FieldDef& f = *FindField("ReaderAddress");
  for (int a = FTemplate.addressStart; a <= f.max; ++a)
    if (!FLog.AddressUsed(a)) return a;
  return 0;
}

std::string TStation::CodeText(int code) const {
  // Link results are described with the read timeout; any other code is shown as the reader's
  // status byte, only its low 8 bits, so 0x1A3 prints as 0xA3.
  if (IsLinkResult(code)) return ResultDescription(code, FLink.ReadTimeout());
  char b[48];
  std::snprintf(b, sizeof b, "the reader answered status 0x%02X", static_cast<unsigned>(code & 0xFF));
  return b;
}

// Loops until a reader answers its identification request or Stop is asked. While no interface is
// open it lists and opens one; once open it keeps probing that interface.
bool TStation::WaitForReader(TReaderPacket& ident) {
  FView.ShowState(TStationState::Waiting, {});
  while (!StopRequested()) {
    if (!FLink.Opened()) {
      const std::uint32_t usbCount = FLink.UsbDeviceCount();
      // The list is rebuilt only on the first look, when the USB device count changes, or every
      // RelistLooks looks. With 25: after a listing the counter reaches 1..24 and the code just
      // pauses; on the 25th look it lists again.
      if (FLooksSinceListing >= 0 && usbCount == FUsbCount && ++FLooksSinceListing < RelistLooks) {
        Pause(ListPollMs);
        continue;
      }
      FUsbCount = usbCount;
      FLooksSinceListing = 0;
      int index = -1;
      try {
        FLink.Enumerate();
        // No name: the first USB adapter in the list. A named one is looked up, and a path
        // starting with '/' that the list lacks is added as a serial port.
        if (InterfaceName.empty()) {
          for (int i = 0; i < FLink.Count() && index < 0; ++i)
            if (FLink[i].Descriptor.IntType == LinkUsb) index = i;
        } else {
          index = FLink.IndexOf(InterfaceName);
          if (index < 0 && InterfaceName.front() == '/') {
            FLink.Add(InterfaceName, TInterfaceDescriptor(LinkSerial, {}));
            index = FLink.Count() - 1;
          }
        }
      } catch (const std::exception&) {
        index = -1;  // the list cannot be read now; it may be later
      }
      // A missing or unopenable interface is retried after ListPollMs; the throttle above decides
      // whether that retry relists.
      if (index < 0 || FLink.OpenInterface(index, LinkBaudRate) != OpenOk) {
        Pause(ListPollMs);
        continue;
      }
      FInterfaceText = FLink[index].Text;
      // A reader behind a freshly opened interface needs this long before it answers.
      Pause(OpenPauseMs);
      // The open pause may have been cut short by Stop; asking the reader then would only delay
      // the end.
      if (StopRequested()) break;
    }
    const int code = FCommands.CmdGetIdent(ident);
    if (code == ResultOk) return true;
    // No reply: the interface is there without a reader; ask again. Anything else: the interface
    // went away (an unplugged adapter); look for it in the list again.
    if (code != ResultTimeout) FLink.CloseInterface();
    // A timeout keeps the interface open and probes again after ProbeMs; after a close, the next
    // pass goes back to listing.
    Pause(code == ResultTimeout ? ProbeMs : ListPollMs);
  }
  return false;
}

void TStation::WaitUntilGone() {
  // Two missed replies in a row, or a failing interface: one lost reply is not an unplugged reader.
  int missed = 0;
  TReaderPacket packet;
  while (!StopRequested()) {
    // Pausing before each probe gives the operator ProbeMs to take the reader away after the last
    // step.
    Pause(ProbeMs);
    if (StopRequested()) return;
    const int code = FCommands.CmdGetIdent(packet);
    if (code == ResultOk) {
      missed = 0;
      continue;
    }
    // A failing interface is closed so WaitForReader lists again; after two timeouts it stays open
    // and the next reader is probed on it directly.
    if (code != ResultTimeout) {
      FLink.CloseInterface();
      return;
    }
    if (++missed == 2) return;
  }
}

bool TStation::Finish(TStationUnit& unit) {
  // The time is stamped here, when the unit is logged, not when it started.
  unit.time = Timestamp();
  // A failed log write returns before any counter or view update, so the counts only ever cover
  // logged units.
  if (FLog.Append(unit)) return false;
  switch (unit.result) {
    case TUnitResult::Done: ++FDone; break;
    case TUnitResult::Skipped: ++FSkipped; break;
    case TUnitResult::Failed:
    // A stopped unit counts as failed and is shown in the Failed state.
    case TUnitResult::Stopped: ++FFailed; break;
  }
  FView.ShowUnit(unit);
  const auto state = unit.result == TUnitResult::Done      ? TStationState::Done
                     : unit.result == TUnitResult::Skipped ? TStationState::Skipped
                                                           : TStationState::Failed;
  // Done shows serial and address; otherwise the reason, with the serial in front only when it was
  // read.
  FView.ShowState(state, unit.result == TUnitResult::Done
                             ? unit.serial + ": address " + std::to_string(unit.address)
                             : (unit.serial.empty() ? std::string() : unit.serial + ": ") + unit.reason);
  return true;
}

std::string TStation::Upload(TStationUnit& unit) {
  // Only the file name, not its directory, goes into the log.
  unit.firmware = std::filesystem::path(FFirmware.SourceName).filename().string();
  // Adds one block when the file size leaves a remainder: 10 whole blocks plus a partial one show
  // as 11.
  TUploadView view(*this, FFirmware.BlocksCount + (FFirmware.SizeOfFile % FirmwareBlockSize ? 1 : 0));
  TBootLoader loader(FCommands, FFirmware, view);
  // After the last block the loader is asked to start the application, so the reader answers the
  // configuration requests that follow.
  loader.StartApplication = true;
  const TUploadOutcome out = loader.actStartLoaderExecute();
  using Kind = TUploadOutcome::Kind;
  // Each failing outcome is turned into a reason that says what state the reader was left in; an
  // empty string means success.
  switch (out.kind) {
    case Kind::Completed:
      if (out.code == ResultOk) return {};
      return "firmware: every block was sent but the finish request failed: " + CodeText(out.code) +
             "; the reader is left in its bootloader";
    case Kind::StartFailed: return "firmware: the start request failed: " + CodeText(out.code) + "; nothing was sent";
    case Kind::BlockFailed:
      return "firmware: block " + std::to_string(out.block) + " failed: " + CodeText(out.code) + "; " +
             std::to_string(out.blocksSent) + " blocks were sent, the reader is left in its bootloader";
    case Kind::IoError: return "firmware: " + out.ioMessage;
    case Kind::NoFile: break;
  }
  // Reached for NoFile and for any kind the switch does not return on.
  return "firmware: no file";
}

// Works through identification, optional firmware, read, edit, write and read-back, and ends every
// path in Finish. Its return value is Finish's, so false only means the log line was not written;
// noAddress tells Run to end.
bool TStation::Unit(const TReaderPacket& identReply, bool& noAddress) {
  TStationUnit unit;
  unit.interface = FInterfaceText;
  TReaderConfig record;
  // What the reader has been given so far, for a unit that ends before its end.
  std::string given = "nothing was changed on the reader";
  auto fail = [&](std::string reason) {
    unit.result = TUnitResult::Failed;
    unit.reason = std::move(reason);
    return Finish(unit);
  };
  try {
    FView.ShowState(TStationState::Working, "identification");
    // The length is checked before StoreIdent takes IdentSize bytes from the reply.
    if (identReply.Length() != IdentSize)
      return fail("identification: the reply has " + std::to_string(identReply.Length()) + " bytes, not " +
                  std::to_string(IdentSize));
    record.StoreIdent(identReply.Data().first<IdentSize>());
    unit.serial = record.SerialText();

    int address = 0;
    // A serial done before either is skipped or, with again set, is configured once more with its
    // old address, so no new address is used up.
    if (const auto before = FLog.DoneAddress(unit.serial)) {
      if (!FTemplate.again) {
        unit.result = TUnitResult::Skipped;
        unit.reason = "done before in this run (address " + std::to_string(*before) + ")";
        return Finish(unit);
      }
      address = *before;  // the reader keeps the address it was given
    } else {
      address = NextAddress();
      // 0 is NextAddress's sign that none is left; Run stops after this unit is logged.
      if (address == 0) {
        noAddress = true;
        return fail("no RS-485 address left from " + std::to_string(FTemplate.addressStart));
      }
    }

    TReaderPacket packet;
    if (FFirmware.FileOpened) {
      FView.ShowState(TStationState::Working, unit.serial + ": firmware");
      CheckStop("the firmware upload");
      given = "the firmware upload was broken off; the reader is left in its bootloader";
      if (auto reason = Upload(unit); !reason.empty()) return fail(reason);
      given = "the firmware was uploaded; the configuration was not written";
    }

    FView.ShowState(TStationState::Working, unit.serial + ": reading");
    CheckStop("reading the configuration");
    // The configuration is read first so that every byte the template does not set is written back
    // as the reader had it.
    int code = FCommands.CmdGetConfig(packet);
    // A short or long reply is rejected before StoreConfig takes ConfigSize bytes.
    if (code == ResultOk && packet.Length() != ConfigSize)
      return fail("reading the configuration: the reply has " + std::to_string(packet.Length()) + " bytes, not " +
                  std::to_string(ConfigSize) + "; " + given);
    if (code != ResultOk) return fail("reading the configuration: " + CodeText(code) + "; " + given);
    record.StoreConfig(packet.Data().first<ConfigSize>());
    unit.name = record.ReaderName();

    // The reader's own values, then the template's where the station may change them, then the
    // address. The name and the bytes no field describes stay the reader's.
    TConfigEditor editor;
    // Order matters: the reader's values first, then each chosen field from the template, then the
    // address, each step overriding the one before.
    editor.ShowConfig(record);
    for (const FieldDef* f : FFields)
      editor.SetValue(*f, FTemplate.config.values[static_cast<std::size_t>(FieldIndex(*f))]);
    editor.SetValue("sedReaderAdress", address);
    editor.CollectConfig(record);

    FView.ShowState(TStationState::Working, unit.serial + ": writing address " + std::to_string(address));
    CheckStop("writing the configuration");
    // The edited record's image is copied into the packet reused from the read, and its length is
    // set to the image size.
    const auto image = record.ConfigImage();
    std::copy(image.begin(), image.end(), packet.Data().begin());
    packet.SetLength(ConfigSize);
    code = FCommands.CmdSetConfig(packet);
    // From here the reader may carry the address, whatever happens next: it is logged as given.
    unit.address = address;
    if (code != ResultOk)
      return fail("writing the configuration: " + CodeText(code) + "; the reader may have taken it in part");

    FView.ShowState(TStationState::Working, unit.serial + ": verifying");
    code = FCommands.CmdGetConfig(packet);
    if (code != ResultOk || packet.Length() != ConfigSize)
      return fail("verifying: the configuration could not be read back: " +
                  (code != ResultOk ? CodeText(code) : std::to_string(packet.Length()) + " bytes"));
    // Reading back into a copy of the written record leaves anything StoreConfig does not fill
    // equal, so only the configuration block is compared.
    TReaderConfig back = record;
    back.StoreConfig(packet.Data().first<ConfigSize>());
    if (const auto differ = ConfigBlockDifferences(record, back); !differ.empty()) {
      std::string names;
      for (const auto& d : differ) names += (names.empty() ? "" : " ") + d;
      return fail("verifying: the reader did not take " + names);
    }
    unit.result = TUnitResult::Done;
    return Finish(unit);
  } catch (const TStopped& s) {
    unit.result = TUnitResult::Stopped;
    unit.reason = "stopped by the operator at " + s.step + "; " + given;
    return Finish(unit);
  }
}

// count limits only units that end Done; skipped and failed readers do not count. done is this
// Run's share of FDone, measured around each Unit call.
TStation::End TStation::Run(int count) {
  int done = 0;
  End end = End::Stopped;
  while (!StopRequested()) {
    TReaderPacket ident;
    if (!WaitForReader(ident)) break;
    bool noAddress = false;
    const int before = FDone;
    // A log that cannot be written ends the run at once, before waiting for the reader to leave.
    if (!Unit(ident, noAddress)) {
      end = End::LogFailed;
      FView.ShowState(TStationState::Failed, "the log " + FLog.Path() + " cannot be written");
      break;
    }
    done += FDone - before;
    if (noAddress) {
      end = End::NoAddressLeft;
      break;
    }
    if (count > 0 && done >= count) {
      end = End::Count;
      break;
    }
    // The next reader is only looked for once this one is gone; with Stop asked this returns at
    // once and the loop ends with End::Stopped.
    WaitUntilGone();
  }
  // The interface is closed on every way out, including a count reached while the reader is still
  // plugged in.
  FLink.CloseInterface();
  FView.ShowState(TStationState::Stopped, {});
  return end;
}

}  // namespace zat
