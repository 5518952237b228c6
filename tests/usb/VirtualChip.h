// SPDX-License-Identifier: Apache-2.0
#pragma once
// A USB serial adapter chip (R type) in a umockdev test bed, answering the usbdevfs requests that
// unmodified libusb and libftdi1 make, with a virtual reader on its serial line. It models what
// the backend depends on: descriptors and EEPROM, the vendor control requests (recorded), a
// transmit FIFO that the line empties at the set rate, 64-byte IN packets with two status bytes,
// the latency timer, and unplugging. The test bed must exist before libusb is initialised, and
// the process must run with umockdev's preload (see UsbMain.cpp).
#include "sim/VirtualReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace zat::usbtest {

// One vendor control request as the chip received it.
struct ControlRequest {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  bool operator==(const ControlRequest&) const = default;
};

// The chip's vendor requests.
inline constexpr std::uint8_t ReqReset = 0x00;
inline constexpr std::uint8_t ReqFlowControl = 0x02;
inline constexpr std::uint8_t ReqBaudRate = 0x03;
inline constexpr std::uint8_t ReqLineSettings = 0x04;
inline constexpr std::uint8_t ReqSetLatency = 0x09;
inline constexpr std::uint8_t ReqReadEeprom = 0x90;

struct ChipOptions {
  std::uint16_t vendor = 0x0403;
  std::uint16_t product = 0xE3B1;
  std::string manufacturer = "FTDI";
  std::string description = "LNK-U01";
  std::string serial;
  std::size_t txFifo = 128;  // bytes the chip buffers towards the line
};

// The test bed: a private sysfs and /dev that the preloaded library shows the process.
class UsbTestbed {
 public:
  UsbTestbed();
  ~UsbTestbed();
  UsbTestbed(const UsbTestbed&) = delete;
  UsbTestbed& operator=(const UsbTestbed&) = delete;
  UMockdevTestbed* raw() const { return FTestbed; }

 private:
  UMockdevTestbed* FTestbed;
};

struct ChipState;

class VirtualChip {
 public:
  // Plugs a chip in at bus 1, address devnum.
  VirtualChip(UsbTestbed& bed, int devnum, ChipOptions options, std::shared_ptr<sim::VirtualReader> reader);
  ~VirtualChip();
  VirtualChip(const VirtualChip&) = delete;
  VirtualChip& operator=(const VirtualChip&) = delete;

  std::vector<ControlRequest> Controls() const;
  void ClearControls();
  // The EEPROM image (256 bytes) the chip answers word reads from.
  std::vector<std::uint8_t> Eeprom() const;
  // The line as the control requests set it: bit rate from the divisor, bits per character.
  double LineRate() const;
  int BitsPerCharacter() const;
  // Bytes the line carried to the reader, in order.
  std::vector<std::uint8_t> LineBytes() const;
  // The fullest the transmit FIFO has been.
  std::size_t PeakFifoFill() const;

  // A held line sends nothing (as with flow control holding it off): the FIFO fills and the
  // chip takes no more bytes until the line is let go.
  void HoldLine(bool held);

  // Pending URBs end with -ESHUTDOWN, every later request fails with ENODEV, and the device
  // leaves the test bed with a "remove" event.
  void Unplug();
  // A fresh chip at the same place, with an "add" event.
  void Plug();

  // The rate a divisor request sets on an R-type chip (3 MHz base, eighths in three bits).
  static double BaudFromDivisor(std::uint16_t value, std::uint16_t index);
  // The EEPROM checksum word as the chip computes it over the words before it.
  static std::uint16_t EepromChecksum(const std::vector<std::uint8_t>& image, std::size_t words);

 private:
  void Attach();
  void Detach();

  UsbTestbed& FBed;
  int FDevnum;
  std::string FSysPath;
  std::string FDevNode;
  std::shared_ptr<ChipState> FState;
  void* FHandler = nullptr;  // the GObject handling the node's ioctls
};

}  // namespace zat::usbtest
