// SPDX-License-Identifier: Apache-2.0
#include "gui/ConfigEditorForm.h"

#include "base/StrngUtils.h"
#include "base/TxtConst.h"
#include "gui/widgets/RadioGroup.h"
#include "gui/widgets/SpinEdit.h"
#include "reader/ConfigFile.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <vector>

namespace zat {

namespace {
// The explicit length lets a string_view that is not null-terminated be decoded as UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// For example, a field with eight items gets two columns, whatever its control is named.
int columnsOf(const FieldDef& f) {
  // Bit rates, card-and-PIN modes and colours read best in two columns.
  if (f.control == "rgrCommSpeed" || f.control == "rgrCardOrPin" || f.items.size() == 8) return 2;
  return 1;
}
}  // namespace

// One widget is created per field definition, each a child of owner. Every change is written back
// through FEditor.SetValue, and the model's notifications come back through Show.
TConfigEditorForm::TConfigEditorForm(TConfigEditor& editor, QWidget* owner) : QObject(owner), FEditor(editor) {
  for (const auto& f : ConfigFields()) {
    const QString name = qs(f.control);
    QWidget* w = nullptr;
    switch (f.kind) {
      case ControlKind::SpinEdit: {
        auto* s = new TSpinEdit(owner);
        s->setRange(f.min, f.max);
        s->setValue(editor.Value(f));
        // The lambdas hold f by reference, so every entry of ConfigFields() must outlive the form.
        connect(s, &QSpinBox::valueChanged, this, [this, &f](int v) { FEditor.SetValue(f, v); });
        auto* label = new QLabel(qs(f.caption), owner);
        label->setObjectName(f.label.empty() ? "lbl" + name.mid(3) : qs(f.label));  // sedFirstBit -> lblFirstBit
        label->setBuddy(s);
        // Only spin edits get a separate label; check boxes and radio groups carry their caption
        // themselves.
        FLabels.emplace(std::string(f.control), label);
        w = s;
        break;
      }
      case ControlKind::CheckBox: {
        auto* c = new QCheckBox(qs(f.caption), owner);
        c->setChecked(editor.Value(f) != 0);
        connect(c, &QCheckBox::toggled, this, [this, &f](bool on) { FEditor.SetValue(f, on ? 1 : 0); });
        w = c;
        break;
      }
      case ControlKind::RadioGroup: {
        auto* r = new TRadioGroup(owner);
        r->setTitle(qs(f.caption));
        QStringList items;
        for (auto item : f.items) items << qs(item);
        r->setColumns(columnsOf(f));
        r->setItems(items);
        r->setItemIndex(editor.Value(f));
        connect(r, &TRadioGroup::changed, this, [this, &f](int i) {
          // An index below zero means that no item is selected, and it is not written to the
          // model.
          if (i >= 0) FEditor.SetValue(f, i);
        });
        w = r;
        break;
      }
    }
    // Name, visibility and enabled state are set after the switch, the same way for every kind of
    // control.
    w->setObjectName(name);
    w->setVisible(f.visible);
    w->setEnabled(editor.Enabled(f));
    FControls.emplace(std::string(f.control), w);
  }
  // Subscribe routes every change in the model back through Show for that field.
  editor.Subscribe([this](const FieldDef& f) { Show(f); });
}

void TConfigEditorForm::Show(const FieldDef& f) {
  // Control is not checked for null: every field got its widget in the constructor.
  QWidget* w = Control(f.control);
  const int v = FEditor.Value(f);
  const QSignalBlocker block(w);  // the model already ran the rule; no echo back into it
  switch (f.kind) {
    case ControlKind::SpinEdit: static_cast<TSpinEdit*>(w)->setValue(v); break;
    case ControlKind::CheckBox: static_cast<QCheckBox*>(w)->setChecked(v != 0); break;
    case ControlKind::RadioGroup: static_cast<TRadioGroup*>(w)->setItemIndex(v); break;
  }
  w->setEnabled(FEditor.Enabled(f));
  // A spin edit's label follows its control's enabled state; check boxes and radio groups have no
  // label.
  if (auto* l = Label(f.control)) l->setEnabled(FEditor.Enabled(f));
  ShowMarks(f);
}

QWidget* TConfigEditorForm::MarkWidget(const FieldDef& f) const {
  // A field's label, when it has one, carries the marks, so the caption shows them; otherwise the
  // control itself does.
  if (QLabel* l = Label(f.control)) return l;
  return Control(f.control);
}

// The caption is taken from the label, the check box or the group title, without its mnemonic,
// trimmed and without a trailing colon; if nothing is left, the field's key stands in.
QString TConfigEditorForm::Caption(const FieldDef& f) const {
  QString text;
  if (QLabel* l = Label(f.control)) text = l->text();
  else if (auto* c = qobject_cast<QCheckBox*>(Control(f.control))) text = c->text();
  else if (auto* r = qobject_cast<TRadioGroup*>(Control(f.control))) text = r->title();
  text = QString::fromStdString(WithoutMnemonic(text.toStdString())).trimmed();
  if (text.endsWith(':')) text.chop(1);
  return text.isEmpty() ? qs(f.key) : text;
}

QString TConfigEditorForm::ValueText(const FieldDef& f, int value) const {
  switch (f.kind) {
    case ControlKind::CheckBox: return QString::fromStdString(ResString(value ? txt::ValueOn : txt::ValueOff));
    case ControlKind::RadioGroup:
      // An index outside the group's items falls through to FieldValueText, as spin edits always
      // do.
      if (auto* r = qobject_cast<TRadioGroup*>(Control(f.control)); r && value >= 0 && value < r->items().size())
        return QString::fromStdString(WithoutMnemonic(r->items()[value].toStdString())).trimmed();
      break;
    case ControlKind::SpinEdit: break;
  }
  return QString::fromStdString(FieldValueText(f, value));
}

void TConfigEditorForm::ShowMarks(const FieldDef& f) {
  QWidget* w = MarkWidget(f);
  const bool edited = FEditor.Edited(f);
  // The font is touched only when the edited flag changes, so an unchanged field keeps its font.
  if (w->property("edited").toBool() != edited) {
    w->setProperty("edited", edited);
    QFont font = w->font();
    font.setBold(edited);
    w->setFont(font);
  }
  const auto it = FFileValues.find(&f);
  const bool differs = it != FFileValues.end();
  // While a field differs, this branch runs on every call, so the tooltip always shows the latest
  // file value.
  if (w->property("differsFromFile").toBool() != differs || differs) {
    w->setProperty("differsFromFile", differs);
    // A highlight the palette of every style shows: the background of the mark widget.
    w->setAutoFillBackground(differs);
    if (differs) {
      // Buttons fill with their own role; the highlight must show on every kind of control.
      w->setBackgroundRole(QPalette::Window);
      QPalette p = w->palette();
      p.setColor(QPalette::Window, QColor(255, 214, 140));
      w->setPalette(p);
    } else {
      w->setPalette(QPalette());  // the inherited one again
    }
    w->setToolTip(differs ? it->second : QString());
  }
}

void TConfigEditorForm::SetFileMarks(const std::map<const FieldDef*, QString>& fileValues) {
  FFileValues = fileValues;
  // ShowMarks runs for every field, not only those in fileValues, so marks from an earlier
  // comparison are cleared.
  for (const auto& f : ConfigFields()) ShowMarks(f);
}

// All grid columns sit in row 0. column(c) creates any missing columns up to c, so groups may name
// their columns in any order.
QGridLayout* TConfigEditorForm::LayOut(QWidget* panel) {
  auto* grid = new QGridLayout(panel);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  std::vector<QVBoxLayout*> columns;
  auto column = [&](int c) {
    while (static_cast<int>(columns.size()) <= c) {
      columns.push_back(new QVBoxLayout);
      grid->addLayout(columns.back(), 0, static_cast<int>(columns.size()) - 1);
    }
    return columns[static_cast<std::size_t>(c)];
  };
  for (const auto& g : ConfigGroups()) {
    // A group without a name gets no box: its fields go straight into its column.
    if (g.name.empty()) {
      for (const auto& f : ConfigFields())
        if (f.group == g.name) column(g.column)->addWidget(Control(f.control));
      continue;
    }
    QWidget* box = g.title.empty() ? new QWidget(panel) : new QGroupBox(qs(g.title), panel);
    box->setObjectName(qs(g.name));
    QLayout* layout = nullptr;
    int n = 0;
    for (const auto& f : ConfigFields()) {
      if (f.group != g.name) continue;
      QWidget* w = Control(f.control);
      switch (g.layout) {
        case GroupLayout::Rows: {
          // The layout is created with the group's first field and cast back for the later ones;
          // one group always has the same layout kind.
          auto* form = layout ? static_cast<QFormLayout*>(layout) : new QFormLayout(box);
          form->setLabelAlignment(Qt::AlignLeft);
          form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
          if (QLabel* label = Label(f.control)) form->addRow(label, w);
          else form->addRow(w);
          layout = form;
          break;
        }
        case GroupLayout::List: {
          auto* list = layout ? static_cast<QVBoxLayout*>(layout) : new QVBoxLayout(box);
          list->setSpacing(2);
          list->addWidget(w);
          layout = list;
          break;
        }
        case GroupLayout::TwoColumns: {
          auto* cells = layout ? static_cast<QGridLayout*>(layout) : new QGridLayout(box);
          // Fields fill the cells row by row: for example, n = 3 goes to row 1, column 1.
          cells->addWidget(w, n / 2, n % 2);
          layout = cells;
          break;
        }
      }
      ++n;
    }
    // An untitled box has no margins, so its fields line up with those outside any box.
    if (layout && g.title.empty()) layout->setContentsMargins(0, 0, 0, 0);
    column(g.column)->addWidget(box);
    FGroups.emplace(std::string(g.name), box);
  }
  // The stretch at the end of every column keeps the groups packed at the top.
  for (auto* c : columns) c->addStretch();
  return grid;
}

// Group, Control and Label all return nullptr for a name that is not known.
QWidget* TConfigEditorForm::Group(std::string_view name) const {
  auto it = FGroups.find(name);
  return it == FGroups.end() ? nullptr : it->second;
}

QWidget* TConfigEditorForm::Control(std::string_view name) const {
  auto it = FControls.find(name);
  return it == FControls.end() ? nullptr : it->second;
}

QLabel* TConfigEditorForm::Label(std::string_view name) const {
  auto it = FLabels.find(name);
  return it == FLabels.end() ? nullptr : it->second;
}

}  // namespace zat
