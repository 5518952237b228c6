// SPDX-License-Identifier: Apache-2.0
// Opening the demo interface from the main window through to a filled editor, on real widgets
// offscreen. The fixed 200 ms pause before the first request is left out of the figure: the
// target is what the program adds on top of it.
#include "gui/Application.h"
#include "gui/Windows.h"
#include "gui/widgets/Dialogs.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

namespace {

struct SilentDialogs final : zat::TDialogs {
  void ShowMessage(QWidget*, const QString&) override {}
  int ShowModal(QDialog&) override { return QDialog::Rejected; }
};

void BM_OpenDemoInterface(benchmark::State& state) {
  SilentDialogs dialogs;
  zat::SetDialogs(&dialogs);
  zat::sim::DemoRig rig;
  zat::sim::NoSerialPorts serial;
  zat::TAppContext context{rig.bus, serial, "/tmp/zatbench-gui.set", {}};
  zat::TWindows windows(context);
  auto& main = *windows.frmMain;
  main.Actions().Pause = [](int) {};
  main.show();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    main.actOpenPortExecute();
    QCoreApplication::processEvents();  // the editor's widgets repaint with the new values
    state.PauseTiming();
    if (!main.ComPortOpened()) state.SkipWithError("the demo reader was not found");
    main.actClosePortExecute();
    state.ResumeTiming();
  }
  zat::SetDialogs(nullptr);
}
BENCHMARK(BM_OpenDemoInterface)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A change of language as the user makes it: load the file for the language, translate the main
// window (and fit it to the new texts).
void BM_ChangeLanguage(benchmark::State& state) {
  SilentDialogs dialogs;
  zat::SetDialogs(&dialogs);
  zat::sim::DemoRig rig;
  zat::sim::NoSerialPorts serial;
  zat::TAppContext context{rig.bus, serial, "/tmp/zatbench-gui.set", ZAT_LANGUAGE_FILE};
  zat::TWindows windows(context);
  auto& main = *windows.frmMain;
  main.show();
  QCoreApplication::processEvents();
  if (main.cbxSelectLanguage->count() < 2) state.SkipWithError("the language file offers fewer than two languages");
  int next = 0;
  for (auto _ : state) {
    main.cbxSelectLanguage->setCurrentIndex(next);
    main.cbxSelectLanguageChange();
    next = (next + 1) % main.cbxSelectLanguage->count();
  }
  zat::SetDialogs(nullptr);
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
