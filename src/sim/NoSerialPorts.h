// SPDX-License-Identifier: Apache-2.0
#pragma once
// A serial seam without ports, for benchmarks and tests that only use the simulated adapter.
#include "platform/Serial.h"

namespace zat::sim {

class NoSerialPorts final : public platform::SerialPorts {
 public:
  std::vector<std::string> DeviceNames() override { return {}; }
  platform::SerialHandle Open(const std::string&, std::uint32_t, std::error_code& ec) override {
    ec = std::make_error_code(std::errc::no_such_device);
    return 0;
  }
  void Close(platform::SerialHandle) override {}
  bool Write(platform::SerialHandle, const std::uint8_t*, std::uint32_t, std::uint32_t& written) override {
    written = 0;
    return false;
  }
  int Read(platform::SerialHandle, std::uint8_t*, std::uint32_t) override { return -1; }
  platform::WaitResult WaitReadable(platform::SerialHandle, int) override { return platform::WaitResult::Failed; }
};

}  // namespace zat::sim
