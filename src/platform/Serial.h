// SPDX-License-Identifier: Apache-2.0
#pragma once
// The serial-port seam: device names, exclusive open at 8N1 keeping the port's flow control,
// reads that return at once with what has arrived, writes with a time-out of 1 ms per byte plus
// 100 ms. The POSIX termios backend is in SerialTermios.h; tests run it over pseudo-terminals.
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace zat::platform {

using SerialHandle = std::uintptr_t;  // 0: no port

enum class WaitResult { Readable, TimedOut, Failed };

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;

  // Names of the serial devices of the system, in no particular order. Throws std::system_error
  // when they cannot be listed.
  virtual std::vector<std::string> DeviceNames() = 0;
  // Opens a port for this program alone; 0 and ec set when it cannot be opened.
  virtual SerialHandle Open(const std::string& name, std::uint32_t baud, std::error_code& ec) = 0;
  virtual void Close(SerialHandle handle) = 0;
  // Writes n bytes within the write time-out; written says how many went out. False on failure.
  virtual bool Write(SerialHandle handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) = 0;
  // Returns at once with what has arrived (0 when nothing has); -1 when the port failed.
  virtual int Read(SerialHandle handle, std::uint8_t* buf, std::uint32_t n) = 0;
  // Waits up to timeoutMs for bytes to read.
  virtual WaitResult WaitReadable(SerialHandle handle, int timeoutMs) = 0;
};

}  // namespace zat::platform
