// SPDX-License-Identifier: Apache-2.0
#include "GuiFixture.h"
#include "base/TxtConst.h"
#include "gui/ConfigEditorForm.h"
#include "gui/widgets/RadioGroup.h"
#include "gui/widgets/SpinEdit.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace zat;
using namespace zat::testing;

namespace {

// The six actions that need an opened reader. The tests expect every one disabled while
// disconnected or after a failed exchange, and every one enabled once a reader has been opened.
const char* const ReaderActions[] = {"actGetCommonConfig", "actSetCommonConfig",     "actStartBootloader",
                                     "actWriteCriptoKey",  "actGetProductionConfig", "actResetToDefaultConfig"};

// Finds an editor control by its name and casts it to W. If the name is unknown or the widget is
// of another type, it throws instead of returning null, so the test stops with the control's name.
template <typename W>
W* control(TfrmMain& m, const char* name) {
  auto* w = qobject_cast<W*>(m.EditorForm().Control(name));
  if (!w) throw std::runtime_error(std::string("no control ") + name);
  return w;
}

}  // namespace

TEST_F(GuiTest, StartsDisconnectedWithTheAdapterListed) {
  Start();
  EXPECT_EQ(panel(0), "Port closed");
  EXPECT_EQ(panel(1), "");
  EXPECT_EQ(panel(2), "DT-K40 No.8107204321");
  EXPECT_EQ(panel(3), "Code=0,  ");
  ASSERT_EQ(main().cbxInterfaces->count(), 1);
  EXPECT_EQ(main().cbxInterfaces->currentText(), "LNK-U01 (050-10-012349)");
  EXPECT_FALSE(main().cbxInterfaces->isEditable());
  // The Tag rule while disconnected.
  EXPECT_TRUE(main().cbxInterfaces->isEnabled());
  EXPECT_TRUE(main().tbnRefresh->isEnabled());
  EXPECT_TRUE(main().tbnInterfaceOpen->isEnabled());
  EXPECT_FALSE(main().tbnInterfaceClose->isEnabled());
  EXPECT_FALSE(main().btnWriteConfig->isEnabled());
  for (const char* a : ReaderActions) EXPECT_FALSE(enabled(a)) << a;
  // The open-door pair follows "Use green LED" from the first showing.
  EXPECT_FALSE(main().EditorForm().Control("sedBeeperTime")->isEnabled());
  EXPECT_EQ(main().windowTitle(), "User utility for ZAT-xx series readers");
  EXPECT_LE(main().width(), 1280);
  EXPECT_LE(main().height(), 800);
}

TEST_F(GuiTest, OpenReadEditWrite) {
  Start();
  Open();
  EXPECT_EQ(panel(0), "Port opened");
  EXPECT_EQ(panel(1), "ZAT-10 virtual S/N 0721-23-12345");
  EXPECT_EQ(panel(3), "Code=0,  ");
  EXPECT_TRUE(main().ComPortOpened());
  for (const char* a : ReaderActions) EXPECT_TRUE(enabled(a)) << a;
  EXPECT_FALSE(main().cbxInterfaces->isEnabled());
  EXPECT_FALSE(main().tbnInterfaceOpen->isEnabled());
  EXPECT_TRUE(main().tbnInterfaceClose->isEnabled());
  EXPECT_TRUE(main().btnWriteConfig->isEnabled());
  // The simulated reader reports address 5 and speed choice 4, so these values prove that the
  // opening read filled the editor.
  EXPECT_EQ(control<TSpinEdit>(main(), "sedReaderAdress")->value(), 5);
  EXPECT_EQ(control<TRadioGroup>(main(), "rgrCommSpeed")->itemIndex(), 4);

  // Edits as a user makes them: typed text, a check box, a radio button.
  auto* address = control<TSpinEdit>(main(), "sedReaderAdress");
  // The text goes into the line edit and interpretText() then commits it to the spin box's value,
  // as typing and leaving the field would; the text alone would leave the value unchanged.
  address->lineEdit()->setText("42");
  address->interpretText();
  control<QCheckBox>(main(), "cbxReadCotag")->click();
  control<TRadioGroup>(main(), "rgrKeyFormat")->button(2)->click();
  main().btnWriteConfig->click();
  Settle();
  const auto cfg = reader().Config();
  // Config() is indexed from record byte 54, so the address at record byte 98 is cfg[44], the
  // Cotag check box is bit 0x20 of record byte 105 (cfg[51]), and the key format choice 2 is
  // record byte 92 (cfg[38]).
  EXPECT_EQ(cfg[98 - 54], 42);
  EXPECT_EQ(cfg[105 - 54] & 0x20, 0x20);
  EXPECT_EQ(cfg[92 - 54], 2);
  EXPECT_EQ(panel(3), "Code=0,  ");
  EXPECT_TRUE(dialogs.messages.empty());

  main().Action("actClosePort")->trigger();
  Settle();
  EXPECT_EQ(panel(0), "Port closed");
  EXPECT_EQ(panel(1), "ZAT-10 virtual S/N 0721-23-12345");  // kept after closing
  for (const char* a : ReaderActions) EXPECT_FALSE(enabled(a)) << a;
  EXPECT_TRUE(main().cbxInterfaces->isEnabled());
}

TEST_F(GuiTest, NoReaderOnThePort) {
  Start();
  main().InterfList().SetReadTimeout(50);
  reader().DropReplies(1000);
  Open();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Reader not found on current port!"});
  EXPECT_EQ(panel(0), "Port closed");
  EXPECT_EQ(panel(3), "Code=0,  ");
  EXPECT_FALSE(main().InterfList().Opened());
  EXPECT_TRUE(main().tbnInterfaceOpen->isEnabled());
}

TEST_F(GuiTest, IdentificationOfTheWrongLengthFailsTheOpeningAfterTheEditorWasFilled) {
  // An identification reply of 11 zero bytes is rejected. The configuration read that precedes it
  // has already filled the editor, so the address stays 5 while the port ends up not opened.
  reader().OverrideReply(cmd::GetIdent, std::vector<std::uint8_t>(11, 0));
  Start();
  Open();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Reader not found on current port!"});
  EXPECT_EQ(control<TSpinEdit>(main(), "sedReaderAdress")->value(), 5);  // filled by the read
  EXPECT_FALSE(main().ComPortOpened());
}

// A read time-out and a failed interface are told apart in the status bar: the second is not
// the reader's silence but the adapter gone.
TEST_F(GuiTest, AReadFailingWithTheAdapterUnpluggedSaysSo) {
  Start();
  Open();
  main().InterfList().SetReadTimeout(50);
  // The adapter is removed after a successful opening. Panel 3 then reports code 6 with the
  // interface text, not the silent-reader code 5, and the reader actions are disabled.
  rig.bus.Unplug(0);
  main().Action("actGetCommonConfig")->trigger();
  Settle();
  EXPECT_EQ(panel(3), "Code=6,  Interface failed: adapter unplugged or port gone");
  for (const char* a : ReaderActions) EXPECT_FALSE(enabled(a)) << a;
}

TEST_F(GuiTest, AFailedReadDisablesTheReaderActionsUntilReopened) {
  Start();
  Open();
  main().InterfList().SetReadTimeout(50);
  // Only one reply is lost, with a 50 ms time-out. Even so, the reader actions stay disabled after
  // the time-out until the port is closed and opened again, while Close stays usable.
  reader().DropReplies(1);
  main().Action("actGetCommonConfig")->trigger();
  Settle();
  EXPECT_EQ(panel(3), "Code=5,  ");
  for (const char* a : ReaderActions) EXPECT_FALSE(enabled(a)) << a;
  EXPECT_TRUE(main().tbnInterfaceClose->isEnabled());
  main().Action("actClosePort")->trigger();
  Settle();
  Open();
  for (const char* a : ReaderActions) EXPECT_TRUE(enabled(a)) << a;
}

TEST_F(GuiTest, NoInterfaceAtAll) {
  // With the only adapter unplugged before the start, the list is empty and Open returns without a
  // message or an opened link.
  rig.bus.Unplug(0);
  Start();
  EXPECT_EQ(main().cbxInterfaces->count(), 0);
  Open();  // does nothing
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_FALSE(main().InterfList().Opened());
}

TEST_F(GuiTest, WiegandPresetsOkAndCancel) {
  Start();
  TfrmWiegandStd& dlg = *windows->frmWiegandStd;
  EXPECT_EQ(dlg.rgrStandardWiegands->itemIndex(), 0);
  // OK with "Wiegand 32" after parity was on.
  dialogs.onModal = [](QDialog& d) {
    // Choice 1 gives last bit 31 and divider 16 and turns parity off. That in turn disables and
    // clears "even before", while the rotate-bytes box set beforehand is not touched by the
    // preset.
    static_cast<TfrmWiegandStd&>(d).rgrStandardWiegands->setItemIndex(1);
    return int(QDialog::Accepted);
  };
  control<QCheckBox>(main(), "cbxRotateBytes")->setChecked(true);
  main().Action("actSetWiegandStandard")->trigger();
  EXPECT_EQ(control<TSpinEdit>(main(), "sedLastBit")->value(), 31);
  EXPECT_EQ(control<TSpinEdit>(main(), "sedDividerBit")->value(), 16);
  EXPECT_FALSE(control<QCheckBox>(main(), "cbxUseParity")->isChecked());
  EXPECT_FALSE(control<QCheckBox>(main(), "cbxUseEvenBefore")->isEnabled());
  EXPECT_FALSE(control<QCheckBox>(main(), "cbxUseEvenBefore")->isChecked());
  EXPECT_TRUE(control<QCheckBox>(main(), "cbxRotateBytes")->isChecked());

  // Cancel after choosing "Wiegand 58": nothing changes; the choice is there next time.
  dialogs.onModal = [](QDialog& d) {
    // A rejected dialog leaves the editor as it was, but its list keeps choice 6. The next showing
    // starts from 6, and accepting it sets last bit 55.
    static_cast<TfrmWiegandStd&>(d).rgrStandardWiegands->setItemIndex(6);
    return int(QDialog::Rejected);
  };
  main().Action("actSetWiegandStandard")->trigger();
  EXPECT_EQ(control<TSpinEdit>(main(), "sedLastBit")->value(), 31);
  int seen = -1;
  dialogs.onModal = [&](QDialog& d) {
    seen = static_cast<TfrmWiegandStd&>(d).rgrStandardWiegands->itemIndex();
    return int(QDialog::Accepted);
  };
  main().Action("actSetWiegandStandard")->trigger();
  EXPECT_EQ(seen, 6);
  EXPECT_EQ(control<TSpinEdit>(main(), "sedLastBit")->value(), 55);
  EXPECT_TRUE(control<QCheckBox>(main(), "cbxUseEvenBefore")->isEnabled());
}

TEST_F(GuiTest, ClosingWithAnUnwritableSettingsFileStillClosesTheLink) {
  // The file cannot be created under /proc. Closing must still show exactly one message and close
  // the link before the window goes.
  settingsFile = "/proc/zatconfig-test/zatconfig.set";  // no one may write there, root included
  Start();
  Open();
  ASSERT_TRUE(main().InterfList().Opened());
  main().close();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], "Unable to write to /proc/zatconfig-test/zatconfig.set");
  EXPECT_FALSE(main().InterfList().Opened());
  EXPECT_FALSE(main().isVisible());
}

TEST_F(GuiTest, SettingsAreReadAtStartAndWrittenAtClose) {
  {
    std::FILE* f = std::fopen(settingsFile.c_str(), "w");
    // The language is stored in hex here and comes back in decimal (0x419 is 1049). The unknown
    // [MINE] section survives unchanged, and AUTOSAVE and the [INTERFACE] section are added by the
    // write.
    std::fputs("[COMMON]\nLANGUAGE=0x419\n[MINE]\nkeep=me\n", f);
    std::fclose(f);
  }
  Start();
  main().close();
  std::FILE* f = std::fopen(settingsFile.c_str(), "r");
  ASSERT_TRUE(f);
  char buf[256];
  const std::size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "[COMMON]\nLANGUAGE=1049\nAUTOSAVE=1\n[MINE]\nkeep=me\n[INTERFACE]\nCOM_PORT=\n");
}

TEST_F(GuiTest, TheConnectedStateFollowsTags) {
  Start();
  // Tag 2 marks a control enabled only while connected, and Tag 3 one enabled only while
  // disconnected. The line edit carries Tag 2 yet stays enabled in both states, because the rule
  // skips that kind of widget.
  auto* extra = new QCheckBox("extra", &main());
  extra->setProperty("Tag", 2);
  auto* other = new TSpinEdit(&main());
  other->setProperty("Tag", 3);
  auto* plain = new QLineEdit(&main());  // an edit field is not a kind the rule switches
  plain->setProperty("Tag", 2);
  main().SetConnectedState(true);
  EXPECT_TRUE(extra->isEnabled());
  EXPECT_FALSE(other->isEnabled());
  EXPECT_TRUE(plain->isEnabled());
  main().SetConnectedState(false);
  EXPECT_FALSE(extra->isEnabled());
  EXPECT_TRUE(other->isEnabled());
  EXPECT_TRUE(plain->isEnabled());
}

TEST_F(GuiTest, AnExceptionInAHandlerIsShownAndTheProgramGoesOn) {
  Start();
  // The exception leaves a queued handler, not a test call. It must end up as one shown message,
  // and the program must stay usable, as the later Open proves.
  QTimer::singleShot(0, [] { throw std::runtime_error("the device names cannot be read"); });
  RunIdle();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"the device names cannot be read"});
  Open();
  EXPECT_TRUE(main().ComPortOpened());
}

TEST_F(GuiTest, EnumerationFailureLeavesTheBoxEmpty) {
  // The listing fails at the window's first showing. The box stays empty and the one message names
  // the sysfs directory that was being read.
  serial.failListing = true;
  Start();  // the window's first showing lists the interfaces
  EXPECT_EQ(main().cbxInterfaces->count(), 0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("/sys/class/tty"));
}

// A sequence that waits for a reader runs off the window's thread: the window's loop goes on
// (a 5 ms timer keeps firing), the reader actions and the interface tools wait, disabled, and
// no second request can start. The bound is generous: it shows the loop alive, it is no speed
// figure.
TEST_F(GuiTest, TheWindowKeepsRunningWhileTheReaderIsSilent) {
  // One run per starting point: opening a silent reader, or reading from an opened one. The last
  // three fields are the expected status code, reader-action state and message after the worker
  // gives up.
  struct Case {
    const char* name;
    bool connectFirst;
    const char* action;
    QString panel3After;
    bool readerActionsAfter;
  };
  const Case cases[] = {
      {"open", false, "actOpenPort", "Code=0,  ", false},
      {"read", true, "actGetCommonConfig", "Code=5,  ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows.reset();
    reader().ClearFaults();
    Start();
    if (c.connectFirst) Open();
    // A 300 ms time-out with every reply dropped keeps the worker busy long enough for the second
    // trigger and the close below to arrive mid-sequence.
    main().InterfList().SetReadTimeout(300);
    reader().DropReplies(1000);
    reader().ClearRequests();
    bool allDisabled = true;
    bool toolsDisabled = true;
    int busyTicks = 0;
    LoopWatch watch;
    // Each loop tick is only judged while the worker is busy. One enabled action or tool on any
    // such tick turns the flags false for good.
    watch.OnTick = [&] {
      if (!main().Worker().Busy()) return;
      ++busyTicks;
      for (const char* a : ReaderActions) allDisabled = allDisabled && !enabled(a);
      toolsDisabled = toolsDisabled && !main().tbnInterfaceOpen->isEnabled() &&
                      !main().tbnInterfaceClose->isEnabled() && !main().cbxSelectLanguage->isEnabled();
    };
    main().Action(c.action)->trigger();
    ASSERT_TRUE(main().Worker().Busy());
    RunIdle(50);
    const auto requestsSoFar = reader().Requests().size();
    // Both of these come while the worker is busy and must be refused. The request count stays 1,
    // and the port keeps the state it had before the action.
    main().Action(c.action)->trigger();  // refused: one request at a time
    main().Action("actClosePort")->trigger();
    ASSERT_TRUE(WaitForWorker(main().Worker()));
    EXPECT_LT(watch.LongestGapMs(), 100);
    EXPECT_GT(busyTicks, 0);
    EXPECT_TRUE(allDisabled);
    EXPECT_TRUE(toolsDisabled);
    EXPECT_EQ(requestsSoFar, 1u);  // the first request, waiting for its reply
    EXPECT_EQ(reader().Requests().size(), 1u) << "a second sequence ran";
    EXPECT_EQ(panel(3), c.panel3After);
    for (const char* a : ReaderActions) EXPECT_EQ(enabled(a), c.readerActionsAfter) << a;
    EXPECT_EQ(main().InterfList().Opened(), c.connectFirst);  // Close port was refused
    // Open is usable exactly when the run did not start connected, because the refused close left
    // a connected port open.
    EXPECT_TRUE(main().tbnInterfaceOpen->isEnabled() != c.connectFirst);
  }
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Reader not found on current port!"});
}

// Closing the window, or ending the program, in the middle of a sequence: the sequence ends at
// its next step, nothing it would still show appears, the link is closed and nothing is left
// running.
TEST_F(GuiTest, ClosingInTheMiddleOfASequence) {
  for (const bool closeFirst : {true, false}) {
    SCOPED_TRACE(closeFirst ? "close" : "end of the program");
    windows.reset();
    reader().ClearFaults();
    dialogs.messages.clear();
    Start();
    reader().DropReplies(1000);
    // The dropped replies make the opening wait on its first request. After 30 ms the sequence is
    // surely mid-way when the window is closed or destroyed.
    main().Action("actOpenPort")->trigger();  // the silent reader: a second per request
    ASSERT_TRUE(main().Worker().Busy());
    RunIdle(30);
    if (closeFirst) {
      // Closing must stop the worker and close the link at once, not after the pending time-out.
      main().close();
      EXPECT_FALSE(main().isVisible());
      EXPECT_FALSE(main().Worker().Busy());
      EXPECT_FALSE(main().InterfList().Opened());
      RunIdle(30);
    }
    // Destroying the windows stands for the end of the program. The idle run afterwards gives any
    // late result a chance to show, and the message list must stay empty.
    windows.reset();
    RunIdle(30);
    EXPECT_TRUE(dialogs.messages.empty());
  }
}
