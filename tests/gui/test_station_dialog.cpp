// SPDX-License-Identifier: Apache-2.0
#include "FileHelpers.h"
#include "GuiFixture.h"
#include "reader/ConfigFile.h"

#include <QTest>
#include <filesystem>

using namespace zat;
using namespace zat::testing;

namespace {

int AddressOf(const sim::VirtualReader& r) {
  TReaderConfig c;
  c.StoreConfig(r.Config());
  return DecodeField(*FindField("ReaderAddress"), c);
}

class StationDialogTest : public GuiTest {
 protected:
  StationDialogTest() : hand(rig.bus, 700) {
    demoReaders = &hand;
    hand.Prepare = [this](const std::shared_ptr<sim::VirtualReader>& r) { plugged.push_back(r); };
    dir = ::testing::TempDir() + "zatstation-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::filesystem::create_directories(dir);
    // The template: the virtual reader's own configuration.
    TReaderConfig record;
    record.StoreConfig(rig.reader->Config());
    TConfigEditor editor;
    editor.ShowConfig(record);
    editor.SetValue("sedKeyWaitTime", 15);
    putFile(dir + "/t.json", ConfigToJson(record, editor));
  }
  TfrmStation& dlg() { return *windows->frmStation; }
  // Runs the event loop until the state display shows text (at most 10 s).
  bool WaitForState(const QString& text) {
    QElapsedTimer t;
    t.start();
    while (dlg().lblState->text() != text && t.elapsed() < 10000) RunIdle(5);
    return dlg().lblState->text() == text;
  }
  void Fill(int address) {
    dlg().edtTemplate->setText(QString::fromStdString(dir + "/t.json"));
    dlg().edtLog->setText(QString::fromStdString(dir + "/log.csv"));
    dlg().sedAddressStart->setValue(address);
  }
  std::string Log() { return getFile(dir + "/log.csv"); }

  sim::DemoReaderHand hand;
  std::vector<std::shared_ptr<sim::VirtualReader>> plugged;  // every reader the hand connected
  std::string dir;
};

}  // namespace

// From the menu: readers connected with the demo button one after the other are configured with
// addresses counting up; the display, the counters and the list follow; Esc between readers
// ends the run and then closes the dialog.
TEST_F(StationDialogTest, ReadersInTurnFromTheUtilitiesMenu) {
  Start();
  QAction* item = main().findChild<QAction*>("miStation");
  ASSERT_NE(item, nullptr);
  bool shown = false;
  dialogs.onModal = [&](QDialog& d) {
    EXPECT_EQ(&d, &dlg());
    shown = true;
    d.show();
    RunIdle();
    EXPECT_EQ(dlg().lblState->text(), "STOPPED");
    EXPECT_FALSE(dlg().btnStop->isEnabled());
    EXPECT_TRUE(dlg().btnDemoReader->isVisible());
    Fill(20);
    dlg().btnDemoReader->click();  // the demo's own reader goes
    EXPECT_EQ(dlg().btnDemoReader->text(), "Connect a &reader");
    dlg().btnStart->click();
    EXPECT_TRUE(main().Worker().Busy());
    EXPECT_FALSE(dlg().btnStart->isEnabled());
    EXPECT_FALSE(dlg().edtTemplate->isEnabled());
    EXPECT_TRUE(WaitForState("WAITING"));
    RunIdle();
    EXPECT_FALSE(main().Action("actStation")->isEnabled());
    for (int i = 0; i < 3; ++i) {
      dlg().btnDemoReader->click();
      EXPECT_TRUE(WaitForState("DONE")) << i;
      dlg().btnDemoReader->click();
      EXPECT_TRUE(WaitForState("WAITING")) << i;
    }
    EXPECT_EQ(dlg().lblDone->text(), "Done: 3");
    EXPECT_EQ(dlg().lblFailed->text(), "Failed: 0");
    EXPECT_EQ(dlg().lstUnits->count(), 3);
    if (dlg().lstUnits->count() > 0) {
      const QString last = dlg().lstUnits->item(0)->text();
      EXPECT_TRUE(last.contains("#22  done")) << last.toStdString();
    }
    QTest::keyClick(&dlg(), Qt::Key_Escape);
    EXPECT_TRUE(WaitForWorker(main().Worker()));
    EXPECT_FALSE(dlg().isVisible());
    return int(QDialog::Rejected);
  };
  item->trigger();
  EXPECT_TRUE(shown);
  // The run ended with no adapter plugged in: the main window's box shows the list as it is now,
  // so that its indexes name the same interfaces as the link's.
  EXPECT_EQ(main().cbxInterfaces->count(), main().InterfList().Count());
  EXPECT_EQ(main().cbxInterfaces->count(), 0);
  ASSERT_EQ(plugged.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(AddressOf(*plugged[static_cast<std::size_t>(i)]), 20 + i);
  const std::string log = Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
  EXPECT_TRUE(dialogs.messages.empty());
}

// Esc in the middle of a reader does not close the dialog there: the run is stopped first, the
// reader logged as stopped, and the dialog closes once the run has ended.
TEST_F(StationDialogTest, EscInTheMiddleOfAReaderStopsCleanly) {
  Start();
  // Replies slow enough that the request under way cannot end before the checks below, even on
  // a loaded machine.
  hand.Prepare = [this](const std::shared_ptr<sim::VirtualReader>& r) {
    r->SetReplyDelay(std::chrono::milliseconds(500));
    plugged.push_back(r);
  };
  dialogs.onModal = [&](QDialog& d) {
    d.show();
    RunIdle();
    Fill(5);
    hand.Pull();
    dlg().btnStart->click();
    EXPECT_TRUE(WaitForState("WAITING"));
    hand.Plug();
    EXPECT_TRUE(WaitForState("WORKING"));
    QTest::keyClick(&dlg(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg().isVisible());
    EXPECT_EQ(dlg().lblStateText->text(), "Stopping...");
    EXPECT_TRUE(WaitForWorker(main().Worker()));
    EXPECT_FALSE(dlg().isVisible());
    return int(QDialog::Rejected);
  };
  const auto before = rig.reader->Config();
  main().Action("actStation")->trigger();
  const std::string log = Log();
  EXPECT_NE(log.find(",stopped,stopped by the operator at "), std::string::npos) << log;
  ASSERT_EQ(plugged.size(), 1u);
  EXPECT_EQ(plugged[0]->Config(), before);
}

TEST_F(StationDialogTest, ATemplateThatCannotBeUsedIsNamed) {
  Start();
  dialogs.onModal = [&](QDialog& d) {
    d.show();
    RunIdle();
    Fill(5);
    dlg().edtFields->setText("KeyWaitTime, Colour");
    dlg().btnStart->click();
    EXPECT_FALSE(main().Worker().Busy());
    dlg().edtFields->clear();
    dlg().edtTemplate->setText(QString::fromStdString(dir + "/missing.json"));
    dlg().btnStart->click();
    EXPECT_FALSE(main().Worker().Busy());
    d.hide();
    return int(QDialog::Rejected);
  };
  main().Action("actStation")->trigger();
  ASSERT_EQ(dialogs.messages.size(), 2u);
  EXPECT_EQ(dialogs.messages[0], "no field named Colour");
  EXPECT_TRUE(dialogs.messages[1].startsWith(QString::fromStdString(dir + "/missing.json")))
      << dialogs.messages[1].toStdString();
}
