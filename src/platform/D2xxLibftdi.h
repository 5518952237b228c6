// SPDX-License-Identifier: Apache-2.0
#pragma once
// The D2XX seam on libftdi1 + libusb-1.0. Lists every device of the adapter maker's vendor id
// whatever its product id, and gives each open device an opaque handle.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/D2xx.h"

struct libusb_device;

namespace zat::platform {

inline constexpr std::uint16_t FtdiVendorId = 0x0403;

// What a libusb error code means for the user (permission, busy, gone, ...).
std::error_code usbErrorCode(int libusbError);
// Why ftdi_usb_open_dev() failed, from its result (-4, libusb_open() failing, needs the libusb
// code: see usbErrorCode()).
std::error_code ftdiOpenErrorCode(int ftdiOpenResult);

// How long a write of so many bytes may take: their time on the line at the rate (rounded up)
// plus the margin; a margin of 0 means no time-out.
std::uint32_t writeTimeoutMs(std::uint32_t bytes, std::uint32_t baud, std::uint32_t bitsPerChar,
                             std::uint32_t marginMs);

// Copies a descriptor string into a fixed field: truncated, zero-terminated, zero-padded.
void copyTruncated(std::span<char> field, std::string_view text);

// Bytes received from the chip and not yet handed to the caller, oldest first.
class ReceiveBuffer {
 public:
  void append(std::span<const std::uint8_t> bytes);
  // Moves up to out.size() bytes out; returns how many.
  std::size_t take(std::span<std::uint8_t> out);
  std::size_t size() const { return bytes_.size() - head_; }
  void clear();

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;  // bytes before head_ are consumed
};

class LibftdiD2xx final : public D2xx {
 public:
  LibftdiD2xx();
  ~LibftdiD2xx() override;
  LibftdiD2xx(const LibftdiD2xx&) = delete;
  LibftdiD2xx& operator=(const LibftdiD2xx&) = delete;

  FT_STATUS FT_ListDevices(std::uint32_t& count) override;
  FT_STATUS FT_Open(int index, FT_HANDLE& handle) override;
  FT_STATUS FT_EE_Read(FT_HANDLE handle, FtProgramData& data) override;
  FT_STATUS FT_Close(FT_HANDLE handle) override;
  FT_STATUS FT_OpenEx(const std::string& serial, FT_HANDLE& handle) override;
  FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) override;
  FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                      std::uint8_t parity) override;
  FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) override;
  // A read time-out of 0 waits until all bytes came (or the handle is closed).
  FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override;
  FT_STATUS FT_Read(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t n, std::uint32_t& got) override;
  FT_STATUS FT_Write(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) override;
  FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t& rxBytes) override;

  std::error_code LastOpenError() const override;

 private:
  struct UsbContext;
  struct Device;
  struct DeviceUnref {
    void operator()(libusb_device* dev) const;
  };
  using DeviceRef = std::unique_ptr<libusb_device, DeviceUnref>;

  // Initialises libusb if it is not yet; null when there is no usable USB.
  std::shared_ptr<UsbContext> usbLocked();
  FT_STATUS openListed(const std::shared_ptr<UsbContext>& usb, libusb_device* dev, FT_HANDLE& handle);
  std::shared_ptr<Device> find(FT_HANDLE handle) const;
  void setOpenError(std::error_code error);

  // Declaration order is destruction order in reverse: devices and listed refs go before the
  // libusb context they belong to.
  std::mutex listMutex_;
  std::shared_ptr<UsbContext> usb_;
  std::error_code usbInitError_;
  std::vector<DeviceRef> listed_;

  mutable std::mutex devicesMutex_;
  std::unordered_map<FT_HANDLE, std::shared_ptr<Device>> devices_;
  FT_HANDLE nextHandle_ = 1;

  mutable std::mutex errorMutex_;
  std::error_code lastOpenError_;
};

}  // namespace zat::platform
