// SPDX-License-Identifier: Apache-2.0
#include "reader/ConfigEditor.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace zat {

// Each field starts at its table start value and enabled, and FUnedited is copied from those
// values, so a new editor counts as unedited. No interlock runs here, so the enabled states do not
// yet follow the start values.
TConfigEditor::TConfigEditor() {
  for (const auto& f : ConfigFields()) {
    FValues.push_back(f.start);
    FEnabled.push_back(true);
  }
  FUnedited = FValues;
}

// FindField matches either a control name or a field key. An unknown name throws invalid_argument,
// so every string overload (Value, SetValue, Enabled, SetText, SetEnabled) throws on a misspelled
// control.
const FieldDef& TConfigEditor::Field(std::string_view control) {
  const FieldDef* f = FindField(control);
  if (!f) throw std::invalid_argument("no editor control named " + std::string(control));
  return *f;
}

int TConfigEditor::Value(std::string_view control) const { return Value(Field(control)); }
bool TConfigEditor::Enabled(std::string_view control) const { return Enabled(Field(control)); }

void TConfigEditor::SetValue(std::string_view control, int value) { SetValue(Field(control), value); }

// The value is clamped before it is compared. Setting 70 on FirstBit (0..58) stores 58, and if 58
// was already there nothing happens: no views are told and no rule runs. Views hear of the
// governing field before its rule changes the fields that depend on it.
void TConfigEditor::SetValue(const FieldDef& f, int value) {
  value = ClampField(f, value);
  int& v = FValues[Index(f)];
  if (v == value) return;
  v = value;
  Notify(f);
  RunRule(f);
}

// A single leading '+' is removed here; from_chars itself accepts '-'. " +12 " gives 12. "12a"
// gives nothing, because p stops short of the end. An empty text, or a number too large for int
// (ec is out of range), also gives nothing.
std::optional<int> ParseSpinText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

void TConfigEditor::SetText(std::string_view control, std::string_view text) {
  const FieldDef& f = Field(control);
  // Text that does not parse becomes the field's minimum and is then clamped. For example, "abc"
  // in KeyWaitTime (1..20) sets 1.
  SetValue(f, ParseSpinText(text).value_or(f.min));
}

void TConfigEditor::SetEnabled(std::string_view control, bool enabled) {
  const FieldDef& f = Field(control);
  // Only a real change is stored and announced. Changing the enabled state runs no rule.
  if (FEnabled[Index(f)] == enabled) return;
  FEnabled[Index(f)] = enabled;
  Notify(f);
}

void TConfigEditor::Notify(const FieldDef& f) const {
  for (const auto& fn : FListeners) fn(f);
}

void TConfigEditor::RunRule(const FieldDef& f) {
  // Only these three controls have rules. The fields their rules set have no rules of their own,
  // so a rule never sets off another rule.
  if (f.control == "cbxUseParity") cbxUseParityClick();
  else if (f.control == "rgrUseOpenDoorIndic") rgrUseOpenDoorIndicClick();
  else if (f.control == "rgrMifareSecurMode") rgrMifareSecurModeClick();
}

void TConfigEditor::cbxUseParityClick() {
  const bool on = Checked("cbxUseParity");
  SetEnabled("cbxUseEvenBefore", on);
  SetEnabled("cbxUseEvenAfter", on);
}

void TConfigEditor::rgrUseOpenDoorIndicClick() {
  const bool beeper = Value("rgrUseOpenDoorIndic") != 0;
  SetEnabled("sedBeeperTime", beeper);
  SetEnabled("sedBeeperPause", beeper);
}

void TConfigEditor::rgrMifareSecurModeClick() {
  // The Mifare Plus fields are zeroed and disabled only when the Mifare mode is not 0 and Mifare
  // Plus is unchecked. This rule runs when rgrMifareSecurMode changes, not when cbxReadMifPlus
  // does.
  if (Value("rgrMifareSecurMode") != 0 && !Checked("cbxReadMifPlus")) {
    SetValue("rgrMifPlusSecurMode", 0);
    SetEnabled("rgrMifPlusSecurMode", false);
    SetValue("sedMifPlusSector", 0);
    SetEnabled("sedMifPlusSector", false);
  } else {
    SetEnabled("rgrMifPlusSecurMode", true);
    SetEnabled("sedMifPlusSector", true);
  }
}

std::string TConfigEditor::ShowConfig(const TReaderConfig& cfg) {
  // Fields are set through SetValue in table order, so each value is clamped and a rule runs only
  // for a field whose value changed. The unedited values are then taken from the result.
  for (const auto& f : ConfigFields()) SetValue(f, DecodeField(f, cfg));
  MarkUnedited();
  return cfg.IdentText();
}

void TConfigEditor::MarkUnedited() {
  FUnedited = FValues;
  for (const auto& f : ConfigFields()) Notify(f);
}

std::vector<const FieldDef*> TConfigEditor::DifferentFrom(const std::vector<int>& values) const {
  std::vector<const FieldDef*> fields;
  for (const auto& f : ConfigFields())
    if (Index(f) >= values.size() || values[Index(f)] != FValues[Index(f)]) fields.push_back(&f);
  return fields;
}

void TConfigEditor::CollectConfig(TReaderConfig& cfg) const {
  // Bits fields are encoded by OR into the bits already in the record, so their bytes must be
  // zeroed first. Without that, a bit set in the old record would stay set. The fixed bytes are
  // copied last, so they win over any field encoded at the same place.
  ClearBitFields(cfg);
  for (const auto& f : ConfigFields()) EncodeField(f, Value(f), cfg);
  std::copy(FixedValue.begin(), FixedValue.end(), cfg.Bytes.begin() + FixedValueOffset);
}

}  // namespace zat
