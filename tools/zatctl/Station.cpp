// SPDX-License-Identifier: Apache-2.0
// zatctl station: one template for reader after reader, each one verified and logged, until the
// count is reached or the operator presses Ctrl-C.
#include "station/Station.h"
#include "Session.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <thread>

namespace zatctl {

namespace {

// Runs the station subcommand: AddStationCommand fills a shared StationArgs and, once parsed,
// stores a runner that calls runStation. runStation loads the template file, turns the port option
// into an interface name, lets TStation check the template and log, then runs it under
// StopOnSignal, which routes SIGINT and SIGTERM through a pipe to a thread that calls Stop.
// StationConsole prints the states and units the station reports. Under --demo, the station's
// Pause is wrapped to plug and pull virtual readers. The way the run ended becomes the exit code.
struct StationArgs {
  std::string file;
  std::string firmware;
  int addressStart = 0;  // 0: the template's own address
  std::string log = "station-log.csv";
  int count = 0;
  std::vector<std::string> fields;
  bool again = false;
  int demoUnits = 0;
};

// Ctrl-C and SIGTERM end the run cleanly: the handler only writes a byte to a pipe, a thread
// that waits on it asks the station to stop. A second signal ends the program at once.
int SignalPipe[2] = {-1, -1};

// Writes the signal number, which is never zero, so the waiting thread can tell a signal from the
// destructor's zero byte.
extern "C" void onStopSignal(int sig) {
  const char c = static_cast<char>(sig);
  [[maybe_unused]] const auto n = ::write(SignalPipe[1], &c, 1);
  ::signal(sig, SIG_DFL);
}

class StopOnSignal {
 public:
  explicit StopOnSignal(TStation& station) {
    // If the pipe cannot be made, no thread starts and no handler is installed, so the destructor
    // does nothing and signals keep their default action.
    if (::pipe2(SignalPipe, O_CLOEXEC) != 0) return;
    FThread = std::thread([&station] {
      char c = 0;
      ssize_t n;
      // Retries reads cut short by a signal; a single byte ends the thread either way.
      while ((n = ::read(SignalPipe[0], &c, 1)) < 0 && errno == EINTR) {}
      if (n == 1 && c != 0) station.Stop();
    });
    ::signal(SIGINT, onStopSignal);
    ::signal(SIGTERM, onStopSignal);
  }
  ~StopOnSignal() {
    // Handlers go back to default before the zero byte and the join, so no handler writes to the
    // pipe once it is closed; if a signal already ended the thread, the zero byte stays unread and
    // join returns at once.
    if (!FThread.joinable()) return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    const char end = 0;
    [[maybe_unused]] const auto n = ::write(SignalPipe[1], &end, 1);
    FThread.join();
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

 private:
  std::thread FThread;
};

class StationConsole final : public TStationView {
 public:
  void ShowState(TStationState state, const std::string&) override {
    // The waiting line is printed once per console, not on every return to Waiting; Last keeps
    // each state for the demo's Pause wrapper.
    if (state == TStationState::Waiting && !FWaitingShown) {
      std::cout << "waiting for a reader (Ctrl-C ends the run)" << std::endl;
      FWaitingShown = true;
    }
    Last = state;
  }
  void ShowUnit(const TStationUnit& u) override {
    std::cout << u.time << "  " << (u.serial.empty() ? "?" : u.serial) << "  \"" << u.name << "\"  ";
    if (u.address > 0) std::cout << "address " << u.address << "  ";
    std::cout << UnitResultText(u.result);
    if (!u.reason.empty()) std::cout << ": " << u.reason;
    std::cout << std::endl;
  }
  std::atomic<TStationState> Last{TStationState::Waiting};

 private:
  bool FWaitingShown = false;
};

int runStation(Session& s, const StationArgs& a) {
  ConfigFileData data;
  if (auto code = ReadConfigFile(a.file, data)) return *code;
  TStationTemplate tpl;
  tpl.config = data;
  tpl.fields = a.fields;
  tpl.firmware = a.firmware;
  tpl.again = a.again;
  const FieldDef& address = *FindField("ReaderAddress");
  // A positive --address-start wins; otherwise the template's ReaderAddress value is used, e.g. no
  // option and a template address of 7 gives 7.
  tpl.addressStart = a.addressStart > 0 ? a.addressStart : data.values[static_cast<std::size_t>(FieldIndex(address))];

  StationConsole console;
  TStation station(s.Link(), console);
  const std::string& port = s.Opt().port;
  // A port of digits only is an index into the freshly listed interfaces: "2" lists them and takes
  // the text of entry 2; any other port, empty included, is used as the name itself.
  if (!port.empty() && std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    // An index names what the list holds now; the station looks for that name.
    if (!s.List()) return ExitCannotOpen;
    const int i = std::stoi(port);
    if (i >= s.Link().Count()) {
      fail("no interface with index " + port + " (see 'zatctl ports')");
      return ExitNoSuchPort;
    }
    station.InterfaceName = s.Link()[i].Text;
  } else {
    station.InterfaceName = port;
  }
  // A name starting with '/' is refused only in demo mode; other names go to the station as they
  // are.
  if (s.Opt().demo && !port.empty() && port.front() == '/') {
    fail("the demo opens nothing of the machine's: no device path with --demo");
    return ExitNoSuchPort;
  }
  // Every error Prepare returns is printed before the run is refused.
  const auto errors = station.Prepare(tpl, a.log);
  if (!errors.empty()) {
    for (const auto& e : errors) fail(e);
    return ExitBadFile;
  }

  // The demo's script: a new reader is connected while the station waits, and taken away once it
  // is finished with, a.demoUnits times; then the run ends.
  TDemoReaders* hand = s.Backends().DemoReaders();
  if (hand && a.demoUnits > 0) {
    // Pulls first so the station starts with no reader plugged.
    hand->Pull();
    auto pause = station.Pause;
    // After each pause, a reader still plugged once the console last showed Done, Failed or
    // Skipped is pulled; with none plugged while Waiting, the next is plugged, and after
    // a.demoUnits plugs the station is stopped. With 2 units: plug, pull, plug, pull, stop.
    station.Pause = [&, pause, plugged = 0](int ms) mutable {
      pause(ms);
      const TStationState st = console.Last;
      if (hand->Plugged() &&
          (st == TStationState::Done || st == TStationState::Failed || st == TStationState::Skipped)) {
        hand->Pull();
      } else if (!hand->Plugged() && st == TStationState::Waiting) {
        if (plugged == a.demoUnits) station.Stop();
        else ++plugged, hand->Plug();
      }
    };
  }

  TStation::End end;
  {
    // Signals reach Stop only while Run is going; leaving the block restores default handlers
    // before the summary.
    StopOnSignal signals(station);
    end = station.Run(a.count);
  }
  std::cout << "station: " << station.DoneCount() << " done, " << station.FailedCount() << " failed, "
            << station.SkippedCount() << " skipped; log " << a.log << std::endl;
  switch (end) {
    case TStation::End::LogFailed:
      fail("the log " + a.log + " cannot be written: the run was ended");
      return ExitCannotWrite;
    case TStation::End::NoAddressLeft: fail("no RS-485 address is left: the run was ended"); return ExitNoAddressLeft;
    // Reaching the count and being stopped both exit with 0.
    case TStation::End::Count:
    case TStation::End::Stopped: break;
  }
  return 0;
}

}  // namespace

void AddStationCommand(CLI::App& app, Runner& runner) {
  // The shared StationArgs outlives this function through the callback, which only stores the
  // runner when the subcommand is parsed; runStation runs later with the parsed values.
  auto a = std::make_shared<StationArgs>();
  auto* st = app.add_subcommand(
      "station",
      "configure reader after reader from one template: each gets the next RS-485 address (and the firmware "
      "first, if given), is verified and logged; then the next one is awaited");
  st->add_option("TEMPLATE", a->file, "configuration file (from 'zatctl read --json')")->required();
  st->add_option("--firmware", a->firmware, "firmware file (.kfw) uploaded to every reader first");
  st->add_option("--address-start", a->addressStart, "the first RS-485 address (default: the template's)")
      ->check(CLI::Range(1, 120));
  st->add_option("--log", a->log, "CSV log, appended one line per reader (default: station-log.csv)");
  st->add_option("--count", a->count, "end after this many readers are done (default: until Ctrl-C)")
      ->check(CLI::Range(1, 100000));
  st->add_option("--fields", a->fields, "the only fields the station may change, by key (comma-separated)")
      ->delimiter(',');
  st->add_flag("--again", a->again, "configure a reader again that was done before in this run");
  st->add_option("--demo-units", a->demoUnits, "with --demo: connect this many virtual readers in turn, then end")
      ->check(CLI::Range(1, 1000));
  st->callback([&runner, a] { runner = [a](Session& s) { return runStation(s, *a); }; });
}

}  // namespace zatctl
