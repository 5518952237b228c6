// SPDX-License-Identifier: Apache-2.0
#pragma once
// The hardware-free setup of the demo mode: one USB interface adapter on a simulated bus with a
// virtual reader behind it.
#include "sim/SimD2xxBus.h"
#include "sim/VirtualReader.h"

#include <memory>

namespace zat::sim {

// USB serial 41 42 05 0B 43 12 34 5A, listed as "LNK-U01 (050-10-012349)".
inline constexpr char DemoAdapterSerial[] =
    "AB\x05\x0B"
    "C\x12"
    "4Z";

struct DemoRig {
  DemoRig() : reader(std::make_shared<VirtualReader>()) {
    bus.AddAdapter(AdapterSpec{0x0403, 0xE3B1, DemoAdapterSerial}, reader);
  }
  SimD2xxBus bus;
  std::shared_ptr<VirtualReader> reader;
};

}  // namespace zat::sim
