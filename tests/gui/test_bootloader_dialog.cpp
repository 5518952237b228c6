// SPDX-License-Identifier: Apache-2.0
#include "GuiFixture.h"

#include <unistd.h>
#include <QCloseEvent>
#include <QDir>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

using namespace zat;
using namespace zat::testing;

namespace {

// Writes size bytes of the pattern i*7+3 cut to a char, so the content depends on the offset;
// truncating lets reruns overwrite the file.
std::string writeFirmware(const std::string& name, std::size_t size) {
  // A folder per test process: ctest runs these tests side by side.
  const std::string dir = ::testing::TempDir() + "zatfw-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 3));
  return path;
}

}  // namespace

// The action stays disabled until the link is open; onModal stands in for the dialog's modal run,
// driving it step by step and then returning Rejected.
TEST_F(GuiTest, FirmwareUpgradeFromTheMainWindow) {
  Start();
  EXPECT_FALSE(enabled("actStartBootloader"));
  Open();
  ASSERT_TRUE(enabled("actStartBootloader"));
  TfrmBootLoader& dlg = *windows->frmBootLoader;
  const std::string path = writeFirmware("gui-fw.kfw", 1300);
  dialogs.onOpenFile = [&] { return QString::fromStdString(path); };
  dialogs.onModal = [&](QDialog& d) {
    EXPECT_EQ(&d, &dlg);
    d.show();
    RunIdle();
    EXPECT_FALSE(dlg.actStartLoader->isEnabled());  // no file yet
    dlg.btnOpenFile->click();
    RunIdle();
    EXPECT_TRUE(dlg.actStartLoader->isEnabled());
    EXPECT_EQ(dlg.edtInputFile->text().toStdString(), path);
    // 1300 bytes hold 2 whole 512-byte blocks, so the progress maximum is 2.
    EXPECT_EQ(dlg.pgbDownloadProgress->maximum(), 2);
    dlg.cbxStartApplication->setChecked(true);
    dlg.btnLoadFirmware->click();
    // Settle lets the upload finish before the dialog is hidden.
    Settle();
    d.hide();
    return int(QDialog::Rejected);
  };
  main().Action("actStartBootloader")->trigger();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Firmware upgrade complited !"});
  const auto fw = reader().Firmware();
  EXPECT_EQ(fw.name, "gui-fw.kfw");
  EXPECT_EQ(fw.image.size(), 1300u);
  EXPECT_TRUE(fw.finished);
  EXPECT_TRUE(fw.applicationStarted);
  EXPECT_TRUE(dlg.Loader.AppStarted);
  EXPECT_EQ(dlg.sbrStatus->panelText(1), "Code=0");
  EXPECT_EQ(dlg.pgbDownloadProgress->value(), 0);
  EXPECT_TRUE(dlg.btnLoadFirmware->isEnabled());
  EXPECT_TRUE(dlg.btnClose->isEnabled());
}

// Without Open there is no link, so a chosen file alone does not enable the start action; an empty
// path from the chooser counts as a cancel and clears the file.
TEST_F(GuiTest, FirmwareUploadNeedsALinkAndAFile) {
  Start();
  TfrmBootLoader& dlg = *windows->frmBootLoader;
  dialogs.onOpenFile = [&] { return QString::fromStdString(writeFirmware("gui-fw2.kfw", 100)); };
  dlg.actOpenFileExecute();
  RunIdle();
  EXPECT_TRUE(dlg.File.FileOpened);
  EXPECT_FALSE(dlg.actStartLoader->isEnabled());  // no link
  dialogs.onOpenFile = [] { return QString(); };  // cancelled: no file stays chosen
  dlg.actOpenFileExecute();
  RunIdle();
  EXPECT_FALSE(dlg.File.FileOpened);
  // Calling execute directly, past the disabled action, still only shows the missing-file message.
  dlg.actStartLoaderExecute();
  Settle();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Open Firmware file first !"});
}

TEST_F(GuiTest, RefusedFirmwareName) {
  Start();
  Open();
  // The reader refuses the start with status 7: the message and "Code=7" are shown, nothing is
  // written, and the load button comes back.
  reader().SetBootStartStatus(7);
  TfrmBootLoader& dlg = *windows->frmBootLoader;
  dialogs.onOpenFile = [&] { return QString::fromStdString(writeFirmware("gui-old.kfw", 600)); };
  dlg.actOpenFileExecute();
  dlg.actStartLoaderExecute();
  Settle();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Incorrect version of boot file !"});
  EXPECT_EQ(dlg.sbrStatus->panelText(1), "Code=7");
  EXPECT_TRUE(reader().Firmware().image.empty());
  EXPECT_TRUE(dlg.btnLoadFirmware->isEnabled());
}

// While the upload runs the dialog stays open whatever the user tries (Esc, the close box, the
// close button, reject), the main window cannot close the port under it, and the window's loop
// goes on; the upload then ends as it would have.
TEST_F(GuiTest, TheFirmwareDialogStaysOpenDuringTheUpload) {
  Start();
  Open();
  // A 20 ms delay per reply stretches 40 blocks out long enough to try closing the dialog while
  // the upload runs, once two blocks are in.
  reader().SetReplyDelay(std::chrono::milliseconds(20));
  TfrmBootLoader& dlg = *windows->frmBootLoader;
  const std::string path = writeFirmware("gui-busy.kfw", 40 * 512);
  dialogs.onOpenFile = [&] { return QString::fromStdString(path); };
  dlg.show();
  dlg.actOpenFileExecute();
  RunIdle();
  // Records the gaps between turns of the event loop; the check below requires each gap to stay
  // under 100 ms through the whole upload.
  LoopWatch watch;
  dlg.btnLoadFirmware->click();
  ASSERT_TRUE(main().Worker().Busy());
  while (main().Worker().Busy() && dlg.pgbDownloadProgress->value() < 2) RunIdle(5);
  ASSERT_TRUE(main().Worker().Busy()) << "the upload ended before the test could try to close the dialog";

  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_TRUE(dlg.isVisible()) << "Esc";
  QCloseEvent closeBox;
  QCoreApplication::sendEvent(&dlg, &closeBox);
  // The close box is ignored rather than accepted while the worker is busy.
  EXPECT_FALSE(closeBox.isAccepted());
  EXPECT_TRUE(dlg.isVisible()) << "close box";
  dlg.btnClose->click();
  dlg.reject();
  EXPECT_TRUE(dlg.isVisible()) << "reject";
  EXPECT_FALSE(dlg.btnClose->isEnabled());
  // Closing the port during the upload must leave the interface open.
  main().Action("actClosePort")->trigger();
  RunIdle(20);
  EXPECT_TRUE(main().InterfList().Opened());

  // Waits for the worker to finish; the dialog must then end just as an undisturbed upload would.
  ASSERT_TRUE(WaitForWorker(main().Worker()));
  EXPECT_LT(watch.LongestGapMs(), 100);
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Firmware upgrade complited !"});
  EXPECT_EQ(dlg.LastOutcome.kind, TUploadOutcome::Kind::Completed);
  EXPECT_EQ(dlg.LastOutcome.blocksSent, 40);
  EXPECT_EQ(reader().Firmware().image.size(), 40u * 512);
  EXPECT_TRUE(reader().Firmware().finished);
  EXPECT_EQ(dlg.pgbDownloadProgress->value(), 0);
  EXPECT_TRUE(dlg.btnClose->isEnabled());
  EXPECT_TRUE(dlg.btnLoadFirmware->isEnabled());
  EXPECT_TRUE(main().InterfList().Opened());
  // Idle again: Esc closes it.
  QTest::keyClick(&dlg, Qt::Key_Escape);
  EXPECT_FALSE(dlg.isVisible());
}
