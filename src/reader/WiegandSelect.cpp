// SPDX-License-Identifier: Apache-2.0
#include "reader/WiegandSelect.h"

namespace zat {

// item indexes WiegandPresets; for example item 2 sets bits 0..31, divider 16, parity on with even
// before (Wiegand 34).
void ApplyWiegandPreset(TConfigEditor& editor, int item) {
  if (item >= 0 && item < static_cast<int>(WiegandPresets.size())) {
    const auto& p = WiegandPresets[static_cast<std::size_t>(item)];
    editor.SetValue("sedFirstBit", p.firstBit);
    editor.SetValue("sedLastBit", p.lastBit);
    editor.SetValue("sedDividerBit", p.dividerBit);
    editor.SetChecked("cbxUseParity", p.useParity);
    editor.SetChecked("cbxUseEvenBefore", p.evenBefore);
    editor.SetChecked("cbxUseEvenAfter", p.evenAfter);
    editor.SetChecked("cbxRotateCode", p.rotateBits);
  }
  // Outside the check, so an out-of-range item still gets the parity rule run on the controls as
  // they stand.
  editor.cbxUseParityClick();
}

}  // namespace zat
