// SPDX-License-Identifier: Apache-2.0
// The engineer's workflow in the window: configuration files, compare, edited marks, the
// questions before values are lost, verified writes, the message line and the log.
#include "GuiFixture.h"
#include "gui/CompareDialog.h"
#include "gui/ConfigEditorForm.h"
#include "gui/LogWindow.h"
#include "gui/widgets/SpinEdit.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <sstream>

using namespace zat;
using namespace zat::testing;

namespace {

// Reads the whole file through the stream buffer, so line ends and JSON spacing stay as written.
std::string readAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces only the first occurrence of from. The ASSERT fails the test when the text is absent,
// so later checks never run on a file that was not changed. Inside a void helper, it returns from
// the helper only.
void replaceIn(const std::string& file, const std::string& from, const std::string& to) {
  std::string text = readAll(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  // A temporary ofstream truncates the file and writes the changed text back in place.
  std::ofstream(file) << text;
}

class WorkflowTest : public GuiTest {
 protected:
  // Each name carries the process id and a running counter, so parallel runs and repeated calls
  // within one test never share a file.
  std::string tempFile(const char* name) {
    return ::testing::TempDir() + "wf-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name;
  }
  TSpinEdit* address() { return qobject_cast<TSpinEdit*>(main().EditorForm().Control("sedReaderAdress")); }
  // interpretText makes the spin box take the line edit's text as typed input. The tests then see
  // the field marked as edited.
  void TypeAddress(int value) {
    address()->lineEdit()->setText(QString::number(value));
    address()->interpretText();
  }
  // Returns the widget that carries the edited and differsFromFile marks for the field with this
  // key.
  QWidget* mark(const char* key) { return main().EditorForm().MarkWidget(*FindField(key)); }
  // Each click or trigger is followed by Settle before any check of the reader, the editor or the
  // message line.
  void Write() {
    main().btnWriteConfig->click();
    Settle();
  }
  void Trigger(const char* action) {
    main().Action(action)->trigger();
    Settle();
  }
};

}  // namespace

TEST_F(WorkflowTest, SaveOpenAndRecentFiles) {
  Start();
  Open();
  EXPECT_TRUE(main().MessageLine().startsWith("Configuration read from ZAT-10 virtual S/N 0721-23-12345 at "));
  TypeAddress(42);
  const std::string file = tempFile("saved.json");
  dialogs.onSaveFile = [&] { return QString::fromStdString(file); };
  Trigger("actSaveConfigFile");
  EXPECT_NE(readAll(file).find("\"ReaderAddress\": 42"), std::string::npos);
  EXPECT_EQ(main().MessageLine(), QString::fromStdString("Configuration saved to " + file));
  // After the save, the file is the one and only recent file.
  EXPECT_EQ(main().Settings().RecentFiles, std::vector<std::string>{file});

  // Another value in the editor, then the file opened again: its values, nothing sent.
  TypeAddress(7);
  // Requests are cleared here so that the check below shows that opening a file sends nothing to
  // the reader.
  reader().ClearRequests();
  // The open asks once because of the unwritten edit to 7, and true lets that edit go.
  dialogs.answers = {true};  // discard the edit
  dialogs.onOpenFile = [&] { return QString::fromStdString(file); };
  Trigger("actOpenConfigFile");
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(address()->value(), 42);
  EXPECT_TRUE(reader().Requests().empty());
  // The byte at index 98 - 54 of the reader's configuration still holds the reader's 5, because
  // only the editor took 42 from the file. After Write below, the same byte holds 42.
  EXPECT_EQ(reader().Config()[98 - 54], 5);
  EXPECT_TRUE(main().MessageLine().startsWith(QString::fromStdString("Configuration opened from " + file)));
  EXPECT_FALSE(mark("ReaderAddress")->property("edited").toBool());  // as opened
  EXPECT_TRUE(main().HasUnwrittenValues());                          // but not on the reader

  // Write sends it; the reader keeps its own name.
  Write();
  EXPECT_EQ(reader().Config()[98 - 54], 42);
  EXPECT_FALSE(main().HasUnwrittenValues());
  EXPECT_TRUE(main().MessageLine().contains("verified"));
}

TEST_F(WorkflowTest, AFileThatDoesNotValidateIsRefusedWithEveryBadFieldAndTheEditorKept) {
  Start();
  Open();
  const std::string file = tempFile("bad.json");
  dialogs.onSaveFile = [&] { return QString::fromStdString(file); };
  Trigger("actSaveConfigFile");
  // Two fields are pushed out of range in the saved file. The single message must name both, so
  // validation does not stop at the first bad field.
  replaceIn(file, "\"FirstBit\": 0", "\"FirstBit\": 99");
  replaceIn(file, "\"ReaderAddress\": 5", "\"ReaderAddress\": 500");
  TypeAddress(9);
  dialogs.answers = {true};
  // Opening by name skips the file dialog. Even with true allowing the edit to go, a file that
  // fails validation leaves the editor at 9 and still marked as edited.
  main().actOpenConfigFileExecute(QString::fromStdString(file));
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("FirstBit: 99 is outside 0..58"));
  EXPECT_TRUE(dialogs.messages[0].contains("ReaderAddress: 500"));
  EXPECT_EQ(address()->value(), 9);
  EXPECT_TRUE(mark("ReaderAddress")->property("edited").toBool());
}

TEST_F(WorkflowTest, CompareMarksTheFieldsThatDifferAndListsThem) {
  Start();
  Open();
  const std::string file = tempFile("cmp.json");
  dialogs.onSaveFile = [&] { return QString::fromStdString(file); };
  Trigger("actSaveConfigFile");
  main().actCompareWithFileExecute(QString::fromStdString(file));
  EXPECT_EQ(main().MessageLine(), QString::fromStdString("Compared with " + file + ": no field differs"));
  EXPECT_EQ(main().CompareWindow().tblDifferences->rowCount(), 0);

  // Two fields now differ. Each row holds the caption, the value in the editor and the value in
  // the file, with booleans shown as on or off.
  replaceIn(file, "\"ReaderAddress\": 5", "\"ReaderAddress\": 9");
  replaceIn(file, "\"UseParity\": true", "\"UseParity\": false");
  main().actCompareWithFileExecute(QString::fromStdString(file));
  EXPECT_TRUE(main().MessageLine().endsWith(": 2 field(s) differ"));
  QTableWidget* table = main().CompareWindow().tblDifferences;
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "Use Parity");
  EXPECT_EQ(table->item(0, 1)->text(), "on");
  EXPECT_EQ(table->item(0, 2)->text(), "off");
  EXPECT_EQ(table->item(1, 0)->text(), "RS-485 address");
  EXPECT_EQ(table->item(1, 1)->text(), "5");
  EXPECT_EQ(table->item(1, 2)->text(), "9");
  EXPECT_TRUE(main().CompareWindow().isVisible());
  // In the editor itself: the two fields and no other.
  for (const auto& f : ConfigFields()) {
    // Every field is checked, so a differsFromFile mark on any other field fails the test.
    const bool expected = f.key == "ReaderAddress" || f.key == "UseParity";
    EXPECT_EQ(main().EditorForm().MarkWidget(f)->property("differsFromFile").toBool(), expected) << f.key;
  }
  EXPECT_EQ(mark("ReaderAddress")->toolTip(), "In the file: 9");
  // Reading the reader again makes the marks stale: they go.
  Trigger("actGetCommonConfig");
  EXPECT_FALSE(mark("ReaderAddress")->property("differsFromFile").toBool());
}

TEST_F(WorkflowTest, EditedFieldsAreMarkedUntilWritten) {
  Start();
  Open();
  EXPECT_FALSE(mark("ReaderAddress")->property("edited").toBool());
  TypeAddress(42);
  EXPECT_TRUE(mark("ReaderAddress")->property("edited").toBool());
  // The edit also shows as a bold font on the mark widget.
  EXPECT_TRUE(mark("ReaderAddress")->font().bold());
  qobject_cast<QCheckBox*>(main().EditorForm().Control("cbxReadCotag"))->click();
  EXPECT_TRUE(mark("CardTypes.ReadCotag")->property("edited").toBool());
  EXPECT_FALSE(mark("FirstBit")->property("edited").toBool());
  // Writing clears both the edited mark and the bold font.
  Write();
  EXPECT_FALSE(mark("ReaderAddress")->property("edited").toBool());
  EXPECT_FALSE(mark("ReaderAddress")->font().bold());
  EXPECT_FALSE(mark("CardTypes.ReadCotag")->property("edited").toBool());
}

TEST_F(WorkflowTest, QuestionsBeforeValuesAreLost) {
  // Each row names an action that would replace the editor's values, the answer to its question,
  // and whether requests must reach the reader. Answering false keeps the edit and sends nothing.
  struct Case {
    const char* what;
    const char* action;
    bool answer;
    bool requestsSent;
  } cases[] = {
      {"Read, kept", "actGetCommonConfig", false, false},
      {"Read, discarded", "actGetCommonConfig", true, true},
      {"Production Config, kept", "actGetProductionConfig", false, false},
      {"Production Config, discarded", "actGetProductionConfig", true, true},
  };
  Start();
  Open();
  for (const auto& c : cases) {
    // For any value from 0 up, value % 100 + 1 differs from the value: 5 becomes 6 and 100 becomes
    // 1. Each round therefore makes a real edit that the action would lose.
    TypeAddress(address()->value() % 100 + 1);
    const int edited = address()->value();
    reader().ClearRequests();
    dialogs.questions.clear();
    dialogs.answers = {c.answer};
    Trigger(c.action);
    EXPECT_EQ(dialogs.questions.size(), 1u) << c.what;
    EXPECT_EQ(!reader().Requests().empty(), c.requestsSent) << c.what;
    if (!c.requestsSent) { EXPECT_EQ(address()->value(), edited) << c.what; }
  }
  // Nothing to lose: no question.
  Trigger("actGetCommonConfig");
  dialogs.questions.clear();
  Trigger("actGetCommonConfig");
  EXPECT_TRUE(dialogs.questions.empty());

  // Closing with edits asks; No keeps the window.
  TypeAddress(address()->value() % 100 + 1);
  // Answering false to the close question keeps the window open while the edit is still there.
  dialogs.answers = {false};
  main().close();
  EXPECT_TRUE(main().isVisible());
  EXPECT_EQ(dialogs.questions.size(), 1u);
}

TEST_F(WorkflowTest, ResetAndProductionValuesAskFirst) {
  Start();
  Open();
  reader().ClearRequests();
  // Answering No to the reset question means nothing is sent to the reader.
  dialogs.answers = {false};
  Trigger("actResetToDefaultConfig");
  EXPECT_TRUE(reader().Requests().empty());
  EXPECT_EQ(dialogs.questions.back(), "Reset the reader to its default configuration? Its present settings are lost.");
  dialogs.answers = {true};
  Trigger("actResetToDefaultConfig");
  EXPECT_EQ(reader().Config(), reader().Defaults());
  EXPECT_TRUE(main().MessageLine().contains("reset to its default configuration"));

  // Production values: a banner until they are written, and writing them asks.
  Trigger("actGetProductionConfig");
  EXPECT_TRUE(main().ProductionShown());
  EXPECT_EQ(main().lblProduction->text(), "Production values: not written to the reader");
  dialogs.questions.clear();
  dialogs.answers = {false};
  reader().ClearRequests();
  // The first write is refused by answering No. The second is allowed, and then the banner goes.
  Write();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(reader().Requests().empty());
  dialogs.answers = {true};
  Write();
  EXPECT_FALSE(main().ProductionShown());
  EXPECT_FALSE(reader().Requests().empty());
}

TEST_F(WorkflowTest, AWriteTheReaderDidNotTakeIsAnErrorAndTheEditorKeepsTheValues) {
  Start();
  Open();
  // The virtual reader keeps the byte at index 98 - 54 unchanged on writes. The read-back
  // therefore still finds 5 where the address should have become 42.
  reader().KeepConfigBytes({98 - 54});
  TypeAddress(42);
  Write();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("did not take: ReaderAddress"));
  EXPECT_TRUE(main().MessageLine().contains("did not take: ReaderAddress"));
  // The message line carries the error property. The editor keeps 42 and the edited mark, so the
  // write can be retried.
  EXPECT_TRUE(main().lblMessage->property("error").toBool());
  EXPECT_EQ(address()->value(), 42);
  EXPECT_TRUE(mark("ReaderAddress")->property("edited").toBool());
  EXPECT_EQ(reader().Config()[98 - 54], 5);

  // Without verifying, the same write is taken on trust.
  main().Action("actVerifyWrites")->trigger();
  EXPECT_FALSE(main().Action("actVerifyWrites")->isChecked());
  Write();
  EXPECT_TRUE(main().MessageLine().contains("(not read back)"));
  EXPECT_FALSE(main().lblMessage->property("error").toBool());
}

TEST_F(WorkflowTest, OpeningAReaderCanKeepTheValuesOfAFile) {
  Start();
  Open();
  const std::string file = tempFile("keep.json");
  dialogs.onSaveFile = [&] { return QString::fromStdString(file); };
  TypeAddress(77);
  Trigger("actSaveConfigFile");
  // With the port closed, the file's values go into the editor with no reader behind them. The
  // answer true lets the unsaved state go if the open asks.
  Trigger("actClosePort");
  dialogs.answers = {true};
  main().actOpenConfigFileExecute(QString::fromStdString(file));
  // Opening reads the reader; the user keeps the file's values: they show as edits.
  dialogs.answers = {false};
  Open();
  EXPECT_EQ(address()->value(), 77);
  EXPECT_TRUE(mark("ReaderAddress")->property("edited").toBool());
  Write();
  // Writing sends the kept file value, so the byte at index 98 - 54 becomes 77.
  EXPECT_EQ(reader().Config()[98 - 54], 77);
}

TEST_F(WorkflowTest, TheLogKeepsEveryActionAndWithTraceEveryFrame) {
  // Set before Start so that the whole session is also written to this file. It is compared with
  // the log's text at the end.
  logFile = tempFile("session.log");
  Start();
  Open();
  TypeAddress(42);
  Write();
  const QStringList lines = main().Log().Lines();
  ASSERT_GE(lines.size(), 3);
  // time, interface, reader, what happened: one line each.
  const QRegularExpression line(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  LNK-U01 \(050-10-012349\)  .+  .+$)");
  for (const QString& l : lines) EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
  // The reader connected, then its configuration read: in the order they happened.
  EXPECT_TRUE(lines[0].endsWith("  Port opened")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("  Configuration read from ZAT-10 virtual")) << lines[1].toStdString();
  EXPECT_TRUE(lines.last().contains("ZAT-10 virtual S/N 0721-23-12345  Configuration written to"));
  // Frame lines stay out of the log until tracing is switched on in the log window.
  EXPECT_FALSE(main().Log().Text().contains("> FC"));

  // Ctrl+L, the menu item's key, from the main window.
  main().activateWindow();
  QTest::keyClick(&main(), Qt::Key_L, Qt::ControlModifier);
  TfrmLog& log = main().LogWindow();
  EXPECT_TRUE(log.isVisible());
  // Ticking the trace box makes the next read log each frame it sends (>) and receives (<) as hex
  // bytes.
  log.cbxTraceFrames->click();
  Trigger("actGetCommonConfig");
  const QString text = main().Log().Text();
  EXPECT_TRUE(text.contains(QRegularExpression(R"(  > FB \w\w \w\w)"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(R"(  < FC \w\w \w\w)"))) << text.toStdString();
  // RunIdle lets the log window catch up. Its plain text plus one final line end must equal the
  // log's text.
  RunIdle();
  EXPECT_EQ(log.memLog->toPlainText() + "\n", text);

  // --log: the same lines in the file, as they happened.
  EXPECT_EQ(QString::fromStdString(readAll(logFile)), text);
  // Save log writes the whole log.
  const std::string saved = tempFile("saved.log");
  dialogs.onSaveFile = [&] { return QString::fromStdString(saved); };
  // Save log goes through the save dialog hook and must write the full log text unchanged.
  log.btnSaveLog->click();
  EXPECT_EQ(QString::fromStdString(readAll(saved)), main().Log().Text());
}
