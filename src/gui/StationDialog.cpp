// SPDX-License-Identifier: Apache-2.0
#include "gui/StationDialog.h"

#include "base/TxtConst.h"
#include "gui/QtComponents.h"
#include "gui/widgets/Placement.h"
#include "reader/ConfigFile.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace zat {

namespace {

// Converts from UTF-8. res looks up a message by its program identifier through ResString, so its
// text follows the current language.
QString qs(const std::string& s) { return QString::fromStdString(s); }
QString res(int id) { return qs(ResString(id)); }
// Trims surrounding spaces and converts to the local 8-bit encoding for the file functions. A
// field holding only spaces gives an empty path, which Start treats as no template chosen.
std::string path(const QLineEdit* e) { return e->text().trimmed().toLocal8Bit().toStdString(); }

// The state display's colours: calm while waiting, amber while working, green and red for the
// outcome; dark text on light colours, white on the dark ones, legible from a distance.
const char* StateStyle(TStationState s) {
  // Each state has its own case. The empty string after the switch only serves values outside the
  // enum, which leaves SetState's style with just the rounded border.
  switch (s) {
    case TStationState::Waiting: return "background:#dfe7f1; color:#1f3550;";
    case TStationState::Working: return "background:#f6c343; color:#2b2100;";
    case TStationState::Done: return "background:#2e8540; color:#ffffff;";
    case TStationState::Failed: return "background:#c62828; color:#ffffff;";
    case TStationState::Skipped: return "background:#5b8f6a; color:#ffffff;";
    case TStationState::Stopped: return "background:#d9d9d9; color:#303030;";
  }
  return "";
}

// Maps a state to the message identifier shown in lblState. A value outside the enum falls back to
// the Stopped text.
int StateText(TStationState s) {
  switch (s) {
    case TStationState::Waiting: return txt::StationWaiting;
    case TStationState::Working: return txt::StationWorking;
    case TStationState::Done: return txt::StationDone;
    case TStationState::Failed: return txt::StationFailed;
    case TStationState::Skipped: return txt::StationSkipped;
    case TStationState::Stopped: return txt::StationStopped;
  }
  return txt::StationStopped;
}

// The number of result lines lstUnits keeps, newest first. It also sets the list's minimum height,
// one text line more than this.
constexpr int LastUnits = 8;

}  // namespace

// The object names given here are the ones TranslateWindow addresses. The English texts are the
// defaults that stay when no language is current.
TfrmStation::TfrmStation(TInterfList& link, std::function<std::string()> interfaceName, std::function<void()> release,
                         TWorker& worker, TDemoReaders* demoReaders, QWidget* parent)
    : QDialog(parent),
      FLink(link),
      FInterfaceName(std::move(interfaceName)),
      FRelease(std::move(release)),
      FWorker(worker),
      FDemoReaders(demoReaders) {
  setObjectName("frmStation");
  setWindowTitle("Configuration station");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  // The buddy lets the label's & mnemonic move the focus to its field.
  auto label = [&](const char* name, const char* text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    if (buddy) l->setBuddy(buddy);
    return l;
  };
  auto edit = [&](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setMinimumWidth(360);
    return e;
  };
  auto button = [&](const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    // No button becomes the default when it takes the focus, so Enter in a field neither starts a
    // run nor closes the dialog.
    b->setAutoDefault(false);
    return b;
  };
  edtTemplate = edit("edtTemplate");
  lblTemplate = label("lblTemplate", "&Template (configuration file)", edtTemplate);
  btnTemplate = button("btnTemplate", "...");
  edtFirmware = edit("edtFirmware");
  lblFirmware = label("lblFirmware", "&Firmware (optional)", edtFirmware);
  btnFirmware = button("btnFirmware", "...");
  edtLog = edit("edtLog");
  edtLog->setText(QDir::homePath() + "/station-log.csv");
  lblLog = label("lblLog", "&Log file", edtLog);
  sedAddressStart = new QSpinBox(this);
  sedAddressStart->setObjectName("sedAddressStart");
  // The spin box clamps typed values to the range 1 to 120.
  sedAddressStart->setRange(1, 120);
  lblAddressStart = label("lblAddressStart", "First RS-485 &address", sedAddressStart);
  edtFields = edit("edtFields");
  edtFields->setToolTip("Field keys, separated by commas; empty: every field of the template");
  lblFields = label("lblFields", "Fields the station may c&hange", edtFields);
  cbxAgain = new QCheckBox("Configure a reader done before in this run a&gain", this);
  cbxAgain->setObjectName("cbxAgain");
  for (QPushButton* b : {btnTemplate, btnFirmware}) b->setFixedWidth(36);
  dlgTemplate = new TOpenDialog("Configuration files|*.json", "*.json", this);
  dlgTemplate->setObjectName("dlgTemplate");
  dlgFirmware = new TOpenDialog("KFW files|*.kfw", "*.kfw", this);
  dlgFirmware->setObjectName("dlgFirmware");

  lblState = new QLabel(this);
  lblState->setObjectName("lblState");
  lblState->setAlignment(Qt::AlignCenter);
  // The state word is drawn 3.2 times the normal size and bold. The label is two lines of that
  // font high, so the state box does not shrink when the text is short.
  QFont big = lblState->font();
  big.setPointSizeF(big.pointSizeF() * 3.2);
  big.setBold(true);
  lblState->setFont(big);
  lblState->setMinimumHeight(QFontMetrics(big).height() * 2);
  lblStateText = new QLabel(this);
  lblStateText->setObjectName("lblStateText");
  lblStateText->setAlignment(Qt::AlignCenter);
  lblStateText->setWordWrap(true);
  QFont mid = lblStateText->font();
  mid.setPointSizeF(mid.pointSizeF() * 1.3);
  lblStateText->setFont(mid);
  // Two wrapped lines plus 4 pixels are kept free, so a two-line message does not make the layout
  // jump.
  lblStateText->setMinimumHeight(QFontMetrics(mid).height() * 2 + 4);
  lblDone = new QLabel(this);
  lblDone->setObjectName("lblDone");
  lblFailed = new QLabel(this);
  lblFailed->setObjectName("lblFailed");
  QFont counter = mid;
  counter.setBold(true);
  lblDone->setFont(counter);
  lblFailed->setFont(counter);
  lstUnits = new QListWidget(this);
  lstUnits->setObjectName("lstUnits");
  lstUnits->setFocusPolicy(Qt::NoFocus);
  lstUnits->setMinimumHeight(QFontMetrics(lstUnits->font()).height() * (LastUnits + 1));

  btnStart = button("btnStart", "&Start");
  btnStop = button("btnStop", "St&op");
  // The text is left empty here. UpdateControls sets it to connect or pull, and the button is
  // shown only when demo readers were given.
  btnDemoReader = button("btnDemoReader", "");
  btnDemoReader->setVisible(FDemoReaders != nullptr);
  btnClose = button("btnClose", "&Close");
  connect(btnTemplate, &QPushButton::clicked, this, [this] {
    const QString name = dlgTemplate->Execute(this);
    if (!name.isEmpty()) edtTemplate->setText(name);
  });
  connect(btnFirmware, &QPushButton::clicked, this, [this] {
    const QString name = dlgFirmware->Execute(this);
    if (!name.isEmpty()) edtFirmware->setText(name);
  });
  connect(btnStart, &QPushButton::clicked, this, &TfrmStation::Start);
  connect(btnStop, &QPushButton::clicked, this, &TfrmStation::StopRun);
  connect(btnDemoReader, &QPushButton::clicked, this, &TfrmStation::btnDemoReaderClick);
  // Close goes through the overridden reject, so a running run is stopped before the dialog
  // closes.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Log and fields have no browse button, so column 2 of their rows stays empty.
  for (auto [l, e, b] : {std::tuple<QLabel*, QWidget*, QPushButton*>{lblTemplate, edtTemplate, btnTemplate},
                         {lblFirmware, edtFirmware, btnFirmware},
                         {lblLog, edtLog, nullptr},
                         {lblFields, edtFields, nullptr}}) {
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    if (b) grid->addWidget(b, row, 2);
    ++row;
  }
  grid->addWidget(lblAddressStart, row, 0);
  auto* addressRow = new QHBoxLayout;
  addressRow->addWidget(sedAddressStart);
  addressRow->addSpacing(16);
  addressRow->addWidget(cbxAgain);
  addressRow->addStretch();
  // The address row spans columns 1 and 2, under the edits and their buttons.
  grid->addLayout(addressRow, row, 1, 1, 2);
  layout->addLayout(grid);
  layout->addWidget(lblState);
  layout->addWidget(lblStateText);
  auto* counters = new QHBoxLayout;
  counters->addWidget(lblDone);
  counters->addStretch();
  counters->addWidget(lblFailed);
  layout->addLayout(counters);
  layout->addWidget(lstUnits);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDemoReader);
  buttons->addStretch();
  buttons->addWidget(btnStart);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);

  // Tab follows the form top to bottom, the buttons left to right.
  QWidget* order[] = {edtTemplate,     btnTemplate, edtFirmware,   btnFirmware, edtLog,  edtFields,
                      sedAddressStart, cbxAgain,    btnDemoReader, btnStart,    btnStop, btnClose};
  // Each call puts order[i] right after order[i-1]. Starting at 1 chains all twelve widgets in one
  // pass.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  SetState(TStationState::Stopped, {});
  UpdateCounters();
  UpdateControls();
}

// Runs on every showing. Texts built from res in the constructor are set again after
// TranslateWindow, so the state word and counters come in the language now current.
void TfrmStation::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  TranslateWindow(*this);
  SetState(FState, lblStateText->text());
  UpdateCounters();
  UpdateControls();
  // Centres over the parent. With a parent at (100,100) sized 800x600, its centre is (499,399). A
  // 400x300 dialog has a rect centre of (199,149), so the dialog moves to (300,250).
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  FitOnScreen(*this);
}

// FState is kept so that showEvent can draw the same state again. The colours come from
// StateStyle, and the rounded border is added here.
void TfrmStation::SetState(TStationState state, const QString& text) {
  FState = state;
  lblState->setText(res(StateText(state)));
  lblState->setStyleSheet(QString("QLabel { %1 border-radius: 6px; }").arg(StateStyle(state)));
  lblStateText->setText(text);
}

void TfrmStation::UpdateCounters() {
  lblDone->setText(res(txt::StationDoneCount) + QString::number(FDone));
  lblFailed->setText(res(txt::StationFailedCount) + QString::number(FFailed));
}

// The settings are locked while a run exists. Start also needs the worker idle, since another job
// may hold it. Stop is disabled once a close is pending, because the stop has then already been
// asked.
void TfrmStation::UpdateControls() {
  const bool running = Running();
  for (QWidget* w : std::initializer_list<QWidget*>{edtTemplate, btnTemplate, edtFirmware, btnFirmware, edtLog,
                                                    sedAddressStart, edtFields, cbxAgain})
    w->setEnabled(!running);
  btnStart->setEnabled(!running && !FWorker.Busy());
  btnStop->setEnabled(running && !FCloseWhenStopped);
  if (FDemoReaders)
    btnDemoReader->setText(res(FDemoReaders->Plugged() ? txt::StationPullReader : txt::StationConnectReader));
}

bool TfrmStation::Start() {
  // Refuses a second run, and refuses when the worker is busy with any job.
  if (Running() || FWorker.Busy()) return false;
  const std::string file = path(edtTemplate);
  if (file.empty()) {
    // With no template, the message shown is the template label's text with its & removed.
    Dialogs().ShowMessage(this, lblTemplate->text().remove('&'));
    return false;
  }
  const auto loaded = LoadConfigFile(file);
  // The message lists the file name, then each load error on its own line.
  if (!loaded.data) {
    QString text = qs(file);
    for (const auto& e : loaded.errors) text += "\n" + qs(e);
    Dialogs().ShowMessage(this, text);
    return false;
  }
  TStationTemplate tpl;
  tpl.config = *loaded.data;
  tpl.firmware = path(edtFirmware);
  tpl.addressStart = sedAddressStart->value();
  tpl.again = cbxAgain->isChecked();
  // Splits on commas, drops empty parts and keys of spaces only, and trims the rest. " a, ,b,"
  // gives "a" and "b". An empty field leaves the list empty, which the tooltip describes as every
  // field of the template.
  for (const QString& key : edtFields->text().split(',', Qt::SkipEmptyParts))
    if (!key.trimmed().isEmpty()) tpl.fields.push_back(key.trimmed().toStdString());

  auto station = std::make_unique<TStation>(FLink, *this);
  // Without a callback the name stays empty.
  station->InterfaceName = FInterfaceName ? FInterfaceName() : std::string();
  // Sleeps in short slices: a stop of the dialog or of the program ends them early.
  station->Pause = [this, s = station.get()](int ms) {
    // For 50 ms this sleeps 20, 20 and 10. A stop request on the worker is passed on to the
    // station's Stop, which ends the loop at the next check.
    for (int left = ms; left > 0 && !s->StopRequested(); left -= 20) {
      if (FWorker.StopRequested()) s->Stop();
      FWorker.Sleep(std::min(left, 20));
    }
  };
  // On any preparation error the errors are shown one per line. The new station is then dropped
  // and no run begins.
  if (const auto errors = station->Prepare(tpl, path(edtLog)); !errors.empty()) {
    QString text;
    for (const auto& e : errors) text += (text.isEmpty() ? "" : "\n") + qs(e);
    Dialogs().ShowMessage(this, text);
    return false;
  }
  // The callback sees the station before it is stored and before it runs.
  if (OnStationCreated) OnStationCreated(*station);
  FStation = std::move(station);
  // Each run starts with zero counters and an empty list.
  FDone = FFailed = 0;
  FCloseWhenStopped = false;
  lstUnits->clear();
  UpdateCounters();
  SetState(TStationState::Waiting, {});
  // The job keeps a plain pointer. In this file FStation is reset only in Finished, the second
  // function passed to Run, so the station outlives s->Run().
  TStation* s = FStation.get();
  // The job first calls release, which closes the main window's use of the link, then runs the
  // station. Finished is the completion step.
  FWorker.Run(
      [this, s] {
        if (FRelease) FRelease();
        s->Run();
      },
      [this] { Finished(); });
  UpdateControls();
  return true;
}

void TfrmStation::Finished() {
  // What the run ended on stays in view (a log that could not be written), the request to stop
  // does not.
  const bool stopAsked = FStation && FStation->StopRequested();
  // Resetting makes Running() false, which unlocks the settings in UpdateControls below.
  FStation.reset();
  if (OnRunEnded) OnRunEnded();
  SetState(TStationState::Stopped, stopAsked ? QString() : lblStateText->text());
  UpdateControls();
  // A close asked for during the run is carried out now that the run has ended.
  if (FCloseWhenStopped) {
    FCloseWhenStopped = false;
    // This calls the base reject directly, so the override's run and worker checks are not
    // consulted again.
    QDialog::reject();
  }
}

// Only asks the station to end. The run ends later through Finished, which clears the stopping
// text because a stop was requested.
void TfrmStation::StopRun() {
  if (!FStation) return;
  FStation->Stop();
  lblStateText->setText(res(txt::StationStopping));
  UpdateControls();
}

// Toggles the demo reader between plugged and pulled. UpdateControls then relabels the button.
void TfrmStation::btnDemoReaderClick() {
  if (!FDemoReaders) return;
  if (FDemoReaders->Plugged()) FDemoReaders->Pull();
  else FDemoReaders->Plug();
  UpdateControls();
}

// Esc and Close during a run stop it cleanly first (the unit in progress is logged as
// stopped); the dialog closes once the run has ended.
void TfrmStation::reject() {
  // During a run, the dialog is marked to close and the run is stopped. The dialog stays open
  // until Finished closes it.
  if (Running()) {
    FCloseWhenStopped = true;
    StopRun();
    return;
  }
  // With the worker busy on some other job, Esc and Close do nothing.
  if (!FWorker.Busy()) QDialog::reject();
}

// The window's close button while busy ignores the event and goes through reject. A run is then
// stopped and the window closes in Finished. With another job busy the window stays open.
void TfrmStation::closeEvent(QCloseEvent* e) {
  if (Running() || FWorker.Busy()) {
    e->ignore();
    reject();
  } else {
    QDialog::closeEvent(e);
  }
}

void TfrmStation::ShowState(TStationState state, const std::string& text) {
  // State and text are captured by value, because the posted call runs after this function has
  // returned and the caller's string may be gone.
  FWorker.Post(this, [this, state, text] {
    if (state == TStationState::Stopped) return;  // the run's end is shown once it has returned
    SetState(state, qs(text));
    UpdateControls();
  });
}

// Done counts as done, Skipped counts nowhere, and every other result counts as failed.
void TfrmStation::ShowUnit(const TStationUnit& u) {
  FWorker.Post(this, [this, u] {
    if (u.result == TUnitResult::Done) ++FDone;
    else if (u.result != TUnitResult::Skipped) ++FFailed;
    UpdateCounters();
    // A time longer than 11 characters loses its first 11, so "YYYY-MM-DD hh:mm:ss" shows as
    // "hh:mm:ss". A missing serial shows as "?".
    QString line = qs(u.time.size() > 11 ? u.time.substr(11) : u.time) + "  " + qs(u.serial.empty() ? "?" : u.serial);
    if (!u.name.empty()) line += "  \"" + qs(u.name) + "\"";
    // The address appears only when it is above zero.
    if (u.address > 0) line += "  #" + QString::number(u.address);
    line += "  " + qs(std::string(UnitResultText(u.result)));
    if (!u.reason.empty()) line += ": " + qs(u.reason);
    // The newest line goes on top. Lines beyond LastUnits are taken from the bottom and deleted,
    // since takeItem hands them over.
    lstUnits->insertItem(0, line);
    while (lstUnits->count() > LastUnits) delete lstUnits->takeItem(lstUnits->count() - 1);
  });
}

void TfrmStation::ShowFirmwareProgress(int sent, int blocks) {
  // Every tenth of the way: the window need not be woken for each block.
  if (blocks > 0 && sent != blocks && (sent * 10 / blocks) == ((sent - 1) * 10 / blocks)) return;
  // With 100 blocks, sent 1 to 9 give 0 on both sides of the check above and return. Sent 10 gives
  // 1 against 0 and posts, and so do 20, 30 and the last block. With blocks at zero or below,
  // every call posts.
  FWorker.Post(this, [this, sent, blocks] { lblStateText->setText(QString("%1 / %2").arg(sent).arg(blocks)); });
}

}  // namespace zat
