// SPDX-License-Identifier: Apache-2.0
// The window on real widgets offscreen, over the demo. Opening the demo interface through to a
// filled editor and changing the language measure the work itself; the other cases measure how
// long the window's event loop is held up (the longest gap between ticks of a 5 ms timer on the
// window's thread, counter max_gap_ms, goal at most 30 ms; max_busy_ms the longest stretch of
// event handling in it) while the devices are slow or silent: opening an interface with no
// reader, opening and reading, writing, a 256 KiB firmware upload at an emulated 115200 bit/s,
// and the card dialog polling the desktop reader. BM_LoopIdle is the machine's own figure.
#include "gui/Application.h"
#include "gui/Windows.h"
#include "gui/widgets/Dialogs.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"
#include "sim/SimDesktopReader.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QAbstractEventDispatcher>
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

// What one measured run saw on the window's thread: the longest gap between two ticks of a 5 ms
// timer (the machine's own delays included, see BM_LoopIdle), and the longest stretch the loop
// spent handling events between two waits (what the program itself holds it up by).
struct Gaps {
  double tickMs = 0;
  double busyMs = 0;
  Gaps& Max(const Gaps& o) {
    tickMs = std::max(tickMs, o.tickMs);
    busyMs = std::max(busyMs, o.busyMs);
    return *this;
  }
};

// Starts start from the event loop, then runs the loop until done holds.
Gaps Measure(const std::function<void()>& start, const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  qint64 awake = -1;
  qint64 busiest = 0;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  auto a = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { awake = clock.nsecsElapsed(); });
  auto b = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
    if (awake >= 0) busiest = std::max(busiest, clock.nsecsElapsed() - awake);
    awake = -1;
  });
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
  QObject::disconnect(a);
  QObject::disconnect(b);
  return {static_cast<double>(longest) / 1e6, static_cast<double>(busiest) / 1e6};
}

// Runs the event loop for ms: the first paint of a window (fonts, icons and their disabled
// looks made once) is over before anything is measured.
void Settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The windows over the demo, shown.
struct Window {
  explicit Window(const char* languageFile = "")
      : context{rig.bus, serial, "/tmp/zatbench-gui.set", languageFile, &desk, nullptr, {}} {
    zat::SetDialogs(&dialogs);
    main().show();
    Settle(300);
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

// The longest of all iterations; each case runs once untimed before, so that what the
// toolkit does only the first time (a disabled icon's look, for one) is not in the figure.
void Report(benchmark::State& state, const Gaps& g) {
  state.counters["max_gap_ms"] = g.tickMs;
  state.counters["max_busy_ms"] = g.busyMs;
  state.counters["goal_ms"] = 30;
}

// The reference: the same timer for three seconds with the window shown and nothing going on.
// What the machine adds (other processes, the scheduler) shows here.
void BM_LoopIdle(benchmark::State& state) {
  Window w;
  Gaps longest;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    longest.Max(Measure([] {}, [&] { return clock.elapsed() >= 3000; }));
  }
  Report(state, longest);
}
BENCHMARK(BM_LoopIdle)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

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
  auto open = [&] { return Measure([&] { w.main().actOpenPortExecute(); }, [&] { return w.idle(); }); };
  open();
  Gaps longest;
  for (auto _ : state) {
    longest.Max(open());
    if (w.main().ComPortOpened()) state.SkipWithError("a reader was found");
  }
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileOpeningWithNoReader)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoopWhileOpeningAndReading(benchmark::State& state) {
  Window w;
  auto openAndRead = [&] {
    const Gaps gap = Measure(
        [&] {
          w.main().actOpenPortExecute();
          w.main().Worker().WhenIdle(&w.main(), [&] { w.main().Action("actGetCommonConfig")->trigger(); });
        },
        [&] { return w.idle(); });
    if (!w.main().ReadReaderResult()) state.SkipWithError("the demo reader was not read");
    w.main().actClosePortExecute();
    w.Wait();
    return gap;
  };
  openAndRead();
  Gaps longest;
  for (auto _ : state) longest.Max(openAndRead());
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileOpeningAndReading)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoopWhileWriting(benchmark::State& state) {
  Window w;
  w.rig.bus.SetWireEmulation(true);
  w.Open();
  auto write = [&] {
    return Measure([&] { w.main().Action("actSetCommonConfig")->trigger(); }, [&] { return w.idle(); });
  };
  write();
  Gaps longest;
  for (auto _ : state) {
    longest.Max(write());
    if (w.main().ErrorCode != 0) state.SkipWithError("the write failed");
  }
  Report(state, longest);
}
BENCHMARK(BM_LoopWhileWriting)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A verified write at an emulated 115200 bit/s, from the click to the message line saying it
// was verified: the time beyond the frames' wire time (13.2 ms, see zatbench) is what the window adds.
void BM_WriteVerifiedUntilShown(benchmark::State& state) {
  Window w;
  w.rig.bus.SetWireEmulation(true);
  w.Open();
  for (auto _ : state) {
    const QString before = w.main().MessageLine();
    QElapsedTimer t;
    t.start();
    w.main().Action("actSetCommonConfig")->trigger();
    // Spin the loop until the line changes: a new time stamp, or the same second's text again
    // once the worker is done.
    while (w.main().MessageLine() == before && !(w.idle() && t.elapsed() > 1000))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    if (!w.main().MessageLine().contains("verified")) state.SkipWithError("no verified write shown");
    w.Wait();
    Settle(1100);  // the next line differs from this one in its time stamp
  }
}
BENCHMARK(BM_WriteVerifiedUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
  Settle(300);
  Gaps longest;
  for (auto _ : state) {
    longest.Max(Measure([&] { dlg.actStartLoaderExecute(); }, [&] { return w.idle(); }));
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
  Gaps longest;
  for (auto _ : state) {
    dlg.SetReader(w.main().Desktop().Reader());
    dlg.Logic.TakeConfig(w.main().Editor(), w.main().Actions().ReaderCfg);
    dlg.show();
    dlg.InstallIdleHandler();
    QTimer lay;
    QObject::connect(&lay, &QTimer::timeout, [&] {
      w.desk.Lift();
      w.desk.Lay(zat::sim::MakeDemoCard(zat::sim::DemoCardKind::Blank, static_cast<std::uint32_t>(++cards)));
    });
    lay.start(500);
    Settle(300);
    QElapsedTimer clock;
    clock.start();
    longest.Max(Measure([] {}, [&] { return clock.elapsed() >= 3000; }));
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
