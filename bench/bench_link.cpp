// SPDX-License-Identifier: Apache-2.0
// The link's speed: framing and collection throughput, and request round trips over the
// simulated bus with and without emulated wire time.
#include "link/FrameCodec.h"
#include "link/PortInterface.h"
#include "reader/ConfigActions.h"
#include "reader/ReaderCommands.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

using namespace zat;

namespace {

// The fixed seed 42 makes every run frame and collect the same bytes.
std::vector<std::uint8_t> randomBytes(std::size_t n) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

void BM_FrameRequest(benchmark::State& state) {
  auto packet = randomBytes(516);  // a firmware block request
  std::array<std::uint8_t, TxBufferSize> frame{};
  std::uint8_t crc = 0;
  for (auto _ : state) {
    // DoNotOptimize and ClobberMemory keep the compiler from dropping a framing whose result is
    // otherwise unused.
    benchmark::DoNotOptimize(FrameRequest(packet, frame, crc));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * packet.size()));
}
BENCHMARK(BM_FrameRequest);

void BM_ReplyCollector(benchmark::State& state) {
  // Reply frames of 516-byte packets, back to back.
  std::vector<std::uint8_t> stream;
  // Sixty-four frames, each packet's first byte set to its index so that no two frames are
  // identical.
  for (int i = 0; i < 64; ++i) {
    auto packet = randomBytes(516);
    packet[0] = static_cast<std::uint8_t>(i);
    auto f = sim::FrameReply(packet);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  ReplyCollector c;
  std::size_t good = 0;
  for (auto _ : state) {
    // The collector keeps its state across passes, so the stream must end on a frame boundary for
    // the next pass to start cleanly; good adds one per GoodFrame event.
    for (auto b : stream) good += c.Feed(b) == ReplyCollector::Event::GoodFrame;
    benchmark::DoNotOptimize(good);
  }
  // Each pass must yield exactly 64 good frames; e.g. 1000 iterations must give 64000, or some
  // frame was misread.
  if (good != static_cast<std::size_t>(state.iterations()) * 64) state.SkipWithError("a frame failed its check");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ReplyCollector);

struct Rig {
  // Declaration order builds demo and serial before link, which is handed both.
  explicit Rig(bool wire) : link(demo.bus, serial) {
    demo.bus.SetWireEmulation(wire);
    link.Enumerate();
    if (link.OpenInterface(0, 115200) != OpenOk) throw std::runtime_error("cannot open the demo adapter");
  }
  sim::DemoRig demo;
  sim::NoSerialPorts serial;
  TInterfList link;
};

// Without wire emulation this measures only the software round trip of one request and its reply.
void BM_GetIdentRoundTrip(benchmark::State& state) {
  Rig rig(false);
  TReaderCommands c(rig.link);
  TReaderPacket p;
  for (auto _ : state)
    if (c.CmdGetIdent(p) != ResultOk) state.SkipWithError("no reply");
}
BENCHMARK(BM_GetIdentRoundTrip)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GetConfigAt115200(benchmark::State& state) {
  Rig rig(true);
  TReaderCommands c(rig.link);
  TReaderPacket p;
  // Wire time: request and reply frames at 10 bits per byte.
  const auto cfg = rig.demo.reader->Config();
  // The reply is rebuilt from the simulated reader's configuration, so its framed size matches
  // what the simulator sends back.
  std::vector<std::uint8_t> reply = {62, 0, cmd::GetConfig, 0};
  reply.insert(reply.end(), cfg.begin(), cfg.end());
  // The GetConfig request counts as a fixed 7 bytes on the wire.
  const double frameBytes = 7.0 + static_cast<double>(sim::FrameReply(reply).size());
  // Example: 80 frame bytes give 80 × 10 / 115200 × 1000 ≈ 6.94 ms.
  const double wireMs = frameBytes * 10.0 / 115200.0 * 1000.0;
  for (auto _ : state)
    if (c.CmdGetConfig(p) != ResultOk) state.SkipWithError("no reply");
  state.counters["wire_ms"] = wireMs;
  // Reported, not enforced: 5% over wire time plus 1 ms, e.g. 6.94 ms gives about 8.29 ms.
  state.counters["limit_ms"] = 1.05 * wireMs + 1.0;
}
BENCHMARK(BM_GetConfigAt115200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A write as the window and zatctl make it: the configuration sent, then read back and compared.
void BM_WriteVerifiedAt115200(benchmark::State& state) {
  Rig rig(true);
  // One object serves as both view and message sink; ShowResult returns the code unchanged and the
  // other calls do nothing.
  struct : TReaderView, TMessages {
    int ShowResult(int code) override { return code; }
    void ShowIdent(const std::string&) override {}
    void ShowPortState(bool) override {}
    void ShowMessage(const std::string&) override {}
  } view;
  TConfigEditor editor;
  TConfigActions actions(rig.link, editor, view, view);
  actions.ReadReaderResult = true;
  // The editor shows the reader's own configuration, so each write sends back an image the reader
  // already holds and the read-back can match it.
  actions.ReaderCfg.StoreConfig(rig.demo.reader->Config());
  editor.ShowConfig(actions.ReaderCfg);
  // Wire time: both requests and both replies, at 10 bits per byte.
  std::vector<std::uint8_t> set = {62, 0, cmd::SetConfig, 0};
  const auto image = actions.ReaderCfg.ConfigImage();
  set.insert(set.end(), image.begin(), image.end());
  std::array<std::uint8_t, TxBufferSize> frame{};
  std::uint8_t crc = 0;
  const std::size_t setFrame = FrameRequest(set, frame, crc);
  std::vector<std::uint8_t> readReply = {62, 0, cmd::GetConfig, 0};
  readReply.insert(readReply.end(), image.begin(), image.end());
  const std::vector<std::uint8_t> ack = {0, 0, cmd::SetConfig, 0};
  // Four frames: the SetConfig request, its acknowledgement, a 7-byte read request and the reply
  // carrying the image.
  const double frameBytes =
      static_cast<double>(setFrame + sim::FrameReply(ack).size() + 7 + sim::FrameReply(readReply).size());
  const double wireMs = frameBytes * 10.0 / 115200.0 * 1000.0;
  for (auto _ : state) {
    actions.actSetCommonConfigExecute();
    // Each iteration must end in a verified write, or the run is marked as failed.
    if (!actions.LastReport.verified) state.SkipWithError("the write was not verified");
  }
  state.counters["wire_ms"] = wireMs;
  // Reported limit: 10% over wire time plus 2 ms for the two round trips.
  state.counters["limit_ms"] = 1.1 * wireMs + 2.0;
}
BENCHMARK(BM_WriteVerifiedAt115200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// BENCHMARK_MAIN supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
