// SPDX-License-Identifier: Apache-2.0
// Technological cards on the virtual PC/SC reader (pcscd + vpcd + our virtual card): the time
// from a card lying on the reader to "created", the APDUs it took, and how much of that time the
// writer spends outside the service's calls. Needs root (it starts its own pcscd).
#include "../tests/support/PcscdFixture.h"
#include "card/CreateCard.h"
#include "platform/PcscReaders.h"
#include "sim/VpcdCard.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace zat;

namespace {

struct QuietView final : TCreateCardView {
  void ShowControls(const TCreateCardControls&) override {}
  void StartTimer(int) override {}
  void StopTimer() override {}
  void ProcessMessages() override {}
  void TranslateForm() override {}
};

// kind: 0 a blank card, 1 a card written before (rewritten through key B).
void BM_TechnoCardOnPcscReader(benchmark::State& state) {
  test::Pcscd pcscd;
  if (const std::string why = pcscd.Start(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  platform::PcscReaders family;
  TDesktopActions desk(nullptr, &family);
  desk.Pause = [](int) {};
  desk.ChosenReader = test::Reader0;
  desk.actOpenDesktopExecute();
  QuietView view;
  TCreateCard dialog(desk.Reader(), view);
  dialog.FormShow();
  sim::VpcdCard card(test::VpcdPort);
  const auto kind = state.range(0) == 0 ? sim::DemoCardKind::Blank : sim::DemoCardKind::Technological;

  std::uint64_t apdus = 0, received = 0, transmitNs = 0, serviceNs = 0, cards = 0, failed = 0;
  double seconds = 0;
  std::uint32_t number = 1;
  for (auto _ : state) {
    state.PauseTiming();
    card.Insert(sim::MakeDemoCard(kind, number++));
    test::Pcscd::WaitForCard(test::Reader0, true);
    card.Slot().ClearReceived();
    const auto& stats = family.Stats();
    const std::uint64_t apdus0 = stats.apdus, transmit0 = stats.transmitNs, service0 = stats.serviceNs;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    TCardStep step;
    for (int i = 0; i < 100 && step.Outcome == TCardOutcome::None; ++i) {
      bool done = true;
      step = dialog.IdleHandler(done);
    }
    const auto end = std::chrono::steady_clock::now();
    state.PauseTiming();
    if (step.Outcome != TCardOutcome::Created) ++failed;
    seconds += std::chrono::duration<double>(end - start).count();
    apdus += stats.apdus - apdus0;
    received += card.Slot().Received().size();
    transmitNs += stats.transmitNs - transmit0;
    serviceNs += stats.serviceNs - service0;
    ++cards;
    card.Remove();
    test::Pcscd::WaitForCard(test::Reader0, false);
    bool done = true;
    dialog.IdleHandler(done);  // the writer sees the reader empty
    state.ResumeTiming();
  }
  const double n = static_cast<double>(cards);
  state.counters["ms_per_card"] = seconds * 1000 / n;
  state.counters["apdus_per_card"] = static_cast<double>(apdus) / n;
  state.counters["apdus_at_card"] = static_cast<double>(received) / n;
  state.counters["apdu_ms_per_card"] = static_cast<double>(transmitNs) / 1e6 / n;
  state.counters["service_ms_per_card"] = static_cast<double>(serviceNs) / 1e6 / n;
  // The writer's own time (everything outside pcsc-lite's calls) over the APDU round trips.
  state.counters["writer_over_apdus_pct"] =
      (seconds * 1e9 - static_cast<double>(serviceNs)) / static_cast<double>(transmitNs) * 100;
  state.counters["not_created"] = static_cast<double>(failed);
}
BENCHMARK(BM_TechnoCardOnPcscReader)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
