// SPDX-License-Identifier: Apache-2.0
#pragma once
// A USB bus in software for the adapter seam: adapters with their ids and serial numbers, each
// with a virtual reader behind it. It can emulate the wire time of every byte (10 bits at the
// bit rate set on the adapter), unplug an adapter, and fail the device listing.
#include "platform/D2xx.h"
#include "sim/VirtualReader.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zat::sim {

struct AdapterSpec {
  std::uint16_t vendorId = 0x0403;
  std::uint16_t productId = 0xE3B1;
  std::string serial;  // USB serial number (single-byte text)
};

class SimD2xxBus final : public platform::D2xx {
 public:
  SimD2xxBus() = default;

  // Adds an adapter at the end of the driver's order and returns its index on the bus.
  int AddAdapter(AdapterSpec spec, std::shared_ptr<VirtualReader> reader);
  std::shared_ptr<VirtualReader> Reader(int adapter) const;
  // Another reader on the adapter's line, as when one is unplugged from the adapter's terminals
  // and the next one connected; null leaves the line without a reader (requests go unanswered).
  void SetReader(int adapter, std::shared_ptr<VirtualReader> reader);
  // An unplugged adapter is not listed, cannot be opened, and fails every call on its handles.
  void Unplug(int adapter);
  void Replug(int adapter);
  void SetWireEmulation(bool on);
  void FailListing(bool fail);
  // Bytes the host wrote to an adapter, all of them, in order.
  std::vector<std::uint8_t> Written(int adapter) const;
  // Bytes on their way to the host, due or not.
  std::size_t Pending(int adapter) const;
  // The bit rate last set on the adapter.
  std::uint32_t Baud(int adapter) const;
  // How often the adapter was opened (listing opens every adapter to read its descriptors).
  int OpenCount(int adapter) const;
  // Bytes that arrive from the reader's side after delay, whatever was asked (stray frames, noise).
  void Inject(int adapter, std::vector<std::uint8_t> bytes,
              std::chrono::microseconds delay = std::chrono::microseconds(0));

  platform::FT_STATUS FT_ListDevices(std::uint32_t& count) override;
  platform::FT_STATUS FT_Open(int index, platform::FT_HANDLE& handle) override;
  platform::FT_STATUS FT_EE_Read(platform::FT_HANDLE handle, platform::FtProgramData& data) override;
  platform::FT_STATUS FT_Close(platform::FT_HANDLE handle) override;
  platform::FT_STATUS FT_OpenEx(const std::string& serial, platform::FT_HANDLE& handle) override;
  platform::FT_STATUS FT_SetBaudRate(platform::FT_HANDLE handle, std::uint32_t baud) override;
  platform::FT_STATUS FT_SetDataCharacteristics(platform::FT_HANDLE handle, std::uint8_t wordLength,
                                                std::uint8_t stopBits, std::uint8_t parity) override;
  platform::FT_STATUS FT_SetFlowControl(platform::FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                                        std::uint8_t xoff) override;
  platform::FT_STATUS FT_SetTimeouts(platform::FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override;
  platform::FT_STATUS FT_Read(platform::FT_HANDLE handle, std::uint8_t* buf, std::uint32_t n,
                              std::uint32_t& got) override;
  platform::FT_STATUS FT_Write(platform::FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t n,
                               std::uint32_t& written) override;
  platform::FT_STATUS FT_GetQueueStatus(platform::FT_HANDLE handle, std::uint32_t& rxBytes) override;
  std::error_code LastOpenError() const override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Adapter {
    AdapterSpec spec;
    std::shared_ptr<VirtualReader> reader;
    bool plugged = true;
    bool open = false;
    std::uint32_t baud = 9600;
    Clock::time_point lineFree{};  // when the host's last byte has left the wire
    std::deque<std::pair<Clock::time_point, std::uint8_t>> rx;
    std::vector<std::uint8_t> written;
    int opens = 0;
  };
  struct Handle {
    int adapter = -1;
    bool dead = false;  // its adapter was unplugged
    std::uint32_t readTimeoutMs = 60;
  };

  Handle* Find(platform::FT_HANDLE h);
  platform::FT_HANDLE NewHandle(int adapter);
  std::size_t Available(const Adapter& a, Clock::time_point now) const;

  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::vector<Adapter> FAdapters;
  std::map<platform::FT_HANDLE, Handle> FHandles;
  platform::FT_HANDLE FNextHandle = 0x100;
  bool FWire = false;
  bool FFailListing = false;
  std::error_code FLastOpenError;
};

}  // namespace zat::sim
