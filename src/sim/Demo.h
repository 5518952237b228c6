// SPDX-License-Identifier: Apache-2.0
#pragma once
// The hardware-free setup of the demo mode: one USB interface adapter on a simulated bus with a
// virtual reader behind it.
#include "sim/SimD2xxBus.h"
#include "sim/VirtualReader.h"
#include "station/DemoReaders.h"

#include <atomic>
#include <functional>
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

// The hand at the demo adapter: each reader it connects has the next serial number; the adapter
// is unplugged while none is connected, as when the engineer pulls the adapter out with the
// reader.
class DemoReaderHand final : public TDemoReaders {
 public:
  DemoReaderHand(SimD2xxBus& bus, std::int32_t firstSerial) : FBus(bus), FNext(firstSerial) {}
  void Plug() override {
    auto reader = std::make_shared<VirtualReader>();
    reader->SetSerialNumber(FNext++);
    if (Prepare) Prepare(reader);
    FBus.Unplug(0);
    FBus.SetReader(0, reader);
    FBus.Replug(0);
    FPlugged = true;
  }
  void Pull() override {
    FBus.Unplug(0);
    FBus.SetReader(0, nullptr);
    FPlugged = false;
  }
  bool Plugged() const override { return FPlugged; }

  // Runs on each new reader before it is connected (a name, a slower reply; a test keeps it).
  std::function<void(const std::shared_ptr<VirtualReader>&)> Prepare;

 private:
  SimD2xxBus& FBus;
  std::int32_t FNext;
  std::atomic<bool> FPlugged{true};  // the demo starts with its own reader connected
};

}  // namespace zat::sim
