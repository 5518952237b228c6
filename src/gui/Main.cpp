// SPDX-License-Identifier: Apache-2.0
#include "gui/Main.h"

#include "base/Errors.h"
#include "base/TxtConst.h"
#include "gui/CompareDialog.h"
#include "gui/ConfigEditorForm.h"
#include "gui/LogWindow.h"
#include "gui/QtComponents.h"
#include "gui/ToolkitTexts.h"
#include "gui/Windows.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Placement.h"
#include "gui/widgets/RadioGroup.h"
#include "gui/widgets/SpinEdit.h"
#include "gui/widgets/Tag.h"
#include "reader/WiegandSelect.h"
#include "settings/Utils.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace zat {

namespace {
// Every text of the program is UTF-8: the language file's, the devices' (decoded where they are
// read) and the interface names.
QString qs(const std::string& s) { return QString::fromStdString(s); }
// A list to pick from that leaves Alt+letter to the mnemonics: a plain combo box takes Alt+U as
// a search for "U" and would switch the window to Ukrainian.
class TPickBox final : public QComboBox {
 public:
  using QComboBox::QComboBox;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->modifiers() & Qt::AltModifier) e->ignore();
    else QComboBox::keyPressEvent(e);
  }
};

// The editor's scroll area asks for the whole editor (QScrollArea caps its wish at a few dozen
// lines): the window is as large as the editor wants and the screen allows, and scrolls beyond.
class TEditorScroll final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const int f = 2 * frameWidth();
    return widget() ? widget()->sizeHint() + QSize(f, f) : QScrollArea::sizeHint();
  }

 protected:
  // When the editor's layout changes (new texts), the window's layout must ask again.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(o, e);
  }
};
}  // namespace

// The window as the reader sequences see it from the worker: every call is queued to the
// window, the editor is loaded there, and a message waits until the sequence has ended.
class TQueuedReaderView final : public TReaderView, public TMessages {
 public:
  TQueuedReaderView(TfrmMain& window, TWorker& worker) : FWindow(window), FWorker(worker) {}

  int ShowResult(int code) override {
    FWorker.Post(&FWindow, [this, code] { FWindow.ShowResult(code); });
    // Between two requests: a closing window need not wait for the rest.
    FWorker.ThrowIfStopped();
    return code;
  }
  void ShowIdent(const std::string& text) override {
    FWorker.Post(&FWindow, [this, text] { FWindow.ShowIdent(text); });
  }
  void ShowPortState(bool opened) override {
    FWorker.Post(&FWindow, [this, opened] { FWindow.ShowPortState(opened); });
  }
  void ShowConfig(TConfigEditor& editor, const TReaderConfig& cfg) override {
    FWorker.Post(&FWindow, [this, &editor, cfg] { FWindow.ShowIdent(editor.ShowConfig(cfg)); });
  }
  void CollectConfig(const TConfigEditor&, TReaderConfig& cfg) override { cfg = WriteRecord; }
  void ShowReport(const TActionReport& report) override {
    FWorker.Post(&FWindow, [this, report] { FWindow.ShowReport(report); });
  }
  void ShowMessage(const std::string& text) override {
    FWorker.PostWhenIdle(&FWindow, [this, text] { FWindow.ShowMessage(text); });
  }

  // The record with the editor's values, collected on the window's thread as Write starts.
  TReaderConfig WriteRecord;

 private:
  TfrmMain& FWindow;
  TWorker& FWorker;
};

TfrmMain::TfrmMain(TAppContext& context, QWidget* parent) : QMainWindow(parent), FContext(context) {
  FWorker = std::make_unique<TWorker>();
  FQueuedView = std::make_unique<TQueuedReaderView>(*this, *FWorker);
  setObjectName("frmMain");
  setWindowTitle("User utility for ZAT-xx series readers");
  ActionList = new TActionList(this);
  ActionList->setObjectName("ActionList");
  BuildActions();
  BuildMenus();
  BuildToolBar();
  BuildEditor();
  BuildKeys();
  sbrStatus = new TStatusBar(this);
  sbrStatus->setObjectName("sbrStatus");
  for (int w : {150, 200, 200, 50}) sbrStatus->addPanel(w);
  setStatusBar(sbrStatus);
  FormCreate();
}

TfrmMain::~TfrmMain() = default;

TAction* TfrmMain::Action(const QString& name) const { return findChild<TAction*>(name); }

void TfrmMain::BuildActions() {
  auto add = [&](const char* name, const char* caption, const char* hint, auto handler) {
    TAction* a = ActionList->add(name, caption, hint);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  add("actRefreshPorts", "", "Refresh communication ports", &TfrmMain::actRefreshPortsExecute)
      ->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  add("actOpenPort", "", "Open port for reader communication", &TfrmMain::actOpenPortExecute)
      ->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  add("actClosePort", "", "Close current communication port", &TfrmMain::actClosePortExecute)
      ->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  add("actOpenDesktop", "Open Reader", "Open desktop reader DT-K20", &TfrmMain::actOpenDesktopExecute);
  add("actGetCommonConfig", "Read", "Get current common configuration from reader", [this] {
    if (!FWorker->Busy() && ConfirmDiscard()) RunSequence([this] { FActions->actGetCommonConfigExecute(); });
  });
  add("actSetCommonConfig", "Write", "Write new configuration to reader", [this] {
    if (FWorker->Busy()) return;
    if (ProductionShown() && !Dialogs().Ask(this, qs(ResString(txt::AskWriteProduction)))) return;
    FQueuedView->WriteRecord = FActions->ReaderCfg;
    FEditor.CollectConfig(FQueuedView->WriteRecord);
    FActions->VerifyWrites = Action("actVerifyWrites")->isChecked();
    RunSequence([this] { FActions->actSetCommonConfigExecute(); });
  });
  add("actStartBootloader", "Bootloader", "Start bootloader for firmware upgrade",
      &TfrmMain::actStartBootloaderExecute);
  add("actWriteCriptoKey", "Reset key", "Write cripto key to reader",
      [this] { RunSequence([this] { FActions->actWriteCriptoKeyExecute(); }); });
  add("actSetWiegandStandard", "", "Set standard wiegand configurations", &TfrmMain::actSetWiegandStandardExecute)
      ->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  add("actCreateTechnoCard", "Create card", "Create technological card for reader programming",
      &TfrmMain::actCreateTechnoCardExecute);
  add("actStation", "Station", "Configure reader after reader from one template", [this] {
    if (FWindows) Dialogs().ShowModal(*FWindows->frmStation);
  })->OnUpdate = [this](TAction& a) { a.setEnabled(!FWorker->Busy()); };
  add("actGetProductionConfig", "Production Config", "Get configuration, written during production", [this] {
    if (!FWorker->Busy() && ConfirmDiscard()) RunSequence([this] { FActions->actGetProductionConfigExecute(); });
  });
  add("actResetToDefaultConfig", "Reset to Default", "Reset to default reader configuration", [this] {
    if (!FWorker->Busy() && Dialogs().Ask(this, qs(ResString(txt::AskReset))))
      RunSequence([this] { FActions->actResetToDefaultConfigExecute(); });
  });
  add("actOpenConfigFile", "&Open configuration...", "Open a configuration file into the editor",
      [this] { actOpenConfigFileExecute(); });
  add("actSaveConfigFile", "&Save configuration as...", "Save the editor's configuration to a file",
      [this] { actSaveConfigFileExecute(); });
  add("actCompareWithFile", "&Compare with file...", "Mark the fields that differ from a configuration file",
      [this] { actCompareWithFileExecute(); });
  add("actViewLog", "&Log", "Show the log of this session", &TfrmMain::actViewLogExecute);
  TAction* verify = add("actVerifyWrites", "&Verify writes", "Read the configuration back after writing it", [] {});
  verify->setCheckable(true);
  verify->setChecked(true);
  add("actHelpAbout", "", "Abot program", &TfrmMain::actHelpAboutExecute)
      ->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));

  // The reader rule, evaluated whenever the application is idle. While a sequence runs its
  // state belongs to the worker: the actions wait, disabled.
  for (const char* name : {"actGetCommonConfig", "actSetCommonConfig", "actStartBootloader", "actWriteCriptoKey",
                           "actGetProductionConfig", "actResetToDefaultConfig"})
    Action(name)->OnUpdate = [this](TAction& a) {
      a.setEnabled(FActions && !FWorker->Busy() && FActions->actGetCommonConfigUpdate());
    };
  // Files need no reader, but the editor must not change under a running sequence.
  for (const char* name : {"actOpenConfigFile", "actCompareWithFile"})
    Action(name)->OnUpdate = [this](TAction& a) { a.setEnabled(!FWorker->Busy()); };
  Action("actCreateTechnoCard")->OnUpdate = [this](TAction& a) {
    a.setEnabled(FDesktop && !FWorker->Busy() && FDesktop->actCreateTechnoCardUpdate());
  };
}

void TfrmMain::BuildMenus() {
  auto item = [&](QMenu* menu, const char* name, const char* caption, const char* action) {
    auto* mi = new QAction(caption, this);
    mi->setObjectName(name);
    mi->setProperty("MenuItem", true);
    if (action) LinkToAction(mi, Action(action));
    menu->addAction(mi);
    return mi;
  };
  auto separator = [&](QMenu* menu, const char* name) {
    QAction* s = menu->addSeparator();
    s->setObjectName(name);
    s->setProperty("MenuItem", true);
    return s;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("miFile");
  item(file, "miFileOpenConfig", "&Open configuration...", "actOpenConfigFile")->setShortcut(QKeySequence::Open);
  item(file, "miFileSaveConfig", "&Save configuration as...", "actSaveConfigFile")->setShortcut(QKeySequence::Save);
  FRecentMenu = file->addMenu("&Recent files");
  FRecentMenu->setObjectName("miFileRecent");
  connect(FRecentMenu, &QMenu::aboutToShow, this, &TfrmMain::RebuildRecentMenu);
  item(file, "miFileCompare", "&Compare with file...", "actCompareWithFile");
  separator(file, "N3");
  connect(item(file, "miFileExit", "E&xit", nullptr), &QAction::triggered, this, &TfrmMain::miFileExitClick);
  QMenu* utilities = menuBar()->addMenu("&Utilites");
  utilities->setObjectName("miUtilites");
  item(utilities, "miReaderReread", "&Read reader", "actGetCommonConfig")->setShortcut(QKeySequence(Qt::Key_F5));
  item(utilities, "miReadProductionConfig", "&Production Config", "actGetProductionConfig");
  item(utilities, "miCreateCard", "&Create card", "actCreateTechnoCard");
  FDesktopMenu = utilities->addMenu("Desk&top reader");
  FDesktopMenu->setObjectName("miDesktopReaders");
  separator(utilities, "N1");
  item(utilities, "miBootloader", "&Bootloader", "actStartBootloader");
  item(utilities, "miStation", "&Station", "actStation");
  separator(utilities, "N2")->setVisible(false);
  item(utilities, "miResetToDefaultConfig", "Reset to &Default", "actResetToDefaultConfig");
  item(utilities, "miResetBankKey", "Reset &key", "actWriteCriptoKey")->setVisible(false);
  separator(utilities, "N4");
  item(utilities, "miVerifyWrites", "&Verify writes", "actVerifyWrites");
  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("miView");
  item(view, "miViewLog", "&Log", "actViewLog")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  QMenu* help = menuBar()->addMenu("&Help");
  help->setObjectName("miHelp");
  item(help, "miHelpAbout", "&About", "actHelpAbout");
}

void TfrmMain::BuildKeys() {
  // Keys that no platform gives a meaning of its own (Ctrl+W closes windows elsewhere): Read is
  // F5 on its menu item; Write and opening and closing the interface have no menu item, so their
  // actions join the window to take their keys. A disabled action ignores its key.
  const std::pair<const char*, Qt::Key> keys[] = {
      {"actSetCommonConfig", Qt::Key_F6}, {"actOpenPort", Qt::Key_F7}, {"actClosePort", Qt::Key_F8}};
  for (const auto& [name, key] : keys) {
    Action(name)->setShortcut(QKeySequence(key));
    addAction(Action(name));
  }
  // F10 opens the menu, as on the other desktops.
  auto* menuKey = new QAction(this);
  menuKey->setObjectName("actMenuKey");
  menuKey->setShortcut(QKeySequence(Qt::Key_F10));
  connect(menuKey, &QAction::triggered, this, [this] {
    if (menuBar()->actions().isEmpty()) return;
    menuBar()->setFocus(Qt::MenuBarFocusReason);
    menuBar()->setActiveAction(menuBar()->actions().first());
  });
  addAction(menuKey);
}

void TfrmMain::BuildToolBar() {
  QToolBar* bar = addToolBar("Interface");
  bar->setObjectName("ToolBar1");
  bar->setMovable(false);
  bar->setIconSize(QSize(20, 20));
  cbxInterfaces = new TPickBox(this);
  cbxInterfaces->setObjectName("cbxInterfaces");
  // Pick-only: an interface is always chosen from the list, never typed.
  cbxInterfaces->setEditable(false);
  cbxInterfaces->setPlaceholderText("<Select Interface>");
  cbxInterfaces->setMinimumWidth(260);
  SetTag(cbxInterfaces, 3);
  bar->addWidget(cbxInterfaces);
  auto button = [&](const char* name, const char* action, int tag) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setDefaultAction(Action(action));
    if (tag) SetTag(b, tag);
    bar->addWidget(b);
    return b;
  };
  tbnRefresh = button("tbnRefresh", "actRefreshPorts", 3);
  tbnInterfaceOpen = button("tbnInterfaceOpen", "actOpenPort", 3);
  tbnInterfaceClose = button("tbnInterfaceClose", "actClosePort", 2);
  bar->addSeparator();
  tbnHelpAbout = button("tbnHelpAbout", "actHelpAbout", 0);
  bar->addSeparator();
  cbxSelectLanguage = new TPickBox(this);
  cbxSelectLanguage->setObjectName("cbxSelectLanguage");
  cbxSelectLanguage->setToolTip("Select application interface language");
  cbxSelectLanguage->setMinimumWidth(160);
  // A language is chosen by the user only; the start selects the stored one quietly.
  connect(cbxSelectLanguage, &QComboBox::activated, this, &TfrmMain::cbxSelectLanguageChange);
  bar->addWidget(cbxSelectLanguage);
}

void TfrmMain::BuildEditor() {
  FEditorForm = new TConfigEditorForm(FEditor, this);
  auto* central = new QWidget(this);
  central->setObjectName("pnlEditor");
  QGridLayout* grid = FEditorForm->LayOut(central);

  // The presets button closes the Wiegand format group.
  btnSelectWiegandStd = new QToolButton(this);
  btnSelectWiegandStd->setObjectName("btnSelectWiegandStd");
  btnSelectWiegandStd->setDefaultAction(Action("actSetWiegandStandard"));
  btnSelectWiegandStd->setIconSize(QSize(24, 24));
  static_cast<QFormLayout*>(FEditorForm->Group("GroupBox4")->layout())->addRow(btnSelectWiegandStd);

  btnWriteConfig = new QPushButton("&Write", this);
  btnWriteConfig->setObjectName("btnWriteConfig");
  btnWriteConfig->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  btnWriteConfig->setToolTip(Action("actSetCommonConfig")->toolTip());
  SetTag(btnWriteConfig, 2);
  btnWriteConfig->setProperty("FollowsAction", QVariant::fromValue(Action("actSetCommonConfig")));
  connect(btnWriteConfig, &QPushButton::clicked, Action("actSetCommonConfig"), &QAction::trigger);
  connect(Action("actSetCommonConfig"), &QAction::changed, btnWriteConfig, [this] {
    btnWriteConfig->setEnabled(Action("actSetCommonConfig")->isEnabled());
    btnWriteConfig->setToolTip(Action("actSetCommonConfig")->toolTip());
  });
  // The write button in the lower right corner, below the last column.
  grid->addWidget(btnWriteConfig, 1, grid->columnCount() - 1, Qt::AlignRight | Qt::AlignBottom);
  auto* scroll = new TEditorScroll(this);
  scroll->setObjectName("sbxEditor");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(central);

  // Above the editor, while it holds the production values; below it, what the last action did.
  lblProduction = new QLabel(this);
  lblProduction->setObjectName("lblProduction");
  lblProduction->setAutoFillBackground(true);
  lblProduction->setMargin(4);
  QPalette warn = lblProduction->palette();
  warn.setColor(QPalette::Window, QColor(255, 214, 140));
  warn.setColor(QPalette::WindowText, Qt::black);
  lblProduction->setPalette(warn);
  lblProduction->hide();
  lblMessage = new QLabel(this);
  lblMessage->setObjectName("lblMessage");
  lblMessage->setMargin(2);
  lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* page = new QWidget(this);
  page->setObjectName("pnlPage");
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(lblProduction);
  column->addWidget(scroll, 1);
  column->addWidget(lblMessage);
  setCentralWidget(page);
}

void TfrmMain::FormCreate() {
  LoadSettings(FSettings, FContext.settingsFile);
  // The languages: the stored one made current, every one of the file listed.
  FLanguageFile = FContext.languageFile.empty() ? FindLanguageFile() : FContext.languageFile;
  TLanguageStart start = loadStartLanguage(FLanguageFile, FSettings.SettingLanguage);
  FLanguages = std::move(start.aItems);
  {
    const QSignalBlocker quiet(cbxSelectLanguage);
    for (const auto& item : FLanguages) cbxSelectLanguage->addItem(QString::fromStdString(item.sName), item.iLCID);
    cbxSelectLanguage->setCurrentIndex(start.iResult == 1 ? start.iSelected : -1);
  }
  if (start.iResult == 1 && start.iSelected >= 0)
    UseToolkitTexts(FLanguages[static_cast<std::size_t>(start.iSelected)].sLocale);
  FInterfList = std::make_unique<TInterfList>(FContext.d2xx, FContext.serial);
  FLog = new TActivityLog(this);
  if (!FContext.logFile.empty()) {
    QString error;
    if (!FLog->AppendTo(qs(FContext.logFile), &error))
      SayDone(Format(ResString(txt::CannotWriteFile), {FContext.logFile, error.toStdString()}), true);
  }
  FInterfList->SetTrace(
      [log = FLog](TraceKind kind, std::span<const std::uint8_t> frame) { log->AddFrame(kind, frame); });
  frmLog = new TfrmLog(*FLog, this);
  frmCompare = new TfrmCompare(this);
  FActions = std::make_unique<TConfigActions>(*FInterfList, FEditor, *FQueuedView, *FQueuedView);
  FActions->Pause = [this](int ms) {
    FWorker->Sleep(ms);
    FWorker->ThrowIfStopped();
  };
  // No other request (nor a new interface list, nor a language) while a sequence runs.
  connect(FWorker.get(), &TWorker::BusyChanged, findChild<QToolBar*>("ToolBar1"), &QWidget::setDisabled);
  FActions->ComPortOpened = false;
  FActions->ReadReaderResult = false;
  FDesktop = std::make_unique<TDesktopActions>(FContext.desktop, FContext.pcsc);
  FDesktop->ChosenReader = FSettings.SettingDesktopReader;
  actOpenDesktopExecute();
  ShowResult(0);
  SetConnectedState(false);
}

void TfrmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (FShown) return;
  FShown = true;
  FitOnScreen(*this);
  // The window manager places the window; once its frame is known, the window is fitted again.
  FitOnScreenWhenFramed(*this);
  FormShow();
}

void TfrmMain::FormShow() {
  sbrStatus->setPanelText(0, qs(ResString(txt::PortClosed)));
  FEditor.rgrUseOpenDoorIndicClick();
  TranslateWindow(*this);
  RefreshInterfaces();
}

void TfrmMain::closeEvent(QCloseEvent* e) {
  if (!ConfirmDiscard()) {
    e->ignore();
    return;
  }
  // A sequence still running ends at its next step; what it would still show is dropped.
  FWorker->Stop();
  FormClose();
  QMainWindow::closeEvent(e);
}

void TfrmMain::FormClose() {
  // Closing goes on when the settings cannot be written: the user is told, the link is closed.
  try {
    SaveSettings(FSettings, FContext.settingsFile);
  } catch (const std::exception& ex) { Dialogs().ShowMessage(this, QString::fromStdString(ex.what())); }
  FInterfList->CloseInterface();
}

int TfrmMain::ShowResult(int code) {
  sbrStatus->setPanelText(3, qs(ResString(txt::Code)) + QString::number(code) + ",  " + ErrorText(code));
  ErrorCode = code;
  return code;
}

QString TfrmMain::ErrorText(int code) { return qs(zat::ErrorText(code)); }

void TfrmMain::ShowIdent(const std::string& text) {
  sbrStatus->setPanelText(1, qs(text));
  FLog->SetPlace(FOpenedInterface, qs(text));
}

void TfrmMain::ShowPortState(bool opened) {
  if (opened != ComPortOpenedShown) {
    FLog->Add(FOpenedInterface, sbrStatus->panelText(1), qs(ResString(opened ? txt::PortOpened : txt::PortClosed)));
    ComPortOpenedShown = opened;
  }
  SetConnectedState(opened);
  sbrStatus->setPanelText(0, qs(ResString(opened ? txt::PortOpened : txt::PortClosed)));
}

void TfrmMain::ShowMessage(const std::string& text) {
  FLog->Add(FOpenedInterface, sbrStatus->panelText(1), qs(text));
  Dialogs().ShowMessage(this, qs(text));
}

void TfrmMain::SetConnectedState(bool connected) {
  // A control that shows an action (a tool button, the Write button) gets its state from the
  // action alone: Qt copies an action's state onto its buttons whenever the action changes, a
  // translated hint included, so the rule sets the action and the buttons follow.
  auto apply = [connected](QObject* o, int tag) {
    const bool on = tag == 2 ? connected : !connected;
    if (auto* a = qobject_cast<QAction*>(o)) a->setEnabled(on);
    else if (auto* w = qobject_cast<QWidget*>(o)) w->setEnabled(on);
  };
  for (QWidget* w : findChildren<QWidget*>()) {
    const int tag = Tag(w);
    if (tag != 2 && tag != 3) continue;
    if (QAction* a = FollowedAction(w)) apply(a, tag);
    else if (qobject_cast<QToolButton*>(w) || qobject_cast<QPushButton*>(w) || qobject_cast<QCheckBox*>(w) ||
             qobject_cast<TRadioGroup*>(w) || qobject_cast<TSpinEdit*>(w) || qobject_cast<QComboBox*>(w))
      apply(w, tag);
  }
  for (QAction* a : findChildren<QAction*>())
    if (a->property("MenuItem").toBool() && (Tag(a) == 2 || Tag(a) == 3)) apply(a, Tag(a));
}

QAction* TfrmMain::FollowedAction(QWidget* w) const {
  if (auto* b = qobject_cast<QToolButton*>(w)) return b->defaultAction();
  return w->property("FollowsAction").value<QAction*>();
}

void TfrmMain::RefreshInterfaces() {
  cbxInterfaces->clear();
  FInterfList->Enumerate();  // a failure reaches the general error handler; the box stays empty
  for (int i = 0; i < FInterfList->Count(); ++i) cbxInterfaces->addItem(qs((*FInterfList)[i].Text));
  if (cbxInterfaces->count() > 0) cbxInterfaces->setCurrentIndex(0);
}

void TfrmMain::actOpenPortExecute() {
  if (cbxInterfaces->count() == 0 || cbxInterfaces->currentIndex() < 0) return;
  const int index = cbxInterfaces->currentIndex();
  if (FWorker->Busy()) return;
  // Opening reads the reader into the editor. Values not on any reader yet (a file opened, edits)
  // are kept over that read when the user does not discard them: they then show as edits.
  FKeepValues.reset();
  if (HasUnwrittenValues() && !Dialogs().Ask(this, qs(ResString(txt::AskDiscardEdits)))) {
    FKeepValues.emplace();
    for (const auto& f : ConfigFields()) FKeepValues->push_back(FEditor.Value(f));
  }
  FOpenedInterface = cbxInterfaces->currentText();
  FLog->SetPlace(FOpenedInterface, {});
  RunSequence([this, index] { FActions->actOpenPortExecute(index); });
}

// While a sequence runs the port stays as it is: the sequence is using it.
void TfrmMain::actClosePortExecute() {
  RunSequence([this] { FActions->actClosePortExecute(); });
}

void TfrmMain::RunSequence(std::function<void()> sequence) { FWorker->Run(std::move(sequence)); }

void TfrmMain::cbxSelectLanguageChange() {
  TQtComponent form(this, true);
  if (changeLanguage(FLanguages, cbxSelectLanguage->currentIndex(), FLanguageFile, FSettings,
                     TLanguageWindow{&form, [this](std::int32_t code) { ShowResult(code); },
                                     [this] { return cbxInterfaces->count(); },
                                     [this](int i) { cbxInterfaces->setCurrentIndex(i); }})) {
    UseToolkitTexts(FLanguages[static_cast<std::size_t>(cbxSelectLanguage->currentIndex())].sLocale);
    FitOnScreen(*this);
    // The windows that stay open beside this one follow it into the new language.
    for (QWidget* w : std::initializer_list<QWidget*>{frmLog, frmCompare})
      if (w->isVisible()) TranslateWindow(*w);
    if (frmCompare->isVisible() || FEditorForm->HasFileMarks()) ShowComparison(FEditorForm->HasFileMarks());
  }
}

void TfrmMain::actSetWiegandStandardExecute() {
  if (!FWindows) return;
  TfrmWiegandStd& dlg = *FWindows->frmWiegandStd;
  if (Dialogs().ShowModal(dlg) != QDialog::Accepted) return;
  ApplyWiegandPreset(FEditor, dlg.rgrStandardWiegands->itemIndex());
}

void TfrmMain::actStartBootloaderExecute() {
  if (FWindows) Dialogs().ShowModal(*FWindows->frmBootLoader);
}

void TfrmMain::actHelpAboutExecute() {
  if (FWindows) Dialogs().ShowModal(*FWindows->frmAbout);
}

void TfrmMain::actCreateTechnoCardExecute() {
  if (!FWindows) return;
  TfrmCreateCard& dlg = *FWindows->frmCreateCard;
  dlg.SetReader(FDesktop->Reader());
  dlg.Logic.TakeConfig(FEditor, FActions->ReaderCfg);
  dlg.InstallIdleHandler();
  Dialogs().ShowModal(dlg);
  dlg.RemoveIdleHandler();
}

void TfrmMain::actOpenDesktopExecute() {
  sbrStatus->setPanelText(2, qs(FDesktop->actOpenDesktopExecute()));
  FillDesktopMenu();
}

void TfrmMain::ChooseDesktopReader(const std::string& name) {
  FDesktop->ChosenReader = name;
  FSettings.SettingDesktopReader = name;
  actOpenDesktopExecute();
}

// The readers of the last look, the opened one checked, and the look again at the end.
void TfrmMain::FillDesktopMenu() {
  if (!FDesktopMenu) return;
  FDesktopMenu->clear();
  const auto& readers = FDesktop->Readers();
  for (std::size_t i = 0; i < readers.size(); ++i) {
    QAction* a = FDesktopMenu->addAction(qs(readers[i]));
    a->setCheckable(true);
    a->setChecked(static_cast<std::int32_t>(i) == FDesktop->fDesktopNumber);
    const std::string name = readers[i];
    connect(a, &QAction::triggered, this, [this, name] { ChooseDesktopReader(name); });
  }
  if (!readers.empty()) FDesktopMenu->addSeparator();
  FDesktopMenu->addAction(Action("actOpenDesktop"));
}

}  // namespace zat
