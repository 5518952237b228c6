// SPDX-License-Identifier: Apache-2.0
#include "GuiFixture.h"
#include "gui/widgets/ActionList.h"
#include "gui/widgets/RadioGroup.h"
#include "gui/widgets/SpinEdit.h"
#include "gui/widgets/StatusBar.h"

#include <QLineEdit>
#include <QSignalSpy>

using namespace zat;
using namespace zat::testing;

// Each case starts from 10 in the range 1..20 and then types text: 99 is clamped to 20, while 0,
// letters and empty text all read as the minimum 1. Spaces around a number are ignored, so " 12 "
// gives 12.
TEST(SpinEdit, ClampsAndReadsBadTextAsTheMinimum) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"7", 7}, {"99", 20}, {"0", 1}, {"abc", 1}, {"", 1}, {" 12 ", 12}};
  for (const auto& c : cases) {
    TSpinEdit s;
    s.setRange(1, 20);
    s.setValue(10);
    s.lineEdit()->setText(c.text);
    s.interpretText();
    EXPECT_EQ(s.value(), c.value) << c.text;
  }
  TSpinEdit s;
  s.setRange(0, 58);
  // The spy counts valueChanged emissions: setting 70 from code in a 0..58 range must land on 58
  // and emit exactly once.
  QSignalSpy changed(&s, &QSpinBox::valueChanged);
  s.setValue(70);  // from code: clamped, and the change is announced
  EXPECT_EQ(s.value(), 58);
  EXPECT_EQ(changed.count(), 1);
}

TEST(RadioGroup, ItemIndexAndChanges) {
  TRadioGroup g;
  g.setItems({"a", "b", "c"});
  QSignalSpy changed(&g, &TRadioGroup::changed);
  g.setItemIndex(1);
  g.setItemIndex(1);  // no change, no signal
  g.setItemIndex(9);  // past the end: the last item
  EXPECT_EQ(g.itemIndex(), 2);
  g.button(0)->click();
  EXPECT_EQ(g.itemIndex(), 0);
  // There are three signals: 1 from the first set, 2 from the clamp of 9 and 0 from the click. The
  // repeated set of 1 emits nothing.
  ASSERT_EQ(changed.count(), 3);
  EXPECT_EQ(changed[0][0].toInt(), 1);
  EXPECT_EQ(changed[1][0].toInt(), 2);
  EXPECT_EQ(changed[2][0].toInt(), 0);
  g.setColumns(2);  // relaid out, selection kept
  EXPECT_EQ(g.itemIndex(), 0);
  EXPECT_TRUE(g.button(0)->isChecked());
  // An index of -1 clears the selection, so no button stays checked.
  g.setItemIndex(-1);
  EXPECT_EQ(g.itemIndex(), -1);
  EXPECT_FALSE(g.button(0)->isChecked());
}

TEST(StatusBar, PanelsKeepTheirWidthAndText) {
  TStatusBar bar;
  for (int w : {150, 200, 50}) bar.addPanel(w);
  bar.setPanelText(2, "Code=0,  ");
  EXPECT_EQ(bar.panelCount(), 3);
  EXPECT_EQ(bar.panelWidth(1), 200);
  EXPECT_EQ(bar.panelText(2), "Code=0,  ");
}

TEST(ActionList, UpdateHandlersRunWhenTheApplicationIsIdle) {
  TActionList list;
  TAction* a = list.add("actTest", "Test", "a hint");
  int runs = 0;
  bool state = false;
  a->OnUpdate = [&](TAction& self) {
    ++runs;
    self.setEnabled(state);
  };
  // RunIdle lets idle processing call OnUpdate, which copies state into the action. Enabling
  // therefore follows state only after the next idle pass.
  RunIdle();
  EXPECT_GT(runs, 0);
  EXPECT_FALSE(a->isEnabled());
  state = true;
  RunIdle();
  EXPECT_TRUE(a->isEnabled());
  // A menu item linked to the action follows it and triggers it.
  QAction item;
  // Once linked, triggering the menu item triggers the action once. The item's enabled state also
  // follows the action after an idle pass, as the last check shows.
  LinkToAction(&item, a);
  int triggered = 0;
  QObject::connect(a, &QAction::triggered, [&] { ++triggered; });
  item.trigger();
  EXPECT_EQ(triggered, 1);
  state = false;
  RunIdle();
  EXPECT_FALSE(item.isEnabled());
}
