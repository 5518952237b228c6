// SPDX-License-Identifier: Apache-2.0
#include "platform/D2xxLibftdi.h"

// libusb.h declares zero-sized arrays, which -Wpedantic flags when it is not a system include.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <ftdi.h>
#include <libusb.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace zat::platform {

namespace {

// Chip latency timer: how long the chip holds a partly filled packet. The default 16 ms would
// delay every short reply.
constexpr unsigned char LatencyMs = 2;
// Upper bound for one bulk read. The chip answers within the latency time even when it has
// nothing, so this only trips on a chip that stopped answering.
constexpr int UsbReadTimeoutMs = 1000;
// Bytes moved from libftdi's own buffer per call.
constexpr std::size_t DrainChunk = 512;
// The rate the chip runs at after it is opened, until the caller sets one.
constexpr std::uint32_t OpenBaud = 9600;

struct FtdiDeleter {
  void operator()(ftdi_context* ftdi) const {
    // Releasing the interface first gives the kernel serial driver the device back.
    ftdi_usb_close(ftdi);
    ftdi_free(ftdi);
  }
};
using FtdiPtr = std::unique_ptr<ftdi_context, FtdiDeleter>;

int clampToInt(std::uint32_t value) {
  return value > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// Reads one string descriptor; index 0 means the device has none.
int readStringDescriptor(libusb_device_handle* usb, std::uint8_t index, std::span<char> field) {
  copyTruncated(field, {});
  if (index == 0) return 0;
  std::array<unsigned char, 256> text{};
  const int n = libusb_get_string_descriptor_ascii(usb, index, text.data(), static_cast<int>(text.size()));
  if (n < 0) return n;
  copyTruncated(field, std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(n)));
  return 0;
}

}  // namespace

std::error_code usbErrorCode(int libusbError) {
  switch (libusbError) {
    case LIBUSB_SUCCESS: return {};
    case LIBUSB_ERROR_ACCESS: return std::make_error_code(std::errc::permission_denied);
    case LIBUSB_ERROR_BUSY: return std::make_error_code(std::errc::device_or_resource_busy);
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return std::make_error_code(std::errc::no_such_device);
    case LIBUSB_ERROR_TIMEOUT: return std::make_error_code(std::errc::timed_out);
    case LIBUSB_ERROR_NO_MEM: return std::make_error_code(std::errc::not_enough_memory);
    case LIBUSB_ERROR_INVALID_PARAM: return std::make_error_code(std::errc::invalid_argument);
    case LIBUSB_ERROR_NOT_SUPPORTED: return std::make_error_code(std::errc::not_supported);
    case LIBUSB_ERROR_INTERRUPTED: return std::make_error_code(std::errc::interrupted);
    default:  // IO, PIPE, OVERFLOW, OTHER and anything newer
      return std::make_error_code(std::errc::io_error);
  }
}

std::error_code ftdiOpenErrorCode(int ftdiOpenResult) {
  switch (ftdiOpenResult) {
    case 0: return {};
    case -3:  // cannot set the configuration: another driver holds it
    case -5:  // cannot claim the interface
      return std::make_error_code(std::errc::device_or_resource_busy);
    case -8:  // kernel driver could not be detached for lack of rights
      return std::make_error_code(std::errc::permission_denied);
    default: return std::make_error_code(std::errc::io_error);
  }
}

void copyTruncated(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  const std::size_t n = std::min(text.size(), field.size() - 1);
  std::copy_n(text.data(), n, field.data());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), '\0');
}

void ReceiveBuffer::append(std::span<const std::uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::size_t ReceiveBuffer::take(std::span<std::uint8_t> out) {
  const std::size_t n = std::min(out.size(), size());
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(head_), n, out.begin());
  head_ += n;
  if (head_ == bytes_.size()) {
    clear();
  } else if (head_ >= 4096 && head_ * 2 >= bytes_.size()) {
    // Drop the consumed front once it dominates, so a steady stream does not grow the vector.
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  return n;
}

void ReceiveBuffer::clear() {
  bytes_.clear();
  head_ = 0;
}

struct LibftdiD2xx::UsbContext {
  libusb_context* ctx = nullptr;
  explicit UsbContext(libusb_context* c) : ctx(c) {}
  UsbContext(const UsbContext&) = delete;
  UsbContext& operator=(const UsbContext&) = delete;
  ~UsbContext() { libusb_exit(ctx); }
};

struct LibftdiD2xx::Device {
  // Keeps libusb alive while the device is open; declared first so it goes last.
  std::shared_ptr<UsbContext> usb;
  // readMutex: receive buffer and libftdi's read state. controlMutex: writes and control
  // requests. Bulk in and bulk out use different endpoints, so a write need not wait for a read.
  std::mutex readMutex;
  std::mutex controlMutex;
  FtdiPtr ftdi;  // null once closed; reset only while holding both mutexes
  ReceiveBuffer rx;
  std::atomic<std::uint32_t> readTimeoutMs{0};
  std::atomic<bool> closing{false};
  // Set once libusb says the device is gone: every later call fails at once without USB traffic.
  std::atomic<bool> gone{false};
  // The line as last set: a write may take as long as its bytes need on it.
  std::uint32_t baud = OpenBaud;   // under controlMutex
  std::uint32_t bitsPerChar = 10;  // start, 8 data, stop
  std::uint32_t writeMarginMs = 0;

  // A failed libusb or libftdi call's status; notes a device that went away.
  FT_STATUS failure(int rc) {
    if (rc == LIBUSB_ERROR_NO_DEVICE) gone = true;
    return gone ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
  }

  // One bulk transfer at most, then whatever libftdi kept back goes into rx. Returns a
  // negative libusb/libftdi code on failure. Caller holds readMutex.
  int poll() {
    std::uint8_t first = 0;
    // Asking for one byte stops libftdi after a single transfer; the rest of that transfer
    // stays in its buffer and is drained below without further USB traffic.
    int rc = ftdi_read_data(ftdi.get(), &first, 1);
    if (rc == LIBUSB_ERROR_TIMEOUT) return 0;
    if (rc < 0) return rc;
    if (rc == 1) rx.append({&first, 1});
    std::array<std::uint8_t, DrainChunk> chunk{};
    while (ftdi->readbuffer_remaining > 0) {
      const int want = static_cast<int>(std::min<std::size_t>(ftdi->readbuffer_remaining, chunk.size()));
      rc = ftdi_read_data(ftdi.get(), chunk.data(), want);
      if (rc <= 0) break;
      rx.append({chunk.data(), static_cast<std::size_t>(rc)});
    }
    return 0;
  }
};

void LibftdiD2xx::DeviceUnref::operator()(libusb_device* dev) const { libusb_unref_device(dev); }

LibftdiD2xx::LibftdiD2xx() {
  std::lock_guard lock(listMutex_);
  usbLocked();
}

LibftdiD2xx::~LibftdiD2xx() = default;

std::shared_ptr<LibftdiD2xx::UsbContext> LibftdiD2xx::usbLocked() {
  if (!usb_) {
    libusb_context* ctx = nullptr;
    const int rc = libusb_init(&ctx);
    if (rc == LIBUSB_SUCCESS) {
      usb_ = std::make_shared<UsbContext>(ctx);
      usbInitError_.clear();
    } else {
      usbInitError_ = usbErrorCode(rc);
    }
  }
  return usb_;
}

FT_STATUS LibftdiD2xx::FT_ListDevices(std::uint32_t& count) {
  count = 0;
  std::lock_guard lock(listMutex_);
  listed_.clear();
  const auto usb = usbLocked();
  if (!usb) return FT_OTHER_ERROR;
  libusb_device** list = nullptr;
  const ssize_t n = libusb_get_device_list(usb->ctx, &list);
  if (n < 0) return FT_OTHER_ERROR;
  for (ssize_t i = 0; i < n; ++i) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(list[i], &desc) == LIBUSB_SUCCESS && desc.idVendor == FtdiVendorId) {
      listed_.emplace_back(libusb_ref_device(list[i]));
    }
  }
  libusb_free_device_list(list, 1);
  count = static_cast<std::uint32_t>(listed_.size());
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_Open(int index, FT_HANDLE& handle) {
  handle = 0;
  std::shared_ptr<UsbContext> usb;
  DeviceRef dev;
  {
    std::lock_guard lock(listMutex_);
    if (index < 0 || static_cast<std::size_t>(index) >= listed_.size() || !usb_) {
      setOpenError(std::make_error_code(std::errc::no_such_device));
      return FT_DEVICE_NOT_OPENED;
    }
    usb = usb_;
    dev.reset(libusb_ref_device(listed_[static_cast<std::size_t>(index)].get()));
  }
  return openListed(usb, dev.get(), handle);
}

FT_STATUS LibftdiD2xx::FT_OpenEx(const std::string& serial, FT_HANDLE& handle) {
  handle = 0;
  std::shared_ptr<UsbContext> usb;
  {
    std::lock_guard lock(listMutex_);
    usb = usbLocked();
    if (!usb) {
      setOpenError(usbInitError_);
      return FT_OTHER_ERROR;
    }
  }
  libusb_device** list = nullptr;
  const ssize_t n = libusb_get_device_list(usb->ctx, &list);
  if (n < 0) {
    setOpenError(usbErrorCode(static_cast<int>(n)));
    return FT_OTHER_ERROR;
  }
  DeviceRef match;
  std::error_code probeError;  // a device we could not ask for its serial number
  for (ssize_t i = 0; i < n && !match && !serial.empty(); ++i) {
    libusb_device_descriptor desc{};
    if (libusb_get_device_descriptor(list[i], &desc) != LIBUSB_SUCCESS || desc.idVendor != FtdiVendorId ||
        desc.iSerialNumber == 0) {
      continue;
    }
    libusb_device_handle* probe = nullptr;
    if (const int rc = libusb_open(list[i], &probe); rc != LIBUSB_SUCCESS) {
      probeError = usbErrorCode(rc);
      continue;
    }
    std::array<unsigned char, 256> text{};
    const int len =
        libusb_get_string_descriptor_ascii(probe, desc.iSerialNumber, text.data(), static_cast<int>(text.size()));
    libusb_close(probe);
    if (len < 0) {
      probeError = usbErrorCode(len);
      continue;
    }
    if (std::string_view(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(len)) == serial) {
      match.reset(libusb_ref_device(list[i]));
    }
  }
  libusb_free_device_list(list, 1);
  if (!match) {
    // The device we look for may be one we were not allowed to ask: say so.
    setOpenError(probeError ? probeError : std::make_error_code(std::errc::no_such_device));
    return FT_DEVICE_NOT_FOUND;
  }
  return openListed(usb, match.get(), handle);
}

FT_STATUS LibftdiD2xx::openListed(const std::shared_ptr<UsbContext>& usb, libusb_device* dev, FT_HANDLE& handle) {
  FtdiPtr ftdi(ftdi_new());  // fails when its own libusb context cannot start
  if (!ftdi) {
    setOpenError(std::make_error_code(std::errc::io_error));
    return FT_DEVICE_NOT_OPENED;
  }
  // Take the device from the kernel serial driver only while we hold it.
  ftdi->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
  if (const int rc = ftdi_usb_open_dev(ftdi.get(), dev); rc < 0) {
    std::error_code error = ftdiOpenErrorCode(rc);
    if (rc == -4) {
      // libftdi drops libusb's reason; ask libusb again to learn it.
      libusb_device_handle* probe = nullptr;
      const int usbRc = libusb_open(dev, &probe);
      if (usbRc == LIBUSB_SUCCESS) {
        libusb_close(probe);
      } else {
        error = usbErrorCode(usbRc);
      }
    }
    setOpenError(error);
    return FT_DEVICE_NOT_OPENED;
  }
  ftdi->usb_read_timeout = UsbReadTimeoutMs;
  if (ftdi_set_latency_timer(ftdi.get(), LatencyMs) < 0 || ftdi_tcioflush(ftdi.get()) < 0) {
    setOpenError(std::make_error_code(std::errc::io_error));
    return FT_DEVICE_NOT_OPENED;
  }

  auto device = std::make_shared<Device>();
  device->usb = usb;
  device->ftdi = std::move(ftdi);
  std::lock_guard lock(devicesMutex_);
  handle = nextHandle_++;
  devices_.emplace(handle, std::move(device));
  return FT_OK;
}

std::shared_ptr<LibftdiD2xx::Device> LibftdiD2xx::find(FT_HANDLE handle) const {
  std::lock_guard lock(devicesMutex_);
  const auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : it->second;
}

void LibftdiD2xx::setOpenError(std::error_code error) {
  std::lock_guard lock(errorMutex_);
  lastOpenError_ = error;
}

std::error_code LibftdiD2xx::LastOpenError() const {
  std::lock_guard lock(errorMutex_);
  return lastOpenError_;
}

FT_STATUS LibftdiD2xx::FT_Close(FT_HANDLE handle) {
  std::shared_ptr<Device> device;
  {
    std::lock_guard lock(devicesMutex_);
    const auto it = devices_.find(handle);
    if (it == devices_.end()) return FT_INVALID_HANDLE;
    device = std::move(it->second);
    devices_.erase(it);
  }
  // A read in progress sees the flag and returns; then the device is released right here, not
  // whenever the last in-flight call lets go of it.
  device->closing = true;
  std::scoped_lock lock(device->readMutex, device->controlMutex);
  device->ftdi.reset();
  device->rx.clear();
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_EE_Read(FT_HANDLE handle, FtProgramData& data) {
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::lock_guard lock(device->controlMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  libusb_device_handle* usb = device->ftdi->usb_dev;
  libusb_device_descriptor desc{};
  if (libusb_get_device_descriptor(libusb_get_device(usb), &desc) != LIBUSB_SUCCESS) { return FT_IO_ERROR; }
  FtProgramData read;
  read.VendorId = desc.idVendor;
  read.ProductId = desc.idProduct;
  if (readStringDescriptor(usb, desc.iManufacturer, read.Manufacturer) < 0 ||
      readStringDescriptor(usb, desc.iProduct, read.Description) < 0 ||
      readStringDescriptor(usb, desc.iSerialNumber, read.SerialNumber) < 0) {
    return FT_IO_ERROR;
  }
  data = read;
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::lock_guard lock(device->controlMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  if (baud == 0 || baud > static_cast<std::uint32_t>(INT_MAX)) return FT_INVALID_BAUD_RATE;
  if (device->gone) return FT_DEVICE_NOT_FOUND;
  const int rc = ftdi_set_baudrate(device->ftdi.get(), static_cast<int>(baud));
  if (rc == -1) return FT_INVALID_BAUD_RATE;
  if (rc < 0) return FT_IO_ERROR;
  device->baud = baud;
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t wordLength, std::uint8_t stopBits,
                                                 std::uint8_t parity) {
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::lock_guard lock(device->controlMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  if (wordLength != 7 && wordLength != 8) return FT_INVALID_PARAMETER;
  // The driver's codes: stop bits 0 = one, 2 = two; parity none, odd, even, mark, space = 0..4,
  // which is libftdi's order too.
  if (stopBits != 0 && stopBits != 2) return FT_INVALID_PARAMETER;
  if (parity > 4) return FT_INVALID_PARAMETER;
  const int rc = ftdi_set_line_property(device->ftdi.get(), wordLength == 8 ? BITS_8 : BITS_7,
                                        stopBits == 0 ? STOP_BIT_1 : STOP_BIT_2, static_cast<ftdi_parity_type>(parity));
  if (rc < 0) return FT_IO_ERROR;
  device->bitsPerChar = 1u + wordLength + (parity != 0 ? 1u : 0u) + (stopBits == 0 ? 1u : 2u);
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon, std::uint8_t xoff) {
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::lock_guard lock(device->controlMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  // The driver's flow codes are the chip's request values.
  int rc = 0;
  switch (flow) {
    case SIO_DISABLE_FLOW_CTRL:
    case SIO_RTS_CTS_HS:
    case SIO_DTR_DSR_HS: rc = ftdi_setflowctrl(device->ftdi.get(), flow); break;
    case SIO_XON_XOFF_HS: rc = ftdi_setflowctrl_xonxoff(device->ftdi.get(), xon, xoff); break;
    default: return FT_INVALID_PARAMETER;
  }
  return rc < 0 ? FT_IO_ERROR : FT_OK;
}

FT_STATUS LibftdiD2xx::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::lock_guard lock(device->controlMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  device->readTimeoutMs = readMs;
  // The write time-out is the margin beyond the time the bytes need on the line (see FT_Write);
  // libusb also takes 0 as "no time-out".
  device->writeMarginMs = writeMs;
  device->ftdi->usb_write_timeout = clampToInt(writeMs);
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_Read(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t n, std::uint32_t& got) {
  got = 0;
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  if (buf == nullptr && n > 0) return FT_INVALID_PARAMETER;
  std::lock_guard lock(device->readMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  const std::uint32_t timeoutMs = device->readTimeoutMs;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    got += static_cast<std::uint32_t>(device->rx.take({buf + got, n - got}));
    if (got == n) return FT_OK;
    if (device->closing) return FT_INVALID_HANDLE;
    if (timeoutMs != 0 && std::chrono::steady_clock::now() >= deadline) return FT_OK;
    if (device->gone) return FT_DEVICE_NOT_FOUND;
    // Each poll waits at most the chip's latency time when nothing comes.
    if (const int rc = device->poll(); rc < 0) return device->failure(rc);
  }
}

FT_STATUS LibftdiD2xx::FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t& rxBytes) {
  rxBytes = 0;
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  std::lock_guard lock(device->readMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  if (device->gone) return FT_DEVICE_NOT_FOUND;
  if (const int rc = device->poll(); rc < 0) return device->failure(rc);
  rxBytes = static_cast<std::uint32_t>(std::min<std::size_t>(device->rx.size(), UINT32_MAX));
  return FT_OK;
}

FT_STATUS LibftdiD2xx::FT_Write(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) {
  written = 0;
  const auto device = find(handle);
  if (!device) return FT_INVALID_HANDLE;
  if ((buf == nullptr && n > 0) || n > static_cast<std::uint32_t>(INT_MAX)) { return FT_INVALID_PARAMETER; }
  std::lock_guard lock(device->controlMutex);
  if (!device->ftdi) return FT_INVALID_HANDLE;
  if (device->gone) return FT_DEVICE_NOT_FOUND;
  if (n == 0) return FT_OK;
  // The chip takes bytes only as fast as the line empties its small transmit buffer, so a long
  // frame needs its time on the line on top of the caller's write time-out.
  const std::uint32_t timeoutMs = writeTimeoutMs(n, device->baud, device->bitsPerChar, device->writeMarginMs);
  // One bulk transfer for the whole frame, straight through libusb: on a time-out it still says
  // how many bytes the chip took, which ftdi_write_data() would drop.
  int sent = 0;
  const int rc = libusb_bulk_transfer(device->ftdi->usb_dev, static_cast<unsigned char>(device->ftdi->in_ep),
                                      const_cast<std::uint8_t*>(buf), static_cast<int>(n), &sent,
                                      static_cast<unsigned>(std::min<std::uint32_t>(timeoutMs, INT_MAX)));
  written = static_cast<std::uint32_t>(std::max(sent, 0));
  // A time-out leaves a partial write, which the count shows.
  if (rc == LIBUSB_SUCCESS || rc == LIBUSB_ERROR_TIMEOUT) return FT_OK;
  return device->failure(rc);
}

std::uint32_t writeTimeoutMs(std::uint32_t bytes, std::uint32_t baud, std::uint32_t bitsPerChar,
                             std::uint32_t marginMs) {
  if (marginMs == 0) return 0;  // no time-out at all
  const std::uint64_t lineMs =
      (static_cast<std::uint64_t>(bytes) * bitsPerChar * 1000 + std::max<std::uint32_t>(baud, 1) - 1) /
      std::max<std::uint32_t>(baud, 1);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(lineMs + marginMs, UINT32_MAX));
}

}  // namespace zat::platform
