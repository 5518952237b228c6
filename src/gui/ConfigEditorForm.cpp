#include "gui/ConfigEditorForm.h"

#include "gui/widgets/RadioGroup.h"
#include "gui/widgets/SpinEdit.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace zat {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

int columnsOf(const FieldDef& f) {
  // Bit rates, card-and-PIN modes and colours read best in two columns.
  if (f.control == "rgrCommSpeed" || f.control == "rgrCardOrPin" || f.items.size() == 8) return 2;
  return 1;
}
}  // namespace

TConfigEditorForm::TConfigEditorForm(TConfigEditor& editor, QWidget* owner) : QObject(owner), FEditor(editor) {
  for (const auto& f : ConfigFields()) {
    const QString name = qs(f.control);
    QWidget* w = nullptr;
    switch (f.kind) {
      case ControlKind::SpinEdit: {
        auto* s = new TSpinEdit(owner);
        s->setRange(f.min, f.max);
        s->setValue(editor.Value(f));
        connect(s, &QSpinBox::valueChanged, this, [this, &f](int v) { FEditor.SetValue(f, v); });
        auto* label = new QLabel(qs(f.caption), owner);
        label->setObjectName("lbl" + name.mid(3));  // sedFirstBit -> lblFirstBit
        label->setBuddy(s);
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
          if (i >= 0) FEditor.SetValue(f, i);
        });
        w = r;
        break;
      }
    }
    w->setObjectName(name);
    w->setVisible(f.visible);
    w->setEnabled(editor.Enabled(f));
    FControls.emplace(std::string(f.control), w);
  }
  editor.Subscribe([this](const FieldDef& f) { Show(f); });
}

void TConfigEditorForm::Show(const FieldDef& f) {
  QWidget* w = Control(f.control);
  const int v = FEditor.Value(f);
  const QSignalBlocker block(w);  // the model already ran the rule; no echo back into it
  switch (f.kind) {
    case ControlKind::SpinEdit: static_cast<TSpinEdit*>(w)->setValue(v); break;
    case ControlKind::CheckBox: static_cast<QCheckBox*>(w)->setChecked(v != 0); break;
    case ControlKind::RadioGroup: static_cast<TRadioGroup*>(w)->setItemIndex(v); break;
  }
  w->setEnabled(FEditor.Enabled(f));
  if (auto* l = Label(f.control)) l->setEnabled(FEditor.Enabled(f));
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
