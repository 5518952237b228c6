// SPDX-License-Identifier: Apache-2.0
// zatconfig: the configuration utility's window.
#include "app/Backends.h"
#include "gui/Application.h"
#include "gui/QtComponents.h"
#include "gui/Windows.h"
#include "gui/widgets/Dialogs.h"
#include "i18n/LcLanguages.h"
#include "platform/Files.h"

#include <QCommandLineParser>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

bool hasDisplay() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* v = std::getenv(var); v && *v) return true;
  return false;
}

bool wantsOption(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == option) return true;
  return false;
}

// Shows a dialog without its own event loop, lets it settle and saves it.
bool saveShot(QWidget& w, const QString& file) {
  w.show();
  QCoreApplication::processEvents();
  const bool ok = w.grab().save(file);
  w.hide();
  if (!ok) std::cerr << "zatconfig: cannot write " << file.toStdString() << '\n';
  return ok;
}

bool SaveDialogShots(zat::TWindows& windows, zat::TDemoCardTray& cards, const QString& folder) {
  bool ok = saveShot(*windows.frmWiegandStd, folder + "/zatconfig-presets.png");
  ok = saveShot(*windows.frmBootLoader, folder + "/zatconfig-firmware.png") && ok;
  // The card dialog right after it wrote a demo card.
  zat::TfrmCreateCard& card = *windows.frmCreateCard;
  card.SetReader(windows.frmMain->Desktop().Reader());
  card.Logic.TakeConfig(windows.frmMain->Editor(), windows.frmMain->Actions().ReaderCfg);
  card.show();
  card.InstallIdleHandler();
  cards.Lay(zat::TDemoCard::Blank);
  for (int i = 0; i < 200 && card.LastStep.Outcome == zat::TCardOutcome::None; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  card.RemoveIdleHandler();
  return saveShot(card, folder + "/zatconfig-card.png") && ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Options that show no window work without a display: Qt gets its offscreen platform for them.
  const bool windowless = wantsOption(argc, argv, "--help") || wantsOption(argc, argv, "-h") ||
                          wantsOption(argc, argv, "--help-all") || wantsOption(argc, argv, "--version") ||
                          wantsOption(argc, argv, "-v") || wantsOption(argc, argv, "--languages") ||
                          wantsOption(argc, argv, "--components") || wantsOption(argc, argv, "--screenshot");
  if (!hasDisplay() && !wantsOption(argc, argv, "-platform")) {
    if (!windowless) {
      std::cerr << "zatconfig: no display (DISPLAY is not set); to run it on a virtual one: xvfb-run -a " << argv[0]
                << (wantsOption(argc, argv, "--demo") ? " --demo" : "") << '\n';
      return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  zat::TApplication app(argc, argv);
  QCoreApplication::setApplicationName("zatconfig");
  QCoreApplication::setApplicationVersion(ZAT_VERSION);
  QCommandLineParser parser;
  parser.setApplicationDescription("Configuration utility for ZAT-xx series card readers");
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption demo("demo", "Use a simulated USB adapter with a virtual reader behind it (no hardware).");
  QCommandLineOption shot("screenshot", "Open the demo reader, read it, save the window as a PNG file and exit.",
                          "file");
  QCommandLineOption exitShown("exit-when-shown", "Exit as soon as the main window is shown (start-up timing).");
  QCommandLineOption components("components",
                                "Write the translated windows' components and properties, for 'lc3tool check "
                                "--components', to this file and exit.",
                                "file");
  QCommandLineOption dialogShots("screenshot-dialogs",
                                 "With --screenshot: also save the presets, firmware and card dialogs as PNG files "
                                 "in this folder.",
                                 "folder");
  QCommandLineOption languages("languages", "Print the language file in use and the languages it offers, and exit.");
  QCommandLineOption log("log", "Append the log of the session to FILE, one line per event, from the start.", "FILE");
  parser.addOptions({demo, shot, exitShown, components, dialogShots, languages, log});
  parser.process(app);

  // Automated runs have nobody to click a message box away: messages go to standard error.
  zat::TUnattendedDialogs unattended;
  const bool automated = parser.isSet(exitShown);
  if (automated) zat::SetDialogs(&unattended);

  zat::app::TBackends backends({.demo = parser.isSet(demo) || parser.isSet(shot)});
  zat::TAppContext context{backends.D2xx(),
                           backends.Serial(),
                           {},
                           {},
                           backends.Desktop(),
                           backends.DemoCards(),
                           parser.value(log).toStdString(),
                           backends.Pcsc()};
  zat::TWindows windows(context, backends.DemoReaders());
  if (parser.isSet(languages)) {
    std::cout << "language file: " << zat::FindLanguageFile() << '\n';
    for (const auto& item : windows.frmMain->Languages()) std::cout << item.iLCID << "  " << item.sName << '\n';
    return 0;
  }
  if (parser.isSet(components)) {
    // Replaced whole, and a failed write is said, not only signalled by the exit code.
    const auto file = parser.value(components).toStdString();
    if (const auto ec = zat::platform::writeFileReplacing(file, zat::DescribeComponents(windows.TranslatedWindows()))) {
      std::cerr << "zatconfig: cannot write " << file << ": " << ec.message() << '\n';
      return 1;
    }
    return 0;
  }
  windows.frmMain->show();

  if (parser.isSet(exitShown)) {
    QTimer::singleShot(0, &app, [&] { windows.frmMain->close(); });
  } else if (parser.isSet(shot)) {
    QTimer::singleShot(0, &app, [&] {
      zat::TfrmMain& main = *windows.frmMain;
      main.Actions().Pause = [](int) {};
      main.actOpenPortExecute();
      // Once the reader was read, and after one more round of events in which the layouts take
      // the new texts: the picture.
      main.Worker().WhenIdle(&main, [&] {
        QTimer::singleShot(0, &app, [&] {
          bool saved = main.grab().save(parser.value(shot));
          if (!saved) std::cerr << "zatconfig: cannot write " << parser.value(shot).toStdString() << '\n';
          if (saved && parser.isSet(dialogShots))
            saved = SaveDialogShots(windows, *backends.DemoCards(), parser.value(dialogShots));
          main.close();
          QCoreApplication::exit(saved ? 0 : 1);
        });
      });
    });
  }
  const int rc = app.exec();
  // A message in an automated run is a failure the caller must see (a settings file that could
  // not be written, for one).
  if (automated && rc == 0 && unattended.MessageCount() > 0) return 1;
  return rc;
}
