// SPDX-License-Identifier: Apache-2.0
#pragma once
// The standard Wiegand output formats the presets dialog offers.
#include "reader/ConfigEditor.h"

#include <array>
#include <string_view>

namespace zat {

struct WiegandPreset {
  std::string_view name;
  int firstBit, lastBit, dividerBit;
  bool useParity, evenBefore, evenAfter, rotateBits;
};

// With parity (26, 34, 42, 58): code bits 0..N-3, divider (N-2)/2, even parity before.
// Without (32, 40, 56): code bits 0..N-1, divider N/2.
inline constexpr std::array<WiegandPreset, 7> WiegandPresets = {{
    {"Wiegand 26", 0, 23, 12, true, true, false, false},
    {"Wiegand 32", 0, 31, 16, false, false, false, false},
    {"Wiegand 34", 0, 31, 16, true, true, false, false},
    {"Wiegand 40", 0, 39, 20, false, false, false, false},
    {"Wiegand 42", 0, 39, 20, true, true, false, false},
    {"Wiegand 56", 0, 55, 28, false, false, false, false},
    {"Wiegand 58", 0, 55, 28, true, true, false, false},
}};

// Puts preset item's values into the Wiegand format controls (an item outside the list sets
// nothing), then runs the parity rule in every case.
void ApplyWiegandPreset(TConfigEditor& editor, int item);

}  // namespace zat
