// SPDX-License-Identifier: Apache-2.0
// The station's time per reader over the simulated adapter with wire emulation at 115200 bit/s:
// from the moment a reader is connected (and could answer) to its log line, against the wire time
// of the frames exchanged in between; and readers per hour with a 256 KiB firmware upload first.
// The station runs on a thread of its own with its real pauses; this thread plays the operator.
#include "link/PortInterface.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"
#include "station/Station.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

using namespace zat;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double Baud = 115200.0;

struct Recorder final : TStationView {
  std::mutex m;
  std::condition_variable changed;
  TStationState state = TStationState::Waiting;
  int units = 0;
  TUnitResult last = TUnitResult::Failed;
  Clock::time_point loggedAt{};
  void ShowState(TStationState s, const std::string&) override {
    std::lock_guard lk(m);
    state = s;
    changed.notify_all();
  }
  void ShowUnit(const TStationUnit& u) override {
    const auto now = Clock::now();
    std::lock_guard lk(m);
    loggedAt = now;
    last = u.result;
    ++units;
    changed.notify_all();
  }
  template <class P>
  void WaitFor(P p) {
    std::unique_lock lk(m);
    changed.wait(lk, p);
  }
};

struct Rig {
  explicit Rig(std::size_t firmwareSize) : link(demo.bus, serial), station(link, view) {
    const auto dir = std::filesystem::temp_directory_path();
    log = (dir / ("zat-bench-station-" + std::to_string(::getpid()) + ".csv")).string();
    std::filesystem::remove(log);
    TStationTemplate tpl;
    TReaderConfig record;
    record.StoreConfig(demo.reader->Config());
    TConfigEditor editor;
    editor.ShowConfig(record);
    tpl.config.record = record;
    for (const auto& f : ConfigFields()) tpl.config.values.push_back(editor.Value(f));
    if (firmwareSize > 0) {
      firmware = (dir / ("zat-bench-station-" + std::to_string(::getpid()) + ".kfw")).string();
      std::string bytes(firmwareSize, '\0');
      std::mt19937 rng(3);
      for (auto& b : bytes) b = static_cast<char>(rng());
      std::ofstream(firmware, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      tpl.firmware = firmware;
    }
    demo.bus.SetWireEmulation(true);
    demo.bus.Unplug(0);
    demo.bus.SetReader(0, nullptr);
    link.SetTrace([this](TraceKind, std::span<const std::uint8_t> frame) { wireBytes += frame.size(); });
    if (!station.Prepare(tpl, log).empty()) throw std::runtime_error("the station cannot start");
    thread = std::thread([this] { station.Run(); });
  }
  ~Rig() {
    station.Stop();
    thread.join();
    std::filesystem::remove(log);
    if (!firmware.empty()) std::filesystem::remove(firmware);
  }

  // Connects a new reader, waits for its log line; returns the seconds from connecting to the
  // line and (in wire) the wire time of the frames in between. Then takes the reader away and
  // waits until the station waits again.
  double Unit(double& wire, bool& ok) {
    auto reader = std::make_shared<sim::VirtualReader>();
    reader->SetSerialNumber(next++);
    const int before = view.units;
    wireBytes = 0;
    const auto t0 = Clock::now();
    demo.bus.SetReader(0, reader);
    demo.bus.Replug(0);
    view.WaitFor([&] { return view.units > before; });
    const double s = std::chrono::duration<double>(view.loggedAt - t0).count();
    wire = static_cast<double>(wireBytes.load()) * 10.0 / Baud;
    ok = view.last == TUnitResult::Done;
    demo.bus.Unplug(0);
    demo.bus.SetReader(0, nullptr);
    view.WaitFor([&] { return view.state == TStationState::Waiting; });
    return s;
  }

  sim::DemoRig demo;
  sim::NoSerialPorts serial;
  TInterfList link;
  Recorder view;
  TStation station;
  std::string log, firmware;
  std::atomic<std::size_t> wireBytes{0};
  std::int32_t next = 50000;
  std::thread thread;
};

// Without firmware: the limit is the wire time of the unit's frames + 250 ms.
void BM_StationUnitAt115200(benchmark::State& state) {
  Rig rig(0);
  double total = 0, worst = 0, wireTotal = 0, worstOver = -1;
  for (auto _ : state) {
    double wire = 0;
    bool ok = false;
    const double s = rig.Unit(wire, ok);
    if (!ok) state.SkipWithError("a unit failed");
    total += s;
    wireTotal += wire;
    worst = std::max(worst, s);
    worstOver = std::max(worstOver, s - wire);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["unit_ms"] = total / n * 1000;
  state.counters["worst_ms"] = worst * 1000;
  state.counters["wire_ms"] = wireTotal / n * 1000;
  state.counters["worst_over_wire_ms"] = worstOver * 1000;
  state.counters["limit_over_wire_ms"] = 250;
}
BENCHMARK(BM_StationUnitAt115200)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// With a 256 KiB firmware first: readers per hour, the operator's hands not counted.
void BM_StationUnitWith256KiBFirmware(benchmark::State& state) {
  Rig rig(256 * 1024);
  double total = 0, wireTotal = 0;
  for (auto _ : state) {
    double wire = 0;
    bool ok = false;
    total += rig.Unit(wire, ok);
    wireTotal += wire;
    if (!ok) state.SkipWithError("a unit failed");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["unit_s"] = total / n;
  state.counters["wire_s"] = wireTotal / n;
  state.counters["units_per_hour"] = 3600.0 / (total / n);
}
BENCHMARK(BM_StationUnitWith256KiBFirmware)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
