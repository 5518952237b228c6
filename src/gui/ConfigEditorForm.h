// SPDX-License-Identifier: Apache-2.0
#pragma once
// The editor's controls: one widget per field of the field table, named as the field's control,
// bound both ways to the editor model. A user's change goes to the model (which runs the
// interlocks); every change of the model, from whatever source, is shown by its widget.
#include "reader/ConfigEditor.h"

#include <QGridLayout>
#include <QLabel>
#include <QWidget>
#include <map>
#include <string>

namespace zat {

class TConfigEditorForm : public QObject {
  Q_OBJECT

 public:
  // Creates the widgets as children of owner (the window lays them out).
  TConfigEditorForm(TConfigEditor& editor, QWidget* owner);

  QWidget* Control(std::string_view name) const;
  // The label beside a spin edit (null for the other kinds).
  QLabel* Label(std::string_view name) const;
  // Lays the controls out on panel as the group table says: a column of groups beside the other,
  // each group's controls in the order of the field table. The window adds its own buttons to the
  // grid and the groups.
  QGridLayout* LayOut(QWidget* panel);
  // A group's box or panel after LayOut (null for the controls that sit directly in a column).
  QWidget* Group(std::string_view name) const;

  // Where a field's marks show: a spin edit's label, else the control itself. An edited field
  // (against what was last read, opened or written) is shown bold and has the property "edited";
  // a field that differs from a compared file is highlighted, has the property "differsFromFile"
  // and tells the file's value in its hint.
  QWidget* MarkWidget(const FieldDef& f) const;
  // The field's caption as the window shows it now (translated, without its mnemonic).
  QString Caption(const FieldDef& f) const;
  // A value of the field as the window words it now: a radio item's translated text, a check
  // box's state, a number.
  QString ValueText(const FieldDef& f, int value) const;
  void SetFileMarks(const std::map<const FieldDef*, QString>& fileValues);
  void ClearFileMarks() { SetFileMarks({}); }
  bool HasFileMarks() const { return !FFileValues.empty(); }

 private:
  void Show(const FieldDef& f);
  void ShowMarks(const FieldDef& f);

  TConfigEditor& FEditor;
  std::map<std::string, QWidget*, std::less<>> FControls;
  std::map<std::string, QLabel*, std::less<>> FLabels;
  std::map<std::string, QWidget*, std::less<>> FGroups;
  std::map<const FieldDef*, QString> FFileValues;
};

}  // namespace zat
