// SPDX-License-Identifier: Apache-2.0
#include "gui/BootLoaderDialog.h"

#include "base/TxtConst.h"
#include "gui/QtComponents.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Placement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <memory>

namespace zat {

namespace {
// File names come as the system's bytes; paths on screen as Unicode.
QString fromPath(const std::string& s) { return QString::fromLocal8Bit(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

// Loader takes File, which the class declares before Loader, so File is already constructed; the
// dialog itself is passed as Loader's view.
TfrmBootLoader::TfrmBootLoader(TReaderCommands& commands, std::function<bool()> comPortOpened, TWorker& worker,
                               QWidget* parent)
    : QDialog(parent), Loader(commands, File, *this), FComPortOpened(std::move(comPortOpened)), FWorker(worker) {
  setObjectName("frmBootLoader");
  setWindowTitle("ZAT-xxx series reader firmware upgrade");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint);

  ActionList = new TActionList(this);
  ActionList->setObjectName("ActionList");
  actOpenFile = ActionList->add("actOpenFile", "...", "");
  connect(actOpenFile, &QAction::triggered, this, &TfrmBootLoader::actOpenFileExecute);
  actStartLoader = ActionList->add("actStartLoader", "&Start Load...", "Start firmware upgrade");
  connect(actStartLoader, &QAction::triggered, this, &TfrmBootLoader::actStartLoaderExecute);
  // UpdateActions re-evaluates this: Start Load is enabled only while the worker is idle and the
  // loader accepts a start for the current state of the port.
  actStartLoader->OnUpdate = [this](TAction& a) {
    a.setEnabled(!FWorker.Busy() && Loader.actStartLoaderUpdate(FComPortOpened()));
  };

  Label28 = new QLabel("Input file for download", this);
  Label28->setObjectName("Label28");
  edtInputFile = new QLineEdit(this);
  edtInputFile->setObjectName("edtInputFile");
  edtInputFile->setMinimumWidth(440);
  // A click triggers the action rather than calling the handler directly, so a button and its
  // action always share the same busy check.
  auto button = [&](const char* name, TAction* action) {
    auto* b = new QPushButton(action->text(), this);
    b->setObjectName(name);
    b->setToolTip(action->toolTip());
    connect(b, &QPushButton::clicked, action, &QAction::trigger);
    // The button shows its action: enabled state, caption and hint.
    connect(action, &QAction::changed, b, [b, action] {
      b->setEnabled(action->isEnabled());
      b->setText(action->text());
      b->setToolTip(action->toolTip());
    });
    return b;
  };
  btnOpenFile = button("btnOpenFile", actOpenFile);
  btnOpenFile->setFixedWidth(36);
  pgbDownloadProgress = new QProgressBar(this);
  pgbDownloadProgress->setObjectName("pgbDownloadProgress");
  // A range of 0 to 1 at value 0 shows an empty bar until SetProgressMax gives the real maximum.
  pgbDownloadProgress->setRange(0, 1);
  pgbDownloadProgress->setValue(0);
  cbxStartApplication = new QCheckBox("Start Application after download Firmware", this);
  cbxStartApplication->setObjectName("cbxStartApplication");
  btnLoadFirmware = button("btnLoadFirmware", actStartLoader);
  btnClose = new QPushButton("&Close", this);  // Esc closes the dialog as Cancel too
  btnClose->setObjectName("btnClose");
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  sbrStatus = new TStatusBar(this);
  sbrStatus->setObjectName("sbrStatus");
  sbrStatus->addPanel(550);
  sbrStatus->addPanel(50);
  OpenDialog = new TOpenDialog("KFW files|*.kfw", "*.kfw", this);
  OpenDialog->setObjectName("OpenDialog");

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(Label28, 0, 0, 1, 2);
  grid->addWidget(edtInputFile, 1, 0);
  grid->addWidget(btnOpenFile, 1, 1);
  grid->addWidget(pgbDownloadProgress, 2, 0, 1, 2);
  grid->addWidget(cbxStartApplication, 3, 0, 1, 2);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnLoadFirmware);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  layout->addWidget(sbrStatus);
  // The size is fixed once, from the layout built above; the status panel's room for the code is
  // reserved later, in showEvent.
  setFixedSize(sizeHint());
}

void TfrmBootLoader::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The dialog is centred over its parent on every showing, not only the first.
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  TranslateWindow(*this);
  // The code arrives while the dialog's size is fixed: its panel has room for it beforehand.
  sbrStatus->reservePanel(1, QString::fromStdString(ResString(txt::Code)) + "-000");
  FitOnScreen(*this);
  // Refreshes Start Load on each showing, since the link may have opened or closed while the
  // dialog was hidden.
  ActionList->UpdateActions();
}

void TfrmBootLoader::actOpenFileExecute() {
  if (FWorker.Busy()) return;  // the upload reads the file
  // The chooser returns nullopt when the open dialog is cancelled (empty name); otherwise it turns
  // the name into the system's bytes, the same encoding fromPath decodes.
  zat::actOpenFileExecute(File, *this, [this]() -> std::optional<std::filesystem::path> {
    const QString name = OpenDialog->Execute(this);
    if (name.isEmpty()) return std::nullopt;
    return std::filesystem::path(name.toLocal8Bit().toStdString());
  });
  // Start Load's state depends on the loader, so it is refreshed after a file has been chosen.
  ActionList->UpdateActions();
}

void TfrmBootLoader::actStartLoaderExecute() {
  if (FWorker.Busy()) return;
  // The checkbox is read here, before the upload starts, so ticking it during the upload has no
  // effect on that upload.
  Loader.StartApplication = cbxStartApplication->isChecked();
  // Both lambdas hold the outcome through a shared_ptr, so it lives until the second one has
  // copied it into LastOutcome.
  auto outcome = std::make_shared<TUploadOutcome>();
  FWorker.Run([this, outcome] { *outcome = Loader.actStartLoaderExecute(); },
              [this, outcome] {
                LastOutcome = *outcome;
                ActionList->UpdateActions();
              });
}

void TfrmBootLoader::reject() {
  if (!FWorker.Busy()) QDialog::reject();
}

// The title bar's close button arrives here as a close event, not through reject, so it needs its
// own busy check.
void TfrmBootLoader::closeEvent(QCloseEvent* e) {
  if (FWorker.Busy()) e->ignore();
  else QDialog::closeEvent(e);
}

// The view is called on the window's thread when a file is chosen and from the worker during an
// upload: Post does the one at once and queues the other.
void TfrmBootLoader::ShowMessage(const std::string& text) {
  // fromPath decodes the text as the system's local bytes, because messages can carry file names.
  FWorker.PostWhenIdle(this, [this, text] { Dialogs().ShowMessage(this, fromPath(text)); });
}
void TfrmBootLoader::ShowStatusText(const std::string& text) {
  // Panel 0 holds the status text; the code goes in panel 1, the one reserved in showEvent.
  FWorker.Post(this, [this, text] { sbrStatus->setPanelText(0, fromPath(text)); });
}
void TfrmBootLoader::ShowInputFile(const std::string& path) {
  FWorker.Post(this, [this, path] { edtInputFile->setText(fromPath(path)); });
}
void TfrmBootLoader::SetProgressPosition(int position) {
  FWorker.Post(this, [this, position] { pgbDownloadProgress->setValue(position); });
}
// A file of fewer than 512 bytes has no whole block: the bar still shows a range.
void TfrmBootLoader::SetProgressMax(int maximum) {
  // For example, a maximum of 0 becomes a range of 0 to 1, so the bar is not left with an empty
  // range.
  FWorker.Post(this, [this, maximum] { pgbDownloadProgress->setRange(0, std::max(maximum, 1)); });
}
void TfrmBootLoader::ShowResultText(const std::string& text) {
  // The result text is decoded as UTF-8, unlike the path texts, which come through fromPath.
  FWorker.Post(this, [this, text] { sbrStatus->setPanelText(1, QString::fromStdString(text)); });
}

// The load, close and file buttons are switched together, in one posted call, so they never
// disagree.
void TfrmBootLoader::SetButtonsEnabled(bool enabled) {
  FWorker.Post(this, [this, enabled] {
    btnLoadFirmware->setEnabled(enabled);
    btnClose->setEnabled(enabled);
    btnOpenFile->setEnabled(enabled);
  });
}

// Between two blocks nothing waits for the window; a program that is closing ends the upload.
void TfrmBootLoader::ProcessMessages() { FWorker.ThrowIfStopped(); }
void TfrmBootLoader::Beep() {
  // The beep is posted so that it sounds from the window's thread, even when the loader asks for
  // it from the worker.
  FWorker.Post(this, [] { QApplication::beep(); });
}
// The wait goes through the worker's Sleep, so the window's thread is never blocked by the
// loader's pauses.
void TfrmBootLoader::Pause(int ms) { FWorker.Sleep(ms); }

}  // namespace zat
