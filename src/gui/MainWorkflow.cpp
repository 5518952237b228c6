// SPDX-License-Identifier: Apache-2.0
// The main window's workflow around the reader actions: configuration files (open, save, recent,
// compare), the questions before values are discarded, the message line and the log.
#include "base/StrngUtils.h"
#include "base/TxtConst.h"
#include "gui/CompareDialog.h"
#include "gui/ConfigEditorForm.h"
#include "gui/LogWindow.h"
#include "gui/Main.h"
#include "gui/widgets/Dialogs.h"
#include "reader/ConfigFile.h"

#include <QDir>
#include <QTime>
#include <map>
#include <optional>
#include <utility>

namespace zat {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string now() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }
// The configuration file given, or the one the user picks; nothing when none is picked or it does
// not validate (then every bad field is named to the user).
std::optional<std::pair<QString, ConfigFileData>> loadConfigFile(QWidget* parent, const QString& given) {
  const QString file =
      given.isEmpty() ? Dialogs().GetOpenFileName(parent, qs(ResString(txt::ConfigFilesFilter)), "json") : given;
  if (file.isEmpty()) return std::nullopt;
  auto loaded = LoadConfigFile(file.toStdString());
  if (!loaded.data) {
    Dialogs().ShowMessage(
        parent, qs(Format(ResString(txt::FileRefused), {file.toStdString()}) + "\n" + Join(loaded.errors, "\n")));
    return std::nullopt;
  }
  return std::pair{file, std::move(*loaded.data)};
}
}  // namespace

void TfrmMain::SayDone(const std::string& text, bool error) {
  lblMessage->setText(qs(text));
  lblMessage->setProperty("error", error);
  QPalette p = lblMessage->palette();
  p.setColor(QPalette::WindowText, error ? QColor(180, 0, 0) : palette().color(QPalette::WindowText));
  lblMessage->setPalette(p);
  FLog->Add(FOpenedInterface, sbrStatus->panelText(1), qs(text));
}

void TfrmMain::SetProductionShown(bool shown) {
  lblProduction->setText(qs(ResString(txt::ProductionBanner)));
  lblProduction->setVisible(shown);
}

bool TfrmMain::HasUnwrittenValues() const { return FFromFile || FEditor.AnyEdited(); }

bool TfrmMain::ConfirmDiscard() {
  return !HasUnwrittenValues() || Dialogs().Ask(this, qs(ResString(txt::AskDiscardEdits)));
}

void TfrmMain::ShowReport(const TActionReport& r) {
  using A = TActionReport::Action;
  if (r.code != 0) {
    FKeepValues.reset();
    SayDone(Format(ResString(txt::ActionFailed), {now(), ResString(txt::Code) + std::to_string(r.code)}), true);
    return;
  }
  switch (r.action) {
    case A::Read:
    case A::Production:
    case A::Reset:
      // The editor now holds what the reader reported: marks against a file are stale.
      FEditorForm->ClearFileMarks();
      FFromFile = false;
      SetProductionShown(r.action == A::Production);
      if (r.action == A::Read && FKeepValues) {
        const auto fields = ConfigFields();
        for (std::size_t i = 0; i < fields.size() && i < FKeepValues->size(); ++i)
          FEditor.SetValue(fields[i], (*FKeepValues)[i]);
      }
      FKeepValues.reset();
      SayDone(Format(ResString(r.action == A::Read         ? txt::ReadDone
                               : r.action == A::Production ? txt::ProductionRead
                                                           : txt::ResetDone),
                     {r.reader, now()}));
      break;
    case A::Write:
      if (!r.notTaken.empty()) {
        // The editor keeps the engineer's values, still marked as not on the reader.
        const std::string text = Format(ResString(txt::WriteNotTaken), {r.reader, now(), Join(r.notTaken, ", ")});
        SayDone(text, true);
        Dialogs().ShowMessage(this, qs(text));
        break;
      }
      FEditor.MarkUnedited();
      FFromFile = false;
      SetProductionShown(false);
      SayDone(Format(ResString(r.verified ? txt::WriteVerified : txt::WriteUnverified), {r.reader, now()}));
      break;
  }
}

void TfrmMain::actOpenConfigFileExecute(const QString& given) {
  if (FWorker->Busy() || !ConfirmDiscard()) return;
  // Nothing of a file that does not validate reaches the editor.
  const auto loaded = loadConfigFile(this, given);
  if (!loaded) return;
  const auto& [file, data] = *loaded;
  // The fields only: the name and the bytes the program does not know stay those of the reader
  // that will be written.
  ApplyConfigFile(data, FActions->ReaderCfg, FEditor, TFileRecord::FieldsOnly);
  FEditor.MarkUnedited();
  FEditorForm->ClearFileMarks();
  FFromFile = true;
  SetProductionShown(false);
  AddRecentFile(FSettings, file.toStdString());
  SayDone(Format(ResString(txt::FileOpened), {file.toStdString()}));
}

void TfrmMain::actSaveConfigFileExecute(const QString& given) {
  const QString file =
      given.isEmpty() ? Dialogs().GetSaveFileName(this, qs(ResString(txt::ConfigFilesFilter)), "json") : given;
  if (file.isEmpty()) return;
  TReaderConfig record = FActions->ReaderCfg;
  FEditor.CollectConfig(record);
  if (const auto ec = SaveConfigFile(file.toStdString(), record, FEditor)) {
    const std::string text = Format(ResString(txt::CannotWriteFile), {file.toStdString(), ec.message()});
    SayDone(text, true);
    Dialogs().ShowMessage(this, qs(text));
    return;
  }
  AddRecentFile(FSettings, file.toStdString());
  SayDone(Format(ResString(txt::FileSaved), {file.toStdString()}));
}

void TfrmMain::actCompareWithFileExecute(const QString& given) {
  const auto loaded = loadConfigFile(this, given);
  if (!loaded) return;
  const auto& [file, data] = *loaded;
  TComparison comparison{file, {}};
  for (const FieldDef* f : FEditor.DifferentFrom(data.values))
    comparison.differences.push_back({f, FEditor.Value(*f), data.values[static_cast<std::size_t>(FieldIndex(*f))]});
  FComparison = std::move(comparison);
  ShowComparison(true);
  SayDone(frmCompare->lblCompared->text().toStdString());
  AddRecentFile(FSettings, file.toStdString());
  frmCompare->show();
  frmCompare->raise();
}

// The list, and with it the marks in the editor, in the current language.
void TfrmMain::ShowComparison(bool withMarks) {
  if (!FComparison) return;
  std::map<const FieldDef*, QString> marks;
  QList<TfrmCompare::Row> rows;
  for (const auto& d : FComparison->differences) {
    const QString inFile = FEditorForm->ValueText(*d.field, d.inFile);
    marks[d.field] = qs(ResString(txt::HeadFile)) + ": " + inFile;
    rows.push_back({FEditorForm->Caption(*d.field), FEditorForm->ValueText(*d.field, d.editor), inFile});
  }
  if (withMarks) FEditorForm->SetFileMarks(marks);
  const std::string file = FComparison->file.toStdString();
  frmCompare->ShowDifferences(
      qs(rows.isEmpty() ? Format(ResString(txt::CompareSame), {file})
                        : Format(ResString(txt::CompareDiffers), {file, std::to_string(rows.size())})),
      rows);
}

void TfrmMain::RebuildRecentMenu() {
  FRecentMenu->clear();
  int n = 0;
  for (const auto& file : FSettings.RecentFiles) {
    const QString name = qs(file);
    QAction* a = FRecentMenu->addAction(QString("&%1 %2").arg(++n).arg(QDir::toNativeSeparators(name)));
    a->setObjectName(QString("miRecent%1").arg(n));
    a->setEnabled(!FWorker->Busy());
    connect(a, &QAction::triggered, this, [this, name] { actOpenConfigFileExecute(name); });
  }
  FRecentMenu->setEnabled(true);
}

void TfrmMain::actViewLogExecute() {
  frmLog->show();
  frmLog->raise();
  frmLog->activateWindow();
}

}  // namespace zat
