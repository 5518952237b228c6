// SPDX-License-Identifier: Apache-2.0
#include "GuiFixture.h"
#include "card/Dtk40Reader.h"
#include "gui/ConfigEditorForm.h"
#include "gui/widgets/SpinEdit.h"

#include <QCloseEvent>
#include <QMenu>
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

// A second family of desktop readers, as PC/SC readers come: one more simulated reader by name.
struct OneMoreReader final : TDesktopReaderFamily {
  sim::SimDesktopReader reader{sim::DemoDtK41Serial};
  std::vector<std::string> List() override { return {"Sim PCD 00 00"}; }
  std::unique_ptr<TDesktopReader> Open(const std::string& name) override {
    if (name != "Sim PCD 00 00") return nullptr;
    reader.OpenByNum(0);
    return std::make_unique<TDtk40Reader>(reader, name);
  }
};

}  // namespace

// The desktop readers in "Utilites -> Desktop reader": every one listed, the opened one checked;
// the one chosen there is in panel 2, in the card dialog, in the settings, and gets the cards.
TEST_F(GuiTest, TheChosenDesktopReaderGetsTheCards) {
  OneMoreReader more;
  pcsc = &more;
  Start();
  EXPECT_EQ(panel(2), "DT-K40 No.8107204321");
  auto* menu = main().findChild<QMenu*>("miDesktopReaders");
  ASSERT_NE(menu, nullptr);
  auto items = [&] {
    std::vector<std::pair<QString, bool>> out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out.emplace_back(a->text(), a->isChecked());
    return out;
  };
  using Items = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(items(), (Items{{"DT-K40 No.8107204321", true}, {"Sim PCD 00 00", false}, {"Open Reader", false}}));

  menu->actions().at(1)->trigger();
  EXPECT_EQ(panel(2), "Sim PCD 00 00");
  EXPECT_EQ(items(), (Items{{"DT-K40 No.8107204321", false}, {"Sim PCD 00 00", true}, {"Open Reader", false}}));
  EXPECT_EQ(main().Settings().SettingDesktopReader, "Sim PCD 00 00");

  TfrmCreateCard& dlg = *windows->frmCreateCard;
  auto onChosen = sim::MakeDemoCard(sim::DemoCardKind::Blank, 1);
  auto onOther = sim::MakeDemoCard(sim::DemoCardKind::Blank, 2);
  dialogs.onModal = [&](QDialog& d) {
    d.show();
    EXPECT_EQ(dlg.lblReader->text(), "Waiting on reader: Sim PCD 00 00");
    desk.Lay(onOther);
    more.reader.Lay(onChosen);
    EXPECT_TRUE(waitForOutcome(dlg));
    EXPECT_EQ(dlg.LastStep.Outcome, TCardOutcome::Created);
    EXPECT_EQ(dlg.LastStep.Uid, onChosen->Uid());
    d.hide();
    return int(QDialog::Rejected);
  };
  main().Action("actCreateTechnoCard")->trigger();
  EXPECT_EQ(onChosen->Block(11), TechnoTrailer());
  EXPECT_EQ(onOther->Block(11)[6], 0xFF) << "the reader not chosen is left alone";
}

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
