// SPDX-License-Identifier: Apache-2.0
#include "GuiFixture.h"
#include "gui/ConfigEditorForm.h"
#include "gui/widgets/SpinEdit.h"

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
