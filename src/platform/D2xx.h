// SPDX-License-Identifier: Apache-2.0
#pragma once
// The USB interface adapter seam: the calls of the adapter maker's D2XX driver that the link uses,
// with their names and results (0 is success). Backends: libftdi1 + libusb (D2xxLibftdi.h) and
// the simulated bus of the demo and the tests (sim/SimD2xxBus.h).
#include <array>
#include <cstdint>
#include <string>
#include <system_error>

namespace zat::platform {

using FT_HANDLE = std::uintptr_t;  // 0: no device
using FT_STATUS = std::uint32_t;

inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;  // also: an open device that went away
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
inline constexpr FT_STATUS FT_INVALID_BAUD_RATE = 7;
inline constexpr FT_STATUS FT_OTHER_ERROR = 18;

inline constexpr std::uint8_t FT_BITS_8 = 8;
inline constexpr std::uint8_t FT_STOP_BITS_1 = 0;
inline constexpr std::uint8_t FT_PARITY_NONE = 0;
inline constexpr std::uint16_t FT_FLOW_NONE = 0;

// The EEPROM fields the interface list needs.
struct FtProgramData {
  std::uint16_t VendorId = 0;
  std::uint16_t ProductId = 0;
  std::array<char, 32> Manufacturer{};
  std::array<char, 16> ManufacturerId{};
  std::array<char, 64> Description{};
  std::array<char, 16> SerialNumber{};  // zero-terminated
};

class D2xx {
 public:
  virtual ~D2xx() = default;

  // Number of devices the driver sees (the "number only" form of the listing call).
  virtual FT_STATUS FT_ListDevices(std::uint32_t& count) = 0;
  virtual FT_STATUS FT_Open(int index, FT_HANDLE& handle) = 0;
  virtual FT_STATUS FT_EE_Read(FT_HANDLE handle, FtProgramData& data) = 0;
  virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;
  // Opens the device with this serial number.
  virtual FT_STATUS FT_OpenEx(const std::string& serial, FT_HANDLE& handle) = 0;
  virtual FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) = 0;
  virtual FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                              std::uint8_t parity) = 0;
  virtual FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) = 0;
  virtual FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
  // Reads n bytes, waiting at most the read time-out for them; got says how many came.
  virtual FT_STATUS FT_Read(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t n, std::uint32_t& got) = 0;
  // Writes n bytes within the write time-out plus their time on the line; written says how many
  // went out (fewer on a time-out, with FT_OK).
  virtual FT_STATUS FT_Write(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) = 0;
  // Bytes received and not yet read.
  virtual FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t& rxBytes) = 0;

  // Why the last failed open failed (errc::permission_denied, device_or_resource_busy,
  // no_such_device, ...), for messages; the link itself only looks at the status.
  virtual std::error_code LastOpenError() const { return {}; }
};

}  // namespace zat::platform
