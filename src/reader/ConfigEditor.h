// SPDX-License-Identifier: Apache-2.0
#pragma once
// The configuration editor without widgets: one value and one enabled state per field of the
// field table, the three interlocks, and the two transfers ShowConfig (record to editor) and
// CollectConfig (editor to record). A value set from code runs its control's rule just as a
// user's click does, but only when the value changes. Views follow the model through OnChange.
#include "reader/ReaderConfig.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zat {

class TConfigEditor {
 public:
  // Called with the field whose value or enabled state changed.
  using ChangeFn = std::function<void(const FieldDef&)>;

  TConfigEditor();

  // Values: spin edits their number, check boxes 0 or 1, radio groups the item index.
  int Value(std::string_view control) const;
  int Value(const FieldDef& f) const { return FValues[Index(f)]; }
  // Sets a value brought within the control's limits; runs the control's rule when it changed.
  void SetValue(std::string_view control, int value);
  void SetValue(const FieldDef& f, int value);
  // A spin edit's text as typed: not a number reads as the minimum.
  void SetText(std::string_view control, std::string_view text);
  bool Checked(std::string_view control) const { return Value(control) != 0; }
  void SetChecked(std::string_view control, bool on) { SetValue(control, on ? 1 : 0); }

  bool Enabled(std::string_view control) const;
  bool Enabled(const FieldDef& f) const { return FEnabled[Index(f)]; }
  void SetEnabled(std::string_view control, bool enabled);

  // Record to editor, in the table's order; the values shown are then the unedited ones. Returns
  // the reader's identification text for the status bar.
  std::string ShowConfig(const TReaderConfig& cfg);
  // Editor to record: every field, enabled or not, and the fixed value.
  void CollectConfig(TReaderConfig& cfg) const;

  // Edits are counted against the values last read, opened or written: MarkUnedited takes the
  // current values as those (and tells the views about every field).
  void MarkUnedited();
  bool Edited(const FieldDef& f) const { return FValues[Index(f)] != FUnedited[Index(f)]; }
  bool AnyEdited() const { return FValues != FUnedited; }
  // The fields whose values differ from values (one per field, in the table's order).
  std::vector<const FieldDef*> DifferentFrom(const std::vector<int>& values) const;

  // The interlocks.
  void cbxUseParityClick();
  void rgrUseOpenDoorIndicClick();
  void rgrMifareSecurModeClick();

  void Subscribe(ChangeFn fn) { FListeners.push_back(std::move(fn)); }

 private:
  static std::size_t Index(const FieldDef& f) { return static_cast<std::size_t>(FieldIndex(f)); }
  static const FieldDef& Field(std::string_view control);
  void Notify(const FieldDef& f) const;
  void RunRule(const FieldDef& f);

  std::vector<int> FValues;
  std::vector<int> FUnedited;
  std::vector<bool> FEnabled;
  std::vector<ChangeFn> FListeners;
};

// Parses a spin edit's text: an optional sign and decimal digits, else nothing.
std::optional<int> ParseSpinText(std::string_view text);

}  // namespace zat
