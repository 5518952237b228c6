// SPDX-License-Identifier: Apache-2.0
// The shipped language file in the real windows: choosing languages back and forth, dialogs that
// translate themselves when shown, and every key of the file addressing a real component.
#include "GuiFixture.h"
#include "gui/QtComponents.h"
#include "i18n/LcUnitXE.h"
#include "settings/Utils.h"

#include <QGroupBox>
#include <cstdlib>
#include <fstream>

using namespace zat;
using namespace zat::testing;

namespace {

class LanguageGuiTest : public GuiTest {
 protected:
  LanguageGuiTest() { languageFile = ZAT_LANGUAGE_FILE; }
  ~LanguageGuiTest() override { lcUnloadLanguage(); }

  void Choose(std::uint32_t lcid) {
    const auto& items = main().Languages();
    int index = -1;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].iLCID == lcid) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << lcid;
    main().cbxSelectLanguage->setCurrentIndex(index);
    emit main().cbxSelectLanguage->activated(index);
  }
  QString groupTitle(const char* name) { return main().findChild<QGroupBox*>(name)->title(); }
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
