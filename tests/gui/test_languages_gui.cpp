// SPDX-License-Identifier: Apache-2.0
// The shipped language file in the real windows: choosing languages back and forth, dialogs that
// translate themselves when shown, and every key of the file addressing a real component.
#include "GuiFixture.h"
#include "base/TxtConst.h"
#include "gui/BootLoaderDialog.h"
#include "gui/CompareDialog.h"
#include "gui/ConfigEditorForm.h"
#include "gui/LogWindow.h"
#include "gui/QtComponents.h"
#include "gui/ToolkitTexts.h"
#include "gui/WiegandSelectDialog.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/RadioGroup.h"
#include "i18n/LcUnitXE.h"
#include "settings/Utils.h"

#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>

using namespace zat;
using namespace zat::testing;

namespace {

class LanguageGuiTest : public GuiTest {
 protected:
  LanguageGuiTest() { languageFile = ZAT_LANGUAGE_FILE; }
  ~LanguageGuiTest() override {
    lcUnloadLanguage();
    UseToolkitTexts({});
  }

  void Choose(std::uint32_t lcid) {
    const auto& items = main().Languages();
    int index = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].iLCID == lcid) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << lcid;
    main().cbxSelectLanguage->setCurrentIndex(index);
    emit main().cbxSelectLanguage->activated(index);
  }
  QString groupTitle(const char* name) { return main().findChild<QGroupBox*>(name)->title().remove('&'); }
};

}  // namespace

TEST_F(LanguageGuiTest, NoLanguageChosenMeansBuiltInTexts) {
  Start();
  ASSERT_EQ(main().Languages().size(), 3u);
  EXPECT_EQ(main().Languages()[0].iLCID, 1033u);
  EXPECT_EQ(main().cbxSelectLanguage->currentIndex(), -1);
  EXPECT_EQ(groupTitle("GroupBox4"), "Wiegand Format");
  EXPECT_EQ(panel(3), "Code=0,  ");
}

TEST_F(LanguageGuiTest, SwitchingBackAndForth) {
  Start();
  Choose(1049);
  EXPECT_EQ(main().Settings().SettingLanguage, 1049);
  EXPECT_EQ(groupTitle("GroupBox4"), "Формат Wiegand");
  EXPECT_EQ(panel(3), "Код=0,  ");
  EXPECT_EQ(panel(0), "Port closed");  // set before the change: keeps its language
  EXPECT_EQ(main().cbxInterfaces->currentIndex(), 0);
  EXPECT_LE(main().width(), 1280);

  // Messages come in the new language too.
  main().InterfList().SetReadTimeout(50);
  reader().DropReplies(1000);
  Open();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"Считыватель не найден на текущем порту!"});

  Choose(1058);
  EXPECT_EQ(groupTitle("GroupBox5"), "Клавіатура");
  Choose(1033);
  EXPECT_EQ(groupTitle("GroupBox4"), "Wiegand Format");
  EXPECT_EQ(panel(3), "Code=0,  ");
}

TEST_F(LanguageGuiTest, TheStoredLanguageIsAppliedAtStartAndDialogsTranslateWhenShown) {
  { std::ofstream(settingsFile) << "[COMMON]\nLANGUAGE=1049\n"; }
  Start();
  EXPECT_EQ(main().cbxSelectLanguage->currentData().toInt(), 1049);
  EXPECT_EQ(groupTitle("GroupBox4"), "Формат Wiegand");
  TfrmWiegandStd& dlg = *windows->frmWiegandStd;
  EXPECT_EQ(dlg.windowTitle(), "Standard wiegand configurations");  // not shown yet
  dialogs.onModal = [](QDialog& d) {
    d.show();
    d.hide();
    return int(QDialog::Rejected);
  };
  main().Action("actSetWiegandStandard")->trigger();
  EXPECT_EQ(dlg.windowTitle(), "Стандартные форматы Wiegand");
  // The About box keeps its own texts.
  main().Action("actHelpAbout")->trigger();
  EXPECT_EQ(windows->frmAbout->windowTitle(), "About");
}

TEST_F(LanguageGuiTest, EveryKeyOfTheShippedFileAddressesAComponent) {
  Start();
  const std::string list = ::testing::TempDir() + "components-" + std::to_string(getpid()) + ".txt";
  std::ofstream(list) << DescribeComponents(windows->TranslatedWindows());
  const std::string command = std::string(ZAT_LC3TOOL) + " check " + ZAT_LANGUAGE_FILE + " --components " + list;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::remove(list.c_str());
}

// A question in the chosen language is answered in it too: Qt's own buttons follow the window,
// at start and on a switch, and go back to English with it.
TEST_F(LanguageGuiTest, QuestionButtonsSpeakTheChosenLanguage) {
  { std::ofstream(settingsFile) << "[COMMON]\nLANGUAGE=1049\n"; }
  Start();
  // The real question box, answered No from inside its own loop.
  const auto buttonsOfAQuestion = [this] {
    QStringList seen;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      for (auto b : {QMessageBox::Yes, QMessageBox::No}) seen << box->button(b)->text().remove('&');
      box->button(QMessageBox::No)->click();
    });
    TDialogs real;
    EXPECT_FALSE(real.Ask(&main(), "?"));
    return seen;
  };
  EXPECT_EQ(buttonsOfAQuestion(), (QStringList{"Да", "Нет"}));
  Choose(1058);
  EXPECT_EQ(buttonsOfAQuestion(), (QStringList{"Так", "Ні"}));
  Choose(1033);
  EXPECT_EQ(buttonsOfAQuestion(), (QStringList{"Yes", "No"}));
}

// The log and the compare list are not modal: they may be open when the language changes, and
// follow it like the main window, the compared values worded as the editor words them.
TEST_F(LanguageGuiTest, WindowsLeftOpenFollowTheLanguage) {
  Start();
  Open();
  const std::string file = ::testing::TempDir() + "cmp-" + std::to_string(getpid()) + ".json";
  dialogs.onSaveFile = [&] { return QString::fromStdString(file); };
  main().Action("actSaveConfigFile")->trigger();
  {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : {std::pair{"\"UseParity\": true", "\"UseParity\": false"},
                                   std::pair{"\"CardOrPin\": \"Card only\"", "\"CardOrPin\": \"PIN only\""}}) {
      const auto at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      text.replace(at, std::string(from).size(), to);
    }
    std::ofstream(file) << text;
  }
  main().actCompareWithFileExecute(QString::fromStdString(file));
  main().Action("actViewLog")->trigger();
  TfrmCompare& compare = main().CompareWindow();
  TfrmLog& log = main().LogWindow();
  ASSERT_TRUE(compare.isVisible() && log.isVisible());
  QTableWidget* table = compare.tblDifferences;
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(1, 0)->text(), "Card-Pin mode");
  EXPECT_EQ(table->item(1, 2)->text(), "PIN only");

  Choose(1049);
  EXPECT_EQ(compare.windowTitle(), "Сравнение с файлом");
  EXPECT_EQ(log.windowTitle(), "Журнал");
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "В файле");
  EXPECT_TRUE(compare.lblCompared->text().startsWith("Сравнение с ")) << compare.lblCompared->text().toStdString();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "Контроль чётности");
  EXPECT_EQ(table->item(0, 1)->text(), "вкл.");
  EXPECT_EQ(table->item(0, 2)->text(), "выкл.");
  EXPECT_EQ(table->item(1, 0)->text(), "Режим карта/PIN");
  EXPECT_EQ(table->item(1, 1)->text(), "Только карта");
  EXPECT_EQ(table->item(1, 2)->text(), "Только PIN");
  const FieldDef& parity = *FindField("UseParity");
  EXPECT_EQ(main().EditorForm().MarkWidget(parity)->toolTip(), "В файле: выкл.");
  EXPECT_TRUE(main().EditorForm().MarkWidget(parity)->property("differsFromFile").toBool());
  for (QWidget* w : std::initializer_list<QWidget*>{&compare, &log}) {
    RunIdle();
    EXPECT_TRUE(w->screen()->availableGeometry().contains(w->frameGeometry())) << w->objectName().toStdString();
  }

  // Marks gone with a new read: the list still follows, and no mark comes back.
  main().Action("actGetCommonConfig")->trigger();
  Settle();
  Choose(1058);
  EXPECT_EQ(table->item(0, 0)->text(), "Контроль парності");
  EXPECT_FALSE(main().EditorForm().MarkWidget(parity)->property("differsFromFile").toBool());
  std::remove(file.c_str());
}

// The connection rule holds in every language: a translated hint makes Qt copy an action's state
// onto its tool button, so the rule must set the actions, not the buttons.
TEST_F(LanguageGuiTest, ConnectedStateHoldsThroughEveryLanguage) {
  struct Case {
    std::uint32_t lcid;
    bool stored;     // at start from the settings file, or switched to while running
    bool connected;  // the state when the language arrives
  } cases[] = {
      {1049, true, false},  {1058, true, false},  {1033, true, false},  //
      {1049, false, false}, {1058, false, false}, {1049, false, true}, {1058, false, true}, {1033, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.lcid) + (c.stored ? " stored" : " switched") +
                 (c.connected ? ", connected" : ", disconnected"));
    windows.reset();
    context.reset();
    if (c.stored) std::ofstream(settingsFile) << "[COMMON]\nLANGUAGE=" << c.lcid << "\n";
    else std::remove(settingsFile.c_str());
    Start();
    if (c.connected) Open();
    if (!c.stored) Choose(c.lcid);
    RunIdle();
    const bool on = c.connected;
    EXPECT_EQ(main().tbnRefresh->isEnabled(), !on);
    EXPECT_EQ(main().tbnInterfaceOpen->isEnabled(), !on);
    EXPECT_EQ(main().cbxInterfaces->isEnabled(), !on);
    EXPECT_EQ(main().tbnInterfaceClose->isEnabled(), on);
    EXPECT_EQ(main().btnWriteConfig->isEnabled(), on);
    if (on) {
      // Still connected: Open and Refresh cannot be used to drop the working link.
      main().tbnInterfaceOpen->click();
      main().tbnRefresh->click();
      EXPECT_TRUE(main().ComPortOpened());
      EXPECT_TRUE(dialogs.messages.empty());
    }
  }
}

// Texts reach every panel as UTF-8: the desktop panel was decoded as Latin-1.
TEST_F(LanguageGuiTest, TranslatedTextsReachThePanelsWhole) {
  withDesktop = false;
  std::ofstream(settingsFile) << "[COMMON]\nLANGUAGE=1049\n";
  Start();
  EXPECT_EQ(panel(2), QString::fromStdString(ResString(txt::NoDesktopFound)));
  EXPECT_EQ(panel(2), "Настольный считыватель не найден");
  EXPECT_EQ(panel(0), "Порт закрыт");
  Open();
  EXPECT_EQ(panel(0), "Порт открыт");
}

// The window stays on its screen after every change of language (the offscreen screen is
// 800 x 600: smaller than the editor in any language) and at its start.
TEST_F(LanguageGuiTest, TheWindowStaysOnTheScreen) {
  Start();
  const QRect area = main().screen()->availableGeometry();
  EXPECT_TRUE(area.contains(main().frameGeometry())) << "at start";
  for (std::uint32_t lcid : {1049u, 1058u, 1033u, 1058u}) {
    Choose(lcid);
    EXPECT_TRUE(area.contains(main().frameGeometry())) << lcid;
    EXPECT_GE(main().maximumWidth(), area.width()) << "the window can be resized";
  }
}

// A status tip (the hint of the control under the mouse) does not hide the panels.
TEST_F(LanguageGuiTest, StatusTipsLeaveThePanelsInView) {
  Start();
  Open();
  main().sbrStatus->showMessage("a tool button's hint");
  RunIdle();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(main().sbrStatus->panel(i)->isVisible()) << i;
  EXPECT_EQ(panel(0), "Port opened");
}

// The firmware dialog's code panel has room for a code in every language, and the status bar
// lies wholly inside the dialog.
TEST_F(LanguageGuiTest, FirmwareDialogShowsItsCodeWhole) {
  Start();
  TfrmBootLoader& dlg = *windows->frmBootLoader;
  for (std::uint32_t lcid : {1033u, 1049u, 1058u}) {
    SCOPED_TRACE(lcid);
    Choose(lcid);
    dlg.show();
    RunIdle();
    dlg.ShowResultText(ResString(txt::Code) + "255");
    RunIdle();
    QLabel* code = dlg.sbrStatus->panel(1);
    EXPECT_GE(code->width(), code->sizeHint().width()) << code->text().toStdString();
    const QRect bar(dlg.sbrStatus->mapTo(&dlg, QPoint(0, 0)), dlg.sbrStatus->size());
    EXPECT_TRUE(dlg.rect().contains(bar));
    for (QLabel* p : {dlg.sbrStatus->panel(0), code})
      EXPECT_LE(p->mapTo(&dlg, QPoint(0, p->height())).y(), dlg.height());
    dlg.hide();
  }
}

// The card dialog's longest messages wrap inside its fixed size in every language: no line of
// them is cut off.
TEST_F(LanguageGuiTest, CardDialogShowsItsLongMessagesWhole) {
  Start();
  TfrmCreateCard& dlg = *windows->frmCreateCard;
  const std::map<std::uint32_t, QString> layBlank = {
      {1033u, "Lay blank card"}, {1049u, "Положить чистую карту"}, {1058u, "Покласти чисту картку"}};
  for (const auto& [lcid, blank] : layBlank) {
    SCOPED_TRACE(lcid);
    Choose(lcid);
    dlg.show();
    RunIdle();
    // The demo desk speaks the language too, and its last button stays inside the dialog.
    EXPECT_EQ(dlg.findChild<QPushButton*>("btnDemoBlank")->text(), blank);
    QPushButton* lift = dlg.findChild<QPushButton*>("btnDemoLift");
    EXPECT_LE(lift->mapTo(&dlg, QPoint(lift->width(), 0)).x(), dlg.width());
    for (const std::string& msg :
         {ResString(txt::CardKeysKept), ResString(txt::DesktopUnplugged) + " ACME Contactless Reader 00 00",
          ResString(txt::CardVerifyError), ResString(txt::NeedClearOrOldCard)}) {
      dlg.Logic.ShowMsg(true, msg, CardErrorShowMs);
      RunIdle();
      QLabel* l = dlg.lblMsg;
      EXPECT_LE(l->heightForWidth(l->width()), l->height()) << msg;
      EXPECT_LE(l->mapTo(&dlg, QPoint(0, l->height())).y(), dlg.height()) << msg;
    }
    dlg.Logic.TimerTimer();
    dlg.hide();
  }
}

namespace {
// The mnemonic of a caption: the character after a single '&', lower-cased; null when none.
QChar mnemonicOf(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}
}  // namespace

// Every menu and menu item, every frame of the editor and the Write button carry a mnemonic, and
// no two of them clash where they are pressed together (the menu bar with the window's own, the
// items of one menu), in every language.
TEST_F(LanguageGuiTest, MnemonicsInEveryLanguageWithoutClashes) {
  Start();
  for (std::uint32_t lcid : {1033u, 1049u, 1058u}) {
    SCOPED_TRACE(lcid);
    Choose(lcid);
    std::map<QChar, QString> window;
    auto add = [](std::map<QChar, QString>& scope, const QString& caption) {
      const QChar m = mnemonicOf(caption);
      EXPECT_FALSE(m.isNull()) << "no mnemonic: " << caption.toStdString();
      if (m.isNull()) return;
      const auto [it, fresh] = scope.emplace(m, caption);
      EXPECT_TRUE(fresh) << caption.toStdString() << " and " << it->second.toStdString() << " share "
                         << QString(m).toStdString();
    };
    for (QAction* menu : main().menuBar()->actions()) {
      add(window, menu->text());
      std::map<QChar, QString> items;
      for (QAction* item : menu->menu()->actions())
        if (!item->isSeparator() && item->isVisible()) add(items, item->text());
    }
    for (QGroupBox* g : main().findChildren<QGroupBox*>())
      if (g->window() == &main() && !qobject_cast<TRadioGroup*>(g) && !g->title().isEmpty()) add(window, g->title());
    add(window, main().btnWriteConfig->text());
    std::map<QChar, QString> firmware;
    for (QPushButton* b : {windows->frmBootLoader->btnLoadFirmware, windows->frmBootLoader->btnClose}) {
      windows->frmBootLoader->show();
      add(firmware, b->text());
      windows->frmBootLoader->hide();
    }
  }
}

// The keys: F5 reads, F6 writes, F7 and F8 open and close the interface, F10 opens the menu, and
// Alt+letter in a list goes to the mnemonics (Alt+U used to switch the window to Ukrainian).
TEST_F(LanguageGuiTest, KeysOfTheMainWindow) {
  Start();
  main().activateWindow();
  main().cbxInterfaces->setFocus();
  QTest::keyClick(&main(), Qt::Key_F7);
  Settle();
  ASSERT_TRUE(main().ComPortOpened());
  const auto requests = reader().Requests().size();
  QTest::keyClick(&main(), Qt::Key_F5);
  Settle();
  EXPECT_GT(reader().Requests().size(), requests) << "F5 read the reader";
  main().Editor().SetValue("sedReaderAdress", 9);
  QTest::keyClick(&main(), Qt::Key_F6);
  Settle();
  EXPECT_EQ(reader().Config()[98 - 54], 9) << "F6 wrote the configuration";
  QTest::keyClick(&main(), Qt::Key_F8);
  Settle();
  EXPECT_FALSE(main().ComPortOpened());

  main().cbxSelectLanguage->setFocus();
  const int before = main().cbxSelectLanguage->currentIndex();
  QTest::keyClick(main().cbxSelectLanguage, Qt::Key_U, Qt::AltModifier);
  RunIdle();
  EXPECT_EQ(main().cbxSelectLanguage->currentIndex(), before);
  EXPECT_EQ(groupTitle("GroupBox4"), "Wiegand Format");
  // It opened the Utilites menu instead.
  ASSERT_NE(main().menuBar()->activeAction(), nullptr);
  ASSERT_NE(main().menuBar()->activeAction()->menu(), nullptr);
  EXPECT_EQ(main().menuBar()->activeAction()->menu()->objectName(), "miUtilites");
  while (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  QTest::keyClick(main().menuBar(), Qt::Key_Escape);
  RunIdle();
  main().cbxInterfaces->setFocus();

  QTest::keyClick(&main(), Qt::Key_F10);
  RunIdle();
  EXPECT_EQ(main().menuBar()->activeAction(), main().menuBar()->actions().first());
}

// The keyboard visits the editor's fields in the window's order, column by column.
TEST_F(LanguageGuiTest, TabOrderFollowsTheWindow) {
  Start();
  auto fieldOf = [&](QWidget* w) {
    for (; w; w = w->parentWidget())
      if (const FieldDef* f = FindField(w->objectName().toStdString());
          f && f->control == w->objectName().toStdString())
        return FieldIndex(*f);
    return -1;
  };
  QWidget* first = main().EditorForm().Control(ConfigFields().front().control);
  int last = -1;
  std::vector<int> seen;
  QWidget* w = first;
  do {
    const int f = fieldOf(w);
    if (f >= 0 && f != last && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&main())) {
      seen.push_back(f);
      last = f;
    }
    w = w->nextInFocusChain();
  } while (w && w != first);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "fields out of the window's order";
}

// The presets dialog starts from its list, with OK as the default button, at every showing.
TEST_F(LanguageGuiTest, PresetsDialogFocusesItsListEachTime) {
  Start();
  TfrmWiegandStd& dlg = *windows->frmWiegandStd;
  for (int showing = 0; showing < 2; ++showing) {
    dlg.show();
    dlg.activateWindow();
    RunIdle();
    QWidget* focus = dlg.focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(dlg.rgrStandardWiegands->isAncestorOf(focus)) << focus->objectName().toStdString();
    EXPECT_TRUE(dlg.BitBtn2->isDefault());
    dlg.BitBtn1->setFocus();  // the user tabbed to Cancel and closed the dialog
    dlg.hide();
  }
}
