// SPDX-License-Identifier: Apache-2.0
#include "gui/QtComponents.h"

#include "base/TxtConst.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Placement.h"
#include "gui/widgets/RadioGroup.h"
#include "gui/widgets/StatusBar.h"
#include "i18n/LcUnitXE.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>

namespace zat {

namespace {

// Builds the QString with the view's explicit length, so the view needs no terminating zero; fromQ
// below copies exactly size() UTF-16 units back out of the QString.
QString toQ(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
std::u16string fromQ(const QString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

// The Caption of a thing: what its user reads as its title or label.
enum class CaptionOf { None, Text, Title, WindowTitle };

// The window being translated always takes its window title as Caption, whatever its class.
// Buttons, labels and actions use their text, group boxes and menus their title. Anything else
// gets None, which keeps Caption unpublished in findProperty and makes textProperty return an
// empty string for it.
CaptionOf captionOf(const QObject* o, bool isForm) {
  if (isForm) return CaptionOf::WindowTitle;
  if (qobject_cast<const QAbstractButton*>(o) || qobject_cast<const QLabel*>(o) || qobject_cast<const QAction*>(o))
    return CaptionOf::Text;
  if (qobject_cast<const QGroupBox*>(o) || qobject_cast<const QMenu*>(o)) return CaptionOf::Title;
  return CaptionOf::None;
}

// A list object: its only published property is its Count, which is no text.
class TListObject : public ILcObject {
 public:
  // Count is reported as a read-only property of kind Other. Because no property here is text, the
  // text getter returns empty and the text setter does nothing.
  std::optional<LcPropInfo> findProperty(std::string_view name) const override {
    if (lcSameName(name, "Count")) return LcPropInfo{LcPropKind::Other, false};
    return std::nullopt;
  }
  std::u16string textProperty(std::string_view) const override { return {}; }
  void setTextProperty(std::string_view, std::u16string_view) override {}
  ILcObject* objectProperty(std::string_view) override { return nullptr; }
};

// Items of a radio group or a combo box, line by line.
class TItemsList final : public TListObject, public ILcStringList {
 public:
  explicit TItemsList(QObject* o) : FObject(o) {}
  ILcStringList* asStringList() override { return this; }

  // A radio group is tried before a combo box. An object that is neither reports zero lines.
  int count() const override {
    if (auto* r = qobject_cast<TRadioGroup*>(FObject)) return static_cast<int>(r->items().size());
    if (auto* c = qobject_cast<QComboBox*>(FObject)) return c->count();
    return 0;
  }
  // Reads the line through the same two casts as count, so an object of any other type yields an
  // empty line.
  std::u16string line(int n) const override {
    if (auto* r = qobject_cast<TRadioGroup*>(FObject)) return fromQ(r->items().value(n));
    if (auto* c = qobject_cast<QComboBox*>(FObject)) return fromQ(c->itemText(n));
    return {};
  }
  // Both casts are tried, but an object is only ever one of the two types, so at most one setter
  // runs.
  void setLine(int n, std::u16string_view text) override {
    if (auto* r = qobject_cast<TRadioGroup*>(FObject)) r->setItemText(n, toQ(text));
    if (auto* c = qobject_cast<QComboBox*>(FObject)) c->setItemText(n, toQ(text));
  }

 private:
  QObject* FObject;
};

// A status bar's panels: a collection whose items have a Text.
class TPanel final : public ILcObject {
 public:
  // Holds only the bar and an index, so every read and write goes straight to the bar's current
  // panel text. Width is published as writable, but no setter here stores it.
  TPanel(TStatusBar* bar, int n) : FBar(bar), FIndex(n) {}
  std::optional<LcPropInfo> findProperty(std::string_view name) const override {
    if (lcSameName(name, "Text")) return LcPropInfo{LcPropKind::Text, true};
    if (lcSameName(name, "Width")) return LcPropInfo{LcPropKind::Other, true};
    return std::nullopt;
  }
  std::u16string textProperty(std::string_view) const override { return fromQ(FBar->panelText(FIndex)); }
  void setTextProperty(std::string_view, std::u16string_view value) override { FBar->setPanelText(FIndex, toQ(value)); }
  ILcObject* objectProperty(std::string_view) override { return nullptr; }

 private:
  TStatusBar* FBar;
  int FIndex;
};

class TPanels final : public TListObject, public ILcCollection {
 public:
  // The wrappers are made once, from the bar's panel count at construction; panels added later are
  // not seen. item() returns null for any index outside that range.
  explicit TPanels(TStatusBar* bar) {
    for (int i = 0; i < bar->panelCount(); ++i) FItems.push_back(std::make_unique<TPanel>(bar, i));
  }
  ILcCollection* asCollection() override { return this; }
  int count() const override { return static_cast<int>(FItems.size()); }
  ILcObject* item(int n) override {
    return n >= 0 && n < count() ? FItems[static_cast<std::size_t>(n)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<TPanel>> FItems;
};

// Is o one of form's own components (and not one of another window it parents)?
bool ownedBy(QObject* o, QWidget* form) {
  // Walks up from o itself. Menus are skipped and the first other widget decides, by whether its
  // window is the form. For example, an action in a drop-down menu skips the menu and reaches the
  // menu bar, whose window is the form, so it counts. A widget inside a dialog parented to the
  // form has the dialog as its window, so it does not. A chain without any widget gives false.
  for (QObject* p = o; p; p = p->parent()) {
    // A drop-down menu is a window of its own on screen but belongs to its menu bar.
    if (qobject_cast<QMenu*>(p)) continue;
    if (auto* w = qobject_cast<QWidget*>(p)) return w->window() == form;
  }
  return false;
}

}  // namespace

// isForm marks the window that is being translated. Its components are gathered lazily by Collect,
// on the first call that needs them.
TQtComponent::TQtComponent(QObject* object, bool isForm) : FObject(object), FForm(isForm) {}
TQtComponent::~TQtComponent() = default;

// Each name is published only for the kinds of object that can hold it. Name is read-only for
// everything. Items and Panels are read-only objects. Font is a writable object on widgets. The
// layout and state names are reported as Other, with no text behind them.
std::optional<LcPropInfo> TQtComponent::findProperty(std::string_view name) const {
  const QObject* o = FObject;
  auto text = [](bool writable) { return std::optional<LcPropInfo>(LcPropInfo{LcPropKind::Text, writable}); };
  if (lcSameName(name, "Caption") && captionOf(o, FForm) != CaptionOf::None) return text(true);
  if (lcSameName(name, "Hint") && (o->isWidgetType() || qobject_cast<const QAction*>(o))) return text(true);
  if (lcSameName(name, "Text") && (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QComboBox*>(o)))
    return text(true);
  if ((lcSameName(name, "Filter") || lcSameName(name, "DefaultExt")) && qobject_cast<const TOpenDialog*>(o))
    return text(true);
  if (lcSameName(name, "Name")) return text(false);
  if (lcSameName(name, "Items") && (qobject_cast<const TRadioGroup*>(o) || qobject_cast<const QComboBox*>(o)))
    return LcPropInfo{LcPropKind::Object, false};
  if (lcSameName(name, "Panels") && qobject_cast<const TStatusBar*>(o)) return LcPropInfo{LcPropKind::Object, false};
  if (lcSameName(name, "Font") && o->isWidgetType()) return LcPropInfo{LcPropKind::Object, true};
  for (const char* other : {"Tag", "Visible", "Enabled", "Width", "Height", "Left", "Top"})
    if (lcSameName(name, other) && (o->isWidgetType() || qobject_cast<const QAction*>(o)))
      return LcPropInfo{LcPropKind::Other, true};
  return std::nullopt;
}

// The order matters: Name, Hint and Text are resolved first, then the dialog's two texts. Any
// other name falls through to the object's caption, if it has one.
std::u16string TQtComponent::textProperty(std::string_view name) const {
  QObject* o = FObject;
  if (lcSameName(name, "Name")) return fromQ(o->objectName());
  if (lcSameName(name, "Hint")) {
    if (auto* a = qobject_cast<QAction*>(o)) return fromQ(a->toolTip());
    return fromQ(static_cast<QWidget*>(o)->toolTip());
  }
  if (lcSameName(name, "Text")) {
    if (auto* e = qobject_cast<QLineEdit*>(o)) return fromQ(e->text());
    // A pick-only box shows its Text only while nothing is picked: the placeholder.
    if (auto* c = qobject_cast<QComboBox*>(o)) return fromQ(c->isEditable() ? c->currentText() : c->placeholderText());
  }
  if (auto* d = qobject_cast<TOpenDialog*>(o)) return fromQ(lcSameName(name, "Filter") ? d->Filter : d->DefaultExt);
  switch (captionOf(o, FForm)) {
    case CaptionOf::WindowTitle: return fromQ(static_cast<QWidget*>(o)->windowTitle());
    case CaptionOf::Title:
      if (auto* g = qobject_cast<QGroupBox*>(o)) return fromQ(g->title());
      return fromQ(static_cast<QMenu*>(o)->title());
    case CaptionOf::Text:
      if (auto* b = qobject_cast<QAbstractButton*>(o)) return fromQ(b->text());
      if (auto* l = qobject_cast<QLabel*>(o)) return fromQ(l->text());
      return fromQ(static_cast<QAction*>(o)->text());
    case CaptionOf::None: break;
  }
  return {};
}

// On an action, a Hint sets both the tooltip and the status tip, so the status line shows the same
// text. A pick-only combo box takes its Text as the placeholder, mirroring the getter.
void TQtComponent::setTextProperty(std::string_view name, std::u16string_view value) {
  QObject* o = FObject;
  const QString v = toQ(value);
  if (lcSameName(name, "Hint")) {
    if (auto* a = qobject_cast<QAction*>(o)) {
      a->setToolTip(v);
      a->setStatusTip(v);
    } else {
      static_cast<QWidget*>(o)->setToolTip(v);
    }
    return;
  }
  if (lcSameName(name, "Text")) {
    if (auto* e = qobject_cast<QLineEdit*>(o)) e->setText(v);
    if (auto* c = qobject_cast<QComboBox*>(o)) c->isEditable() ? c->setEditText(v) : c->setPlaceholderText(v);
    return;
  }
  if (auto* d = qobject_cast<TOpenDialog*>(o)) {
    (lcSameName(name, "Filter") ? d->Filter : d->DefaultExt) = v;
    return;
  }
  switch (captionOf(o, FForm)) {
    case CaptionOf::WindowTitle: static_cast<QWidget*>(o)->setWindowTitle(v); break;
    case CaptionOf::Title:
      if (auto* g = qobject_cast<QGroupBox*>(o)) g->setTitle(v);
      else static_cast<QMenu*>(o)->setTitle(v);
      break;
    case CaptionOf::Text:
      if (auto* b = qobject_cast<QAbstractButton*>(o)) b->setText(v);
      else if (auto* l = qobject_cast<QLabel*>(o)) l->setText(v);
      else static_cast<QAction*>(o)->setText(v);
      break;
    case CaptionOf::None: break;
  }
}

// Each call makes a new wrapper and keeps it in FOwned, so the returned pointer stays valid as
// long as this component does. Repeated calls therefore grow FOwned.
ILcObject* TQtComponent::objectProperty(std::string_view name) {
  if (lcSameName(name, "Items") && (qobject_cast<TRadioGroup*>(FObject) || qobject_cast<QComboBox*>(FObject)))
    return FOwned.emplace_back(std::make_unique<TItemsList>(FObject)).get();
  if (lcSameName(name, "Panels"))
    if (auto* bar = qobject_cast<TStatusBar*>(FObject))
      return FOwned.emplace_back(std::make_unique<TPanels>(bar)).get();
  return nullptr;  // Font: the windows keep the style's font
}

std::string TQtComponent::name() const { return FObject->objectName().toStdString(); }

// Drops any namespace from the class name, so "zat::TfrmMain" becomes "TfrmMain". A form gets a
// fixed chain of ancestor names from TForm to TComponent, while every other component has only
// TComponent after its own name.
std::vector<std::string> TQtComponent::classChain() const {
  std::string own = FObject->metaObject()->className();
  if (const auto colons = own.rfind("::"); colons != std::string::npos) own = own.substr(colons + 2);
  if (FForm) return {own, "TForm", "TCustomForm", "TScrollingWinControl", "TWinControl", "TControl", "TComponent"};
  return {own, "TComponent"};
}

// Runs once and only for the form, and FCollected marks that it has run. findChildren visits every
// descendant. Only named objects that are not Qt's helpers and that belong to this window are
// kept, so children created after the first call are never listed.
void TQtComponent::Collect() const {
  if (FCollected || !FForm) return;
  FCollected = true;
  auto* form = static_cast<QWidget*>(FObject);
  for (QObject* o : FObject->findChildren<QObject*>()) {
    const QString n = o->objectName();
    // Qt's own helpers ("qt_...", "_layout") are not components of ours.
    if (n.isEmpty() || n.startsWith("qt_") || n.startsWith('_') || !ownedBy(o, form)) continue;
    FComponents.push_back(std::make_unique<TQtComponent>(o, false));
  }
}

int TQtComponent::componentCount() const {
  Collect();
  return static_cast<int>(FComponents.size());
}

ILcComponent* TQtComponent::component(int i) {
  Collect();
  // componentCount also calls Collect, which returns at once after the first run; the bounds check
  // gives null for any index outside the list.
  return i >= 0 && i < componentCount() ? FComponents[static_cast<std::size_t>(i)].get() : nullptr;
}

// Returns the first collected component whose name matches under lcSameName, or null when none
// does.
ILcComponent* TQtComponent::findComponent(std::string_view name) {
  Collect();
  for (auto& c : FComponents)
    if (lcSameName(c->name(), name)) return c.get();
  return nullptr;
}

// The wrappers live on the stack, so they exist only for this call. The window is fitted on screen
// afterwards because the translated texts can change its size. The result is LcTranslateForm's.
bool TranslateWindow(QWidget& window) {
  TQtComponent form(&window, true);
  const bool translated = LcTranslateForm(form);
  FitOnScreen(window);
  return translated;
}

namespace {
// These are all the names findProperty answers to, and this order sets the order of the lines in
// the description.
constexpr const char* PublishedNames[] = {"Caption", "Hint",   "Text",       "Name", "Items",   "Panels",
                                          "Font",    "Filter", "DefaultExt", "Tag",  "Visible", "Enabled",
                                          "Width",   "Height", "Left",       "Top"};

// Writes one line per property that c publishes. For an object property it calls objectProperty,
// which adds a wrapper to c's FOwned. A collection with items adds one more line for its items'
// Text; for example, a bar with 3 panels gives "collection Panels 3" and then "text Panels.Text".
void describeProperties(TQtComponent& c, std::string& out) {
  for (const char* n : PublishedNames) {
    const auto info = c.findProperty(n);
    if (!info) continue;
    switch (info->kind) {
      case LcPropKind::Text: out += std::string(info->writable ? "text " : "readonly ") + n + "\n"; break;
      case LcPropKind::Other: out += std::string("other ") + n + "\n"; break;
      case LcPropKind::Object: {
        ILcObject* o = c.objectProperty(n);
        if (!o) {
          out += std::string("null ") + n + "\n";
        } else if (auto* list = o->asStringList()) {
          out += std::string("strings ") + n + " " + std::to_string(list->count()) + "\n";
        } else if (auto* coll = o->asCollection()) {
          out += std::string("collection ") + n + " " + std::to_string(coll->count()) + "\n";
          if (coll->count() > 0) out += std::string("text ") + n + ".Text\n";
        } else {
          out += std::string("object ") + n + "\n";
        }
        break;
      }
    }
  }
}
}  // namespace

// For each window it writes a "window" line with the class name, the object name and the ancestor
// chain. Then come the window's properties and, for each collected component, a "component" line
// followed by that component's properties.
std::string DescribeComponents(const std::vector<QWidget*>& windows) {
  std::string out = "# The program's windows, their components and published properties.\n";
  for (QWidget* w : windows) {
    TQtComponent form(w, true);
    const auto chain = form.classChain();
    out += "window " + chain.front() + " " + form.name();
    for (std::size_t i = 1; i < chain.size(); ++i) out += " " + chain[i];
    out += "\n";
    describeProperties(form, out);
    for (int i = 0; i < form.componentCount(); ++i) {
      auto* c = static_cast<TQtComponent*>(form.component(i));
      out += "component " + c->name() + " " + c->classChain().front() + "\n";
      describeProperties(*c, out);
    }
  }
  // The last line lists the message identifiers: first the ones named one by one, then every
  // identifier from ReadDone to DemoLift, both ends included.
  out += "message";
  for (int id : {txt::NeedClearOrOldCard, txt::NoReadReaderData, txt::Code, txt::PortOpened, txt::ReaderNotFound,
                 txt::NoDesktopFound, txt::PortClosed, txt::ErrorLoadBlock, txt::ErrorOpenInputFile,
                 txt::IncorrectBootFile, txt::OpenFirmwareFirst, txt::FirmwareUpgradeDone, txt::FirmwareUpgradeError,
                 txt::CardCreated, txt::CardWriteError})
    out += " " + std::to_string(id);
  // The messages added since (the window's workflow, the interface failure, cards, the station,
  // the compare list, the demo desk) are one run of identifiers.
  for (int id = txt::ReadDone; id <= txt::DemoLift; ++id) out += " " + std::to_string(id);
  return out + "\n";
}

}  // namespace zat
