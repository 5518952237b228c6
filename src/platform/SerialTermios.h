// SPDX-License-Identifier: Apache-2.0
#pragma once
// POSIX termios backend of the serial seam. Ports are found through sysfs (never opened to probe
// them) and opened exclusively: TIOCEXCL keeps other programs out, flock keeps out a second copy
// of ours even when it runs as root.
#include <string>

#include "platform/Serial.h"

namespace zat::platform {

class TermiosSerialPorts final : public SerialPorts {
 public:
  TermiosSerialPorts();
  // For tests: a fake sysfs class folder and the folder the device names are put in.
  TermiosSerialPorts(std::string sysfsRoot, std::string deviceDir);

  std::vector<std::string> DeviceNames() override;
  SerialHandle Open(const std::string& name, std::uint32_t baud, std::error_code& ec) override;
  void Close(SerialHandle handle) override;
  bool Write(SerialHandle handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) override;
  int Read(SerialHandle handle, std::uint8_t* buf, std::uint32_t n) override;
  WaitResult WaitReadable(SerialHandle handle, int timeoutMs) override;

 private:
  std::string sysfsRoot_;
  std::string deviceDir_;
};

}  // namespace zat::platform
