// SPDX-License-Identifier: Apache-2.0
#pragma once
// A test bed with virtual chips (a virtual reader behind each), the real libftdi backend on top,
// and the link over it. Declared in the order they must start: the test bed before libusb.
#include "LinkFixture.h"
#include "VirtualChip.h"
#include "platform/D2xxLibftdi.h"
#include "sim/Demo.h"

#include <memory>
#include <vector>

namespace zat::usbtest {

inline ChipOptions adapterChip(std::size_t fifo = 128) {
  ChipOptions o;
  o.serial = sim::DemoAdapterSerial;
  o.txFifo = fifo;
  return o;
}

class UsbRig {
 public:
  explicit UsbRig(std::vector<ChipOptions> chips = {adapterChip()}) {
    int devnum = 2;
    for (auto& o : chips) {
      readers.push_back(std::make_shared<sim::VirtualReader>());
      this->chips.push_back(std::make_unique<VirtualChip>(bed, devnum++, std::move(o), readers.back()));
    }
    d2xx = std::make_unique<platform::LibftdiD2xx>();
    link = std::make_unique<TInterfList>(*d2xx, serial);
  }
  ~UsbRig() {
    link.reset();
    d2xx.reset();
  }
  VirtualChip& chip(std::size_t i = 0) { return *chips.at(i); }
  sim::VirtualReader& reader(std::size_t i = 0) { return *readers.at(i); }

  UsbTestbed bed;
  std::vector<std::shared_ptr<sim::VirtualReader>> readers;
  std::vector<std::unique_ptr<VirtualChip>> chips;
  std::unique_ptr<platform::LibftdiD2xx> d2xx;
  testing::FakeSerialPorts serial;
  std::unique_ptr<TInterfList> link;
};

}  // namespace zat::usbtest
