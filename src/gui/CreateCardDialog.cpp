// SPDX-License-Identifier: Apache-2.0
#include "gui/CreateCardDialog.h"

#include "base/TxtConst.h"
#include "gui/QtComponents.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace zat {

namespace {
// Between two polls of the desktop reader: short enough that a card is seen at once, long enough
// not to keep a core busy while no card is there.
constexpr int PollIntervalMs = 10;
// A dot running along: the line above says, in the user's language, what is awaited.
const char* const SearchFrames[] = {"\u25CF \u25CB \u25CB \u25CB", "\u25CB \u25CF \u25CB \u25CB",
                                    "\u25CB \u25CB \u25CF \u25CB", "\u25CB \u25CB \u25CB \u25CF"};
}  // namespace

TfrmCreateCard::TfrmCreateCard(TDesktopReader* desktop, TDemoCardTray* demoCards, TWorker& worker, QWidget* parent)
    : QDialog(parent), Logic(desktop, *this), FWorker(worker) {
  setObjectName("frmCreateCard");
  setWindowTitle("Create technological card");

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Image1 = new QLabel(Panel1);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(48, 48));
  Label1 = new QLabel("Present blank Mifare card to reader for programming it.", Panel1);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  imgAttention = new QLabel(Panel1);
  imgAttention->setObjectName("imgAttention");
  imgAttention->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
  imgOk = new QLabel(Panel1);
  imgOk->setObjectName("imgOk");
  imgOk->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
  lblMsg = new QLabel("lblMsg", Panel1);
  lblMsg->setObjectName("lblMsg");
  lblMsg->setWordWrap(true);
  anmSearching = new QLabel(Panel1);
  anmSearching->setObjectName("anmSearching");
  anmSearching->setMinimumWidth(140);
  // The message row has room for two lines whether a message shows or the searching: the long
  // messages (a card lifted, a reader unplugged) wrap in every language, and the dialog's size
  // is fixed.
  for (QLabel* l : {lblMsg, anmSearching}) l->setMinimumHeight(2 * l->fontMetrics().lineSpacing());
  lblReader = new QLabel(Panel1);
  lblReader->setObjectName("lblReader");
  lblReader->setWordWrap(true);
  cbxUseKeyAforWrite = new QCheckBox("Use Key A for write", Panel1);
  cbxUseKeyAforWrite->setObjectName("cbxUseKeyAforWrite");
  cbxUseKeyAforWrite->setChecked(true);
  cbxUseKeyAforWrite->setVisible(false);
  connect(cbxUseKeyAforWrite, &QCheckBox::toggled, this, [this](bool on) { Logic.cbxUseKeyAforWrite = on; });
  btnClose = new QPushButton("Close", this);  // both the default and the cancel button
  btnClose->setObjectName("btnClose");
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  Timer = new QTimer(this);
  Timer->setObjectName("Timer");
  Timer->setInterval(CardTimerIntervalMs);
  // While polling the core belongs to the worker: the job takes the tick at its next round.
  connect(Timer, &QTimer::timeout, this, [this] {
    if (FPolling) FTimerDue = true;
    else Logic.TimerTimer();
  });
  FAnimation.setInterval(250);
  connect(&FAnimation, &QTimer::timeout, this, &TfrmCreateCard::AnimationStep);

  auto* grid = new QGridLayout(Panel1);
  grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(Label1, 0, 1, 1, 2);
  auto* msgRow = new QHBoxLayout;
  msgRow->addWidget(imgAttention);
  msgRow->addWidget(imgOk);
  msgRow->addWidget(lblMsg, 1);
  msgRow->addWidget(anmSearching, 1);
  grid->addLayout(msgRow, 1, 1, 1, 2);
  grid->addWidget(lblReader, 2, 1, 1, 2);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1);
  if (demoCards) {
    // The demo's desk: lay a simulated card on the reader or take it away.
    auto* desk = new QGroupBox(this);
    desk->setObjectName("grbDemoCards");
    auto* row = new QHBoxLayout(desk);
    auto add = [&](const char* name, int text, auto fn) {
      auto* b = new QPushButton(desk);
      FDemoTexts.push_back({b, text});
      b->setObjectName(name);
      b->setAutoDefault(false);
      connect(b, &QPushButton::clicked, this, fn);
      row->addWidget(b);
    };
    add("btnDemoBlank", txt::DemoLayBlank, [demoCards] { demoCards->Lay(TDemoCard::Blank); });
    add("btnDemoWritten", txt::DemoLayWritten, [demoCards] { demoCards->Lay(TDemoCard::Written); });
    add("btnDemoForeign", txt::DemoLayForeign, [demoCards] { demoCards->Lay(TDemoCard::Foreign); });
    add("btnDemoLift", txt::DemoLift, [demoCards] { demoCards->Lift(); });
    FDemoTexts.push_back({desk, txt::DemoCards});
    layout->addWidget(desk);
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnClose);
  layout->addLayout(buttons);
  Label1->setMinimumWidth(360);
  ShowControls(Logic.Controls());
  // A dialog border: fixed at the size its texts need (again after each translation).
  setFixedSize(sizeHint().expandedTo(QSize(460, 0)));
}

void TfrmCreateCard::SetReader(TDesktopReader* desktop) { Logic.SetReader(desktop); }

void TfrmCreateCard::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  for (const auto& [widget, text] : FDemoTexts) {
    const QString t = QString::fromStdString(ResString(text));
    if (auto* box = qobject_cast<QGroupBox*>(widget)) box->setTitle(t);
    else if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(t);
  }
  lblReader->setText(Logic.Reader()
                         ? QString::fromStdString(ResString(txt::WaitingOnReader) + " " + Logic.Reader()->Name())
                         : QString());
  if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
  Logic.FormShow();
  if (FPollWanted) StartPolling();
}

void TfrmCreateCard::hideEvent(QHideEvent* e) {
  Logic.FormHide();
  QDialog::hideEvent(e);
}

// Polling starts once the dialog is shown: showing resets the logic, which must not happen
// under the worker.
void TfrmCreateCard::InstallIdleHandler() {
  FPollWanted = true;
  if (isVisible()) StartPolling();
}

void TfrmCreateCard::RemoveIdleHandler() {
  FPollWanted = false;
  if (!FPolling) return;
  FWorker.Stop();
  FPolling = false;
}

void TfrmCreateCard::StartPolling() {
  if (FPolling) return;
  FTimerDue = false;
  FPolling = FWorker.Run([this] { Poll(); }, [this] { FPolling = false; });
}

void TfrmCreateCard::Poll() {
  while (!FWorker.StopRequested()) {
    if (FTimerDue.exchange(false)) Logic.TimerTimer();
    bool done = true;
    const TCardStep step = Logic.IdleHandler(done);
    if (step.Outcome != TCardOutcome::None) FWorker.Post(this, [this, step] { LastStep = step; });
    if (done) return;
    FWorker.Sleep(PollIntervalMs);
  }
}

void TfrmCreateCard::reject() {
  if (!Logic.WriteInProgress()) QDialog::reject();
}

void TfrmCreateCard::closeEvent(QCloseEvent* e) {
  if (Logic.WriteInProgress()) e->ignore();
  else QDialog::closeEvent(e);
}

// The logic calls the view from the worker while polling and on the window's thread when the
// dialog is shown or hidden: Post does the one at once and queues the other.
void TfrmCreateCard::ShowControls(const TCreateCardControls& controls) {
  FWorker.Post(this, [this, controls] { ApplyControls(controls); });
}

void TfrmCreateCard::ApplyControls(const TCreateCardControls& c) {
  anmSearching->setVisible(c.anmSearchingVisible);
  if (c.anmSearchingActive && c.anmSearchingVisible) FAnimation.start();
  else FAnimation.stop();
  AnimationStep();
  imgAttention->setVisible(c.imgAttentionVisible);
  imgOk->setVisible(c.imgOkVisible);
  lblMsg->setText(QString::fromStdString(c.lblMsgCaption));
  lblMsg->setStyleSheet(c.lblMsgAlert ? "color: #c00000;" : "color: #0040c0;");
  lblMsg->setVisible(c.lblMsgVisible);
}

void TfrmCreateCard::AnimationStep() {
  anmSearching->setText(SearchFrames[FFrame]);
  if (FAnimation.isActive()) FFrame = (FFrame + 1) % 4;
}

void TfrmCreateCard::TranslateForm() {
  FWorker.Post(this, [this] { TranslateWindow(*this); });
}

void TfrmCreateCard::StartTimer(int intervalMs) {
  FWorker.Post(this, [this, intervalMs] { Timer->start(intervalMs); });
}
void TfrmCreateCard::StopTimer() {
  FWorker.Post(this, [this] { Timer->stop(); });
}
// Polling runs off the window's thread: nothing waits for the window.
void TfrmCreateCard::ProcessMessages() {}

}  // namespace zat
