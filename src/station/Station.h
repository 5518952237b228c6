// SPDX-License-Identifier: Apache-2.0
#pragma once
// The configuration station: one template for many readers. It waits for a reader to answer on
// one interface, identifies it, optionally uploads a firmware file and starts the application,
// reads its configuration, puts the template's fields and the next RS-485 address into it (the
// reader keeps its name and every byte the template does not set), writes it, reads it back and
// compares, logs the unit, and waits until the reader is gone before it takes the next one.
// A failure ends that unit with its reason in the log; the station goes on with the next.
// It runs on the caller's thread; waiting goes through Pause, so that tests need not sleep.
#include "firmware/LoadUtils.h"
#include "link/PortInterface.h"
#include "reader/ConfigFile.h"
#include "reader/ReaderCommands.h"
#include "station/StationLog.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zat {

struct TStationTemplate {
  ConfigFileData config;            // the configuration file
  std::vector<std::string> fields;  // field keys the station may change; empty: every field of the file
  int addressStart = 1;             // the first RS-485 address given
  std::string firmware;             // a firmware file uploaded first; empty: none
  bool again = false;               // configure a reader that was done before in this run once more
};

enum class TStationState {
  Waiting,  // for a reader to answer
  Working,  // on a unit
  Done,     // the unit was configured and verified; the reader may be taken away
  Failed,   // the unit failed; the reason is shown
  Skipped,  // the reader was done before in this run
  Stopped,  // the run has ended
};

// What the station shows; called on the station's thread.
class TStationView {
 public:
  virtual ~TStationView() = default;
  // The state and a line saying what it is about (the step, the reader, the reason).
  virtual void ShowState(TStationState state, const std::string& text) = 0;
  // A unit was logged.
  virtual void ShowUnit(const TStationUnit& unit) = 0;
  // Firmware blocks accepted so far, of blocks.
  virtual void ShowFirmwareProgress(int sent, int blocks) {
    (void)sent;
    (void)blocks;
  }
};

class TStation {
 public:
  enum class End { Count, Stopped, LogFailed, NoAddressLeft };

  TStation(TInterfList& link, TStationView& view);
  TStation(const TStation&) = delete;
  TStation& operator=(const TStation&) = delete;

  // Checks the template and opens the firmware file and the log (reading what an earlier run
  // left there). Every reason it cannot run; empty when it can.
  std::vector<std::string> Prepare(const TStationTemplate& tpl, const std::string& logPath);
  // Takes readers until count units are done (0: no limit), Stop, or a log line cannot be
  // written or no address is left.
  End Run(int count = 0);
  // Any thread: ends the run; a unit in progress is ended at its next step and logged as stopped.
  void Stop();
  bool StopRequested() const { return FStop.load(std::memory_order_acquire); }

  // The interface to use, by its name in the list; empty: the first USB adapter listed. A device
  // path that the list does not hold (a pseudo-terminal) is tried as a serial port.
  std::string InterfaceName;
  // How often the interface list is looked at while no interface is there, and how often a
  // reader is asked for its identification while one is open.
  int ListPollMs = 20;
  int ProbeMs = 200;
  // Listing opens every USB adapter to read its descriptors, which takes an adapter of another
  // kind from its kernel driver for that moment: while no interface is there, the list is rebuilt
  // when the number of USB devices changes, and otherwise only every this many looks.
  int RelistLooks = 25;
  // Waits ms, ending early on Stop; tests make it a step of their script.
  std::function<void(int ms)> Pause;
  // The time for the log.
  std::function<std::string()> Timestamp;

  int DoneCount() const { return FDone; }
  int FailedCount() const { return FFailed; }
  int SkippedCount() const { return FSkipped; }
  const TStationLog& Log() const { return FLog; }
  // The address the next reader would get.
  int NextAddress() const;

 private:
  struct TStopped {
    std::string step;
  };
  class TUploadView;

  bool WaitForReader(TReaderPacket& ident);
  void WaitUntilGone();
  // One reader, from its identification reply to its log line; false when the log failed.
  bool Unit(const TReaderPacket& ident, bool& noAddress);
  void CheckStop(const char* step) const;
  std::string CodeText(int code) const;
  std::string Upload(TStationUnit& unit);
  bool Finish(TStationUnit& unit);

  TInterfList& FLink;
  TStationView& FView;
  TReaderCommands FCommands;
  TStationTemplate FTemplate;
  std::vector<const FieldDef*> FFields;
  TFirmwareFile FFirmware;
  TStationLog FLog;
  std::string FInterfaceText;
  std::uint32_t FUsbCount = 0;
  int FLooksSinceListing = -1;  // -1: not listed yet
  int FDone = 0;
  int FFailed = 0;
  int FSkipped = 0;

  std::atomic<bool> FStop{false};
  std::mutex FStopMutex;
  std::condition_variable FStopAsked;
};

// The current time as the log writes it: UTC, 2026-12-13T06:01:02Z.
std::string StationTimestamp();

}  // namespace zat
