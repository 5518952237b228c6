// SPDX-License-Identifier: Apache-2.0
// The window on real widgets offscreen, over the demo. Opening the demo interface through to a
// filled editor and changing the language measure the work itself; the other cases measure how
// long the window's event loop is held up (the longest gap between ticks of a 5 ms timer on the
// window's thread, counter max_gap_ms, goal at most 30 ms) while the reader is slow or silent:
// opening an interface with no reader, opening and reading, writing, a 256 KiB firmware upload
// at an emulated 115200 bit/s, and the card dialog polling the desktop reader.
#include "gui/Application.h"
#include "gui/Windows.h"
#include "gui/widgets/Dialogs.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"
#include "sim/SimDesktopReader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

struct SilentDialogs final : zat::TDialogs {
  void ShowMessage(QWidget*, const QString&) override {}
  int ShowModal(QDialog&) override { return QDialog::Rejected; }
};

// Starts start from the event loop, then runs the loop until done holds; returns the longest
// time between two ticks of a 5 ms timer meanwhile, in milliseconds.
double LongestGapMs(const std::function<void()>& start, const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer tick;
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  tick.setInterval(5);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
    if (done()) loop.quit();
  });
  clock.start();
  tick.start();
  QTimer::singleShot(0, start);
  loop.exec();
  return static_cast<double>(longest) / 1e6;
}

// The windows over the demo, shown.
struct Window {
  explicit Window(const char* languageFile = "")
      : context{rig.bus, serial, "/tmp/zatbench-gui.set", languageFile, &desk, nullptr} {
    zat::SetDialogs(&dialogs);
    main().show();
    QCoreApplication::processEvents();
  }
  ~Window() { zat::SetDialogs(nullptr); }
  zat::TfrmMain& main() { return *windows.frmMain; }
  bool idle() { return !main().Worker().Busy(); }
  // Runs the loop until the sequence has ended.
  void Wait() {
    while (!idle()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
  }
  void Open() {
    main().actOpenPortExecute();
    Wait();
  }

  SilentDialogs dialogs;
  zat::sim::DemoRig rig;
  zat::sim::NoSerialPorts serial;
  zat::sim::SimDesktopReader desk;
  zat::TAppContext context;
  zat::TWindows windows{context};
};

void Report(benchmark::State& state, double longest) {
  state.counters["max_gap_ms"] = benchmark::Counter(longest, benchmark::Counter::kAvgIterations);
  state.counters["goal_ms"] = 30;
}

void BM_OpenDemoInterface(benchmark::State& state) {
  Window w;
  w.main().Actions().Pause = [](int) {};
  for (auto _ : state) {
    w.Open();  // the editor's widgets repaint with the new values
    state.PauseTiming();
    if (!w.main().ComPortOpened()) state.SkipWithError("the demo reader was not found");
    w.main().actClosePortExecute();
    w.Wait();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDemoInterface)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The reader does not answer: the request times out after a second, with the 200 ms pause
// before it, and the window says so.
void BM_LoopWhileOpeningWithNoReader(benchmark::State& state) {
  Window w;
  w.rig.reader->DropReplies(1 << 30);
  double longest = 0;
  for (auto _ : state) {
    longest += LongestGapMs([&] { w.main().actOpenPortExecute(); }, [&] { return w.idle(); });
    if (w.main().ComPortOpened()) state.SkipWithError("a reader was found");
  }
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileOpeningWithNoReader)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoopWhileOpeningAndReading(benchmark::State& state) {
  Window w;
  double longest = 0;
  for (auto _ : state) {
    longest += LongestGapMs(
        [&] {
          w.main().actOpenPortExecute();
          w.main().Worker().WhenIdle(&w.main(), [&] { w.main().Action("actGetCommonConfig")->trigger(); });
        },
        [&] { return w.idle(); });
    state.PauseTiming();
    if (!w.main().ReadReaderResult()) state.SkipWithError("the demo reader was not read");
    w.main().actClosePortExecute();
    w.Wait();
    state.ResumeTiming();
  }
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileOpeningAndReading)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoopWhileWriting(benchmark::State& state) {
  Window w;
  w.rig.bus.SetWireEmulation(true);
  w.Open();
  double longest = 0;
  for (auto _ : state) {
    longest += LongestGapMs([&] { w.main().Action("actSetCommonConfig")->trigger(); }, [&] { return w.idle(); });
    if (w.main().ErrorCode != 0) state.SkipWithError("the write failed");
  }
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileWriting)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LoopWhileUploading256KiBAt115200(benchmark::State& state) {
  Window w;
  w.main().Actions().Pause = [](int) {};
  w.Open();
  w.rig.bus.SetWireEmulation(true);
  const auto path = std::filesystem::temp_directory_path() / ("zatbench-gui-" + std::to_string(::getpid()) + ".kfw");
  {
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < 256 * 1024; ++i) out.put(static_cast<char>(i * 13 + i / 512));
  }
  zat::TfrmBootLoader& dlg = *w.windows.frmBootLoader;
  dlg.show();
  if (!zat::actOpenFileExecute(dlg.File, dlg, std::optional<std::filesystem::path>(path)))
    state.SkipWithError("cannot open the image");
  double longest = 0;
  for (auto _ : state) {
    longest += LongestGapMs([&] { dlg.actStartLoaderExecute(); }, [&] { return w.idle(); });
    if (!dlg.LastOutcome.Succeeded()) state.SkipWithError("the upload failed");
  }
  Report(state, longest);
  dlg.hide();
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoopWhileUploading256KiBAt115200)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

// Three seconds of the card dialog: polling, and a blank card laid every half second (each one
// written, the message shown).
void BM_LoopWhileTheCardDialogPolls(benchmark::State& state) {
  Window w;
  zat::TfrmCreateCard& dlg = *w.windows.frmCreateCard;
  int cards = 0;
  double longest = 0;
  for (auto _ : state) {
    dlg.Logic.TakeConfig(w.main().Editor(), w.main().Actions().ReaderCfg);
    dlg.show();
    dlg.InstallIdleHandler();
    QTimer lay;
    QObject::connect(&lay, &QTimer::timeout, [&] {
      w.desk.Lift();
      w.desk.Lay(zat::sim::MakeDemoCard(zat::sim::DemoCardKind::Blank, static_cast<std::uint32_t>(++cards)));
    });
    lay.start(500);
    QElapsedTimer clock;
    clock.start();
    longest += LongestGapMs([] {}, [&] { return clock.elapsed() >= 3000; });
    lay.stop();
    dlg.RemoveIdleHandler();
    dlg.hide();
    if (dlg.LastStep.Outcome != zat::TCardOutcome::Created) state.SkipWithError("no card was written");
  }
  state.counters["cards"] = cards;
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileTheCardDialogPolls)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

// A change of language as the user makes it: load the file for the language, translate the main
// window (and fit it to the new texts).
void BM_ChangeLanguage(benchmark::State& state) {
  Window w(ZAT_LANGUAGE_FILE);
  auto& main = w.main();
  if (main.cbxSelectLanguage->count() < 2) state.SkipWithError("the language file offers fewer than two languages");
  int next = 0;
  for (auto _ : state) {
    main.cbxSelectLanguage->setCurrentIndex(next);
    main.cbxSelectLanguageChange();
    next = (next + 1) % main.cbxSelectLanguage->count();
  }
}
BENCHMARK(BM_ChangeLanguage)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  zat::TApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
