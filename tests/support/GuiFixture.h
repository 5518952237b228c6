// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's windows on real widgets (offscreen), over the demo's virtual reader, with message
// boxes and modal dialogs answered by the test.
#include "LinkFixture.h"
#include "card/DemoCardTray.h"
#include "gui/Windows.h"
#include "gui/widgets/Dialogs.h"
#include "sim/SimDesktopReader.h"

#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace zat::testing {

// Records messages; runs a script for each modal dialog instead of showing it.
struct ScriptedDialogs final : TDialogs {
  std::vector<QString> messages;
  std::function<int(QDialog&)> onModal = [](QDialog&) { return int(QDialog::Rejected); };
  std::function<QString()> onOpenFile = [] { return QString(); };
  std::function<QString()> onSaveFile = [] { return QString(); };
  // Questions asked, and the answers given in turn (Yes when the script runs out).
  std::vector<QString> questions;
  std::vector<bool> answers;
  void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
  QString GetSaveFileName(QWidget*, const QString&, const QString&) override { return onSaveFile(); }
  bool Ask(QWidget*, const QString& text) override {
    questions.push_back(text);
    if (answers.empty()) return true;
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  int ShowModal(QDialog& d) override { return onModal(d); }
  QString GetOpenFileName(QWidget*, const QString&, const QString&) override { return onOpenFile(); }
};

// Lets the event loop run until it has been idle once (idle handlers run only when the loop
// waits for events, which QTest::qWait never does).
inline void RunIdle(int ms = 20) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Runs the event loop until the worker has ended its job and the window has taken what the job
// posted (at most timeoutMs), then once idle, so that the actions' rules have run. False when
// the job is still running.
inline bool WaitForWorker(TWorker& worker, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (worker.Busy() && t.elapsed() < timeoutMs) RunIdle(2);
  RunIdle();
  return !worker.Busy();
}

// Counts the ticks of a 5 ms timer on the window's thread and keeps the longest gap between two:
// a window whose thread blocks shows it as a long gap.
class LoopWatch {
 public:
  LoopWatch() {
    FTimer.setInterval(5);
    FTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.elapsed();
      FLongest = std::max(FLongest, now - FLast);
      FLast = now;
      ++FTicks;
      if (OnTick) OnTick();
    });
    FClock.start();
    FTimer.start();
  }
  // The longest gap so far, the time since the last tick included.
  qint64 LongestGapMs() const { return std::max(FLongest, FClock.elapsed() - FLast); }
  int Ticks() const { return FTicks; }
  std::function<void()> OnTick;

 private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  qint64 FLongest = 0;
  int FTicks = 0;
};

// The card dialog's demo buttons lay cards on the simulated desktop reader.
class GuiTest : public ::testing::Test {
 protected:
  GuiTest() {
    previous = SetDialogs(&dialogs);
    // ctest runs every test in a process of its own, several at a time: the name must be unique.
    settingsFile = ::testing::TempDir() + "gui-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".set";
    std::remove(settingsFile.c_str());
  }
  ~GuiTest() override { SetDialogs(previous); }

  // Creates the windows and shows the main one, as the program start does.
  void Start() {
    context = std::make_unique<TAppContext>(TAppContext{rig.bus, serial, settingsFile, languageFile,
                                                        withDesktop ? &desk : nullptr, withDesktop ? &tray : nullptr,
                                                        logFile, pcsc});
    windows = std::make_unique<TWindows>(*context, demoReaders);
    main().Actions().Pause = [](int) {};
    main().show();
    RunIdle();
  }
  TfrmMain& main() { return *windows->frmMain; }
  sim::VirtualReader& reader() { return *rig.reader; }
  QString panel(int i) { return main().sbrStatus->panelText(i); }
  bool enabled(const char* action) { return main().Action(action)->isEnabled(); }
  // Waits for the sequence started last.
  void Settle() { ASSERT_TRUE(WaitForWorker(main().Worker())) << "the sequence did not end"; }
  void Open() {
    main().Action("actOpenPort")->trigger();
    Settle();
  }

  sim::DemoRig rig;
  FakeSerialPorts serial;
  sim::SimDesktopReader desk;
  sim::DemoCardTray tray{desk};
  bool withDesktop = true;
  TDesktopReaderFamily* pcsc = nullptr;  // more desktop readers after the DT-K40
  TDemoReaders* demoReaders = nullptr;   // the station dialog's demo button, when a test gives one
  // No language file unless a test gives one: built-in texts.
  std::string languageFile = "/nonexistent/zatconfig.lc3";
  std::string logFile;  // --log
  ScriptedDialogs dialogs;
  TDialogs* previous = nullptr;
  std::string settingsFile;
  std::unique_ptr<TAppContext> context;
  std::unique_ptr<TWindows> windows;
  static inline int counter = 0;
};

}  // namespace zat::testing
