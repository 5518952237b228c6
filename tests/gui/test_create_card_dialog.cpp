// SPDX-License-Identifier: Apache-2.0
#include "GuiFixture.h"
#include "gui/ConfigEditorForm.h"
#include "gui/widgets/SpinEdit.h"

#include <QCloseEvent>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace zat;
using namespace zat::testing;

namespace {

// Runs the event loop until the dialog has handled a card (or a second has passed).
bool waitForOutcome(TfrmCreateCard& dlg) {
  for (int i = 0; i < 100 && dlg.LastStep.Outcome == TCardOutcome::None; ++i) RunIdle(10);
  return dlg.LastStep.Outcome != TCardOutcome::None;
}

}  // namespace

TEST_F(GuiTest, NoDesktopReaderMeansNoCards) {
  withDesktop = false;
  Start();
  EXPECT_EQ(panel(2), "No Desktop found");
  EXPECT_FALSE(enabled("actCreateTechnoCard"));
}

TEST_F(GuiTest, CardsWrittenWhileTheDialogIsOpen) {
  Start();
  ASSERT_TRUE(enabled("actCreateTechnoCard"));
  // The configuration current when the command starts goes on the card.
  qobject_cast<TSpinEdit*>(main().EditorForm().Control("sedReaderAdress"))->setValue(77);
  TfrmCreateCard& dlg = *windows->frmCreateCard;
  auto blank = sim::MakeDemoCard(sim::DemoCardKind::Blank, 1);
  auto foreign = sim::MakeDemoCard(sim::DemoCardKind::ForeignKeys, 2);
  dialogs.onModal = [&](QDialog& d) {
    EXPECT_EQ(&d, &dlg);
    d.show();
    desk.Lay(blank);
    EXPECT_TRUE(waitForOutcome(dlg));
    EXPECT_EQ(dlg.LastStep.Outcome, TCardOutcome::Created);
    EXPECT_EQ(dlg.lblMsg->text(), "Technological card created successfully !");
    EXPECT_TRUE(dlg.imgOk->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.imgAttention->isVisibleTo(&dlg));
    dlg.LastStep = {};
    desk.Lift();  // the reader must see the field empty before the next card counts as new
    RunIdle(50);
    desk.Lay(foreign);
    EXPECT_TRUE(waitForOutcome(dlg));
    EXPECT_EQ(dlg.lblMsg->text(), "ERROR. Need clear or old technological card !");
    EXPECT_TRUE(dlg.imgAttention->isVisibleTo(&dlg));
    d.hide();
    return int(QDialog::Rejected);
  };
  main().Action("actCreateTechnoCard")->trigger();
  // Block 9 holds record bytes 90..105: the RS-485 address is record byte 98.
  EXPECT_EQ(blank->Block(9)[98 - 90], 77);
  const auto image = main().Actions().ReaderCfg.CardImage();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 16, blank->Block(8).begin()));
  EXPECT_EQ(blank->Block(11)[6], 0x78);
  // Closed: polling stopped, a new card is left alone.
  auto later = sim::MakeDemoCard(sim::DemoCardKind::Blank, 3);
  desk.Lay(later);
  RunIdle(50);
  EXPECT_EQ(later->Block(11)[6], 0xFF);
}

// The dialog polls on the worker: while a card is being written (the desktop reader held in the
// middle of the first block write) the window's loop goes on and the dialog refuses to close;
// after the write it closes as before.
TEST_F(GuiTest, TheCardDialogStaysOpenWhileACardIsWritten) {
  Start();
  TfrmCreateCard& dlg = *windows->frmCreateCard;
  std::atomic<bool> writing{false};
  std::atomic<bool> release{false};
  desk.BeforeCall = [&](sim::DtkCall call) {
    if (call != sim::DtkCall::MfcWriteBlock || writing.exchange(true)) return;
    // At most two seconds: a dialog that wrote on the window's thread would wait here for ever.
    for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  auto blank = sim::MakeDemoCard(sim::DemoCardKind::Blank, 1);
  dialogs.onModal = [&](QDialog& d) {
    d.show();
    LoopWatch watch;
    desk.Lay(blank);
    QElapsedTimer t;
    t.start();
    while (!writing && t.elapsed() < 2000) RunIdle(5);
    if (!writing) {
      ADD_FAILURE() << "no card was written";
      d.hide();
      return int(QDialog::Rejected);
    }
    EXPECT_TRUE(dlg.Logic.WriteInProgress());
    const int ticksBefore = watch.Ticks();
    RunIdle(50);  // the write is held: the loop must go on all the same
    EXPECT_GT(watch.Ticks(), ticksBefore);

    QTest::keyClick(&d, Qt::Key_Escape);
    QCloseEvent closeBox;
    QCoreApplication::sendEvent(&d, &closeBox);
    EXPECT_FALSE(closeBox.isAccepted());
    dlg.btnClose->click();
    d.reject();
    EXPECT_TRUE(d.isVisible());
    EXPECT_LT(watch.LongestGapMs(), 100);

    release = true;
    EXPECT_TRUE(waitForOutcome(dlg));
    EXPECT_EQ(dlg.LastStep.Outcome, TCardOutcome::Created);
    EXPECT_EQ(dlg.lblMsg->text(), "Technological card created successfully !");
    EXPECT_FALSE(dlg.Logic.WriteInProgress());
    dlg.btnClose->click();
    EXPECT_FALSE(d.isVisible());
    return int(QDialog::Rejected);
  };
  main().Action("actCreateTechnoCard")->trigger();
  EXPECT_FALSE(main().Worker().Busy());
  EXPECT_EQ(blank->Block(11)[6], 0x78);
}
