// SPDX-License-Identifier: Apache-2.0
#pragma once
// A link over the simulated bus with one virtual reader, and a serial seam whose names the test
// chooses and whose ports never open.
#include "link/PortInterface.h"
#include "sim/Demo.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace zat::testing {

// Stands in for the serial ports. DeviceNames returns the names the test put in names, or throws a
// system_error with EACCES while failListing is set, so a failed listing can be tested. Every Open
// fails with no_such_file_or_directory and handle 0, Write reports zero bytes and false, Read
// returns -1 and WaitReadable reports Failed.
class FakeSerialPorts final : public platform::SerialPorts {
 public:
  std::vector<std::string> names;
  bool failListing = false;

  std::vector<std::string> DeviceNames() override {
    if (failListing) throw std::system_error(EACCES, std::generic_category(), "/sys/class/tty");
    return names;
  }
  platform::SerialHandle Open(const std::string&, std::uint32_t, std::error_code& ec) override {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return 0;
  }
  void Close(platform::SerialHandle) override {}
  bool Write(platform::SerialHandle, const std::uint8_t*, std::uint32_t, std::uint32_t& w) override {
    w = 0;
    return false;
  }
  int Read(platform::SerialHandle, std::uint8_t*, std::uint32_t) override { return -1; }
  platform::WaitResult WaitReadable(platform::SerialHandle, int) override { return platform::WaitResult::Failed; }
};

// rig and serial are declared before link, so they are built first; link is constructed over
// rig.bus and serial.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() : link(rig.bus, serial) {}

  // Enumerates first, then opens interface 0 at 115200 and requires OpenOk. A failed ASSERT
  // returns only from Open, so the caller goes on unless it checks for the failure.
  void Open() {
    link.Enumerate();
    ASSERT_EQ(link.OpenInterface(0, 115200), OpenOk);
  }
  sim::VirtualReader& reader() { return *rig.reader; }

  sim::DemoRig rig;
  FakeSerialPorts serial;
  TInterfList link;
};

}  // namespace zat::testing
