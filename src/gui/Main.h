// SPDX-License-Identifier: Apache-2.0
#pragma once
// The main window: connection tools, the configuration editor, menus, status bar. It owns the
// link and the reader actions; the windows of the other features are reached through TWindows.
#include "card/CreateCard.h"
#include "card/DemoCardTray.h"
#include "gui/ActivityLog.h"
#include "gui/Worker.h"
#include "gui/widgets/ActionList.h"
#include "gui/widgets/StatusBar.h"
#include "i18n/LcLanguages.h"
#include "i18n/LcUnitXE.h"
#include "link/PortInterface.h"
#include "reader/ConfigActions.h"
#include "reader/ConfigEditor.h"
#include "settings/Utils.h"

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zat {

class TConfigEditorForm;
class TQueuedReaderView;
class TfrmLog;
class TfrmCompare;
struct TWindows;

// Where the main window gets its devices and files from.
struct TAppContext {
  platform::D2xx& d2xx;
  platform::SerialPorts& serial;
  std::string settingsFile;              // empty: the default place
  std::string languageFile;              // empty: beside the program, else the data folder
  TDtk40* desktop = nullptr;             // the desktop card reader's library; none: null
  TDemoCardTray* demoCards = nullptr;    // the demo's card tray, in the demo only
  std::string logFile;                   // the log is appended to it from the start; empty: none
  TDesktopReaderFamily* pcsc = nullptr;  // PC/SC readers; none: null
};

class TfrmMain : public QMainWindow, public TReaderView, public TMessages {
  Q_OBJECT

 public:
  explicit TfrmMain(TAppContext& context, QWidget* parent = nullptr);
  ~TfrmMain() override;

  void SetWindows(TWindows* windows) { FWindows = windows; }

  // TReaderView
  int ShowResult(int code) override;
  void ShowIdent(const std::string& text) override;
  void ShowPortState(bool opened) override;
  void ShowReport(const TActionReport& report) override;
  // TMessages
  void ShowMessage(const std::string& text) override;

  static QString ErrorText(int code);
  void SetConnectedState(bool connected);
  void RefreshInterfaces();

  void actRefreshPortsExecute() { RefreshInterfaces(); }
  void actOpenPortExecute();
  void actClosePortExecute();
  void actSetWiegandStandardExecute();
  void actStartBootloaderExecute();
  void actHelpAboutExecute();
  void actCreateTechnoCardExecute();
  void actOpenDesktopExecute();
  // Chooses the desktop reader by name (kept in the settings file) and opens it.
  void ChooseDesktopReader(const std::string& name);
  TDesktopActions& Desktop() { return *FDesktop; }
  void miFileExitClick() { close(); }
  // Configuration files: open fills the editor (nothing is sent until Write), save writes the
  // editor's values and the record, compare marks what differs from a file. The file names are
  // asked for through the dialog seam unless given.
  void actOpenConfigFileExecute(const QString& file = {});
  void actSaveConfigFileExecute(const QString& file = {});
  void actCompareWithFileExecute(const QString& file = {});
  void actViewLogExecute();
  // Values in the editor that the reader does not hold: edits, or a file opened. The actions
  // that load the editor ask before they discard them.
  bool HasUnwrittenValues() const;
  // True when there is nothing to discard or the user agrees to discard it.
  bool ConfirmDiscard();
  TActivityLog& Log() { return *FLog; }
  TfrmLog& LogWindow() { return *frmLog; }
  TfrmCompare& CompareWindow() { return *frmCompare; }
  // The message line: what the last action did.
  QString MessageLine() const { return lblMessage->text(); }
  bool ProductionShown() const { return !lblProduction->isHidden(); }
  void cbxSelectLanguageChange();
  // The languages of the language file, in the order of the box's items.
  const std::vector<TLanguageItem>& Languages() const { return FLanguages; }
  TSettings& Settings() { return FSettings; }

  TInterfList& InterfList() { return *FInterfList; }
  TConfigActions& Actions() { return *FActions; }
  TConfigEditor& Editor() { return FEditor; }
  TConfigEditorForm& EditorForm() { return *FEditorForm; }
  bool ComPortOpened() const { return FActions->ComPortOpened; }
  bool ReadReaderResult() const { return FActions->ReadReaderResult; }
  TAction* Action(const QString& name) const;
  // The thread of the reader sequences, shared with the dialogs: one request at a time.
  TWorker& Worker() { return *FWorker; }

  int ErrorCode = 0;

  QComboBox* cbxInterfaces;
  QComboBox* cbxSelectLanguage;
  QToolButton* tbnRefresh;
  QToolButton* tbnInterfaceOpen;
  QToolButton* tbnInterfaceClose;
  QToolButton* tbnHelpAbout;
  QToolButton* btnSelectWiegandStd;
  QPushButton* btnWriteConfig;
  QLabel* lblMessage;
  QLabel* lblProduction;
  TStatusBar* sbrStatus;
  TActionList* ActionList;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildEditor();
  void BuildKeys();
  void FillDesktopMenu();
  // The action a control shows and follows (null when it has none).
  QAction* FollowedAction(QWidget* w) const;
  // Runs a reader sequence on the worker; nothing while one runs.
  void RunSequence(std::function<void()> sequence);
  // The message line (red for an error), and the same text into the log.
  void SayDone(const std::string& text, bool error = false);
  void SetProductionShown(bool shown);
  void RebuildRecentMenu();
  // The last comparison's list, and with it the marks in the editor, in the current language.
  void ShowComparison(bool withMarks);

  TAppContext& FContext;
  TWindows* FWindows = nullptr;
  std::unique_ptr<TInterfList> FInterfList;
  TConfigEditor FEditor;
  TConfigEditorForm* FEditorForm = nullptr;
  std::unique_ptr<TConfigActions> FActions;
  std::unique_ptr<TDesktopActions> FDesktop;  // fDesktopNumber, fDesktopDescr
  TSettings FSettings;
  QMenu* FDesktopMenu = nullptr;  // miDesktopReaders: every desktop reader found, the chosen one checked
  std::vector<TLanguageItem> FLanguages;
  std::string FLanguageFile;
  bool FShown = false;
  std::unique_ptr<TQueuedReaderView> FQueuedView;
  TActivityLog* FLog = nullptr;
  TfrmLog* frmLog = nullptr;
  TfrmCompare* frmCompare = nullptr;
  QMenu* FRecentMenu = nullptr;
  // A file was opened and its values are not yet on a reader.
  bool FFromFile = false;
  // Values to keep over the read that opening a reader runs (the user chose to keep them).
  std::optional<std::vector<int>> FKeepValues;
  // The last comparison with a file: the fields that differed with the editor's and the file's
  // values, worded again in the language the user switches to.
  struct TComparison {
    QString file;
    struct Difference {
      const FieldDef* field;
      int editor, inFile;
    };
    std::vector<Difference> differences;
  };
  std::optional<TComparison> FComparison;
  QString FOpenedInterface;
  bool ComPortOpenedShown = false;
  // Last: its thread ends (the sequence stopped) before anything it uses goes.
  std::unique_ptr<TWorker> FWorker;
};

}  // namespace zat
