// SPDX-License-Identifier: Apache-2.0
#include "sim/SimD2xxBus.h"

#include <algorithm>
#include <cstring>

namespace zat::sim {

using namespace platform;

// The returned index is the adapter number every other method takes; adapters are only appended,
// never removed, so an index stays valid.
int SimD2xxBus::AddAdapter(AdapterSpec spec, std::shared_ptr<VirtualReader> reader) {
  std::lock_guard lk(FMutex);
  Adapter a;
  a.spec = std::move(spec);
  a.reader = std::move(reader);
  FAdapters.push_back(std::move(a));
  return static_cast<int>(FAdapters.size()) - 1;
}

// Returns a shared_ptr copy, so the caller keeps the reader alive even after SetReader replaces
// it.
std::shared_ptr<VirtualReader> SimD2xxBus::Reader(int adapter) const {
  std::lock_guard lk(FMutex);
  return FAdapters.at(static_cast<std::size_t>(adapter)).reader;
}

// A null reader leaves the adapter silent: FT_Write then queues no replies.
void SimD2xxBus::SetReader(int adapter, std::shared_ptr<VirtualReader> reader) {
  std::lock_guard lk(FMutex);
  FAdapters.at(static_cast<std::size_t>(adapter)).reader = std::move(reader);
}

// Handles already open on the adapter are marked dead, so every later call through them returns
// FT_DEVICE_NOT_FOUND. Clearing open lets a fresh FT_Open succeed after Replug.
void SimD2xxBus::Unplug(int adapter) {
  {
    std::lock_guard lk(FMutex);
    auto& a = FAdapters.at(static_cast<std::size_t>(adapter));
    a.plugged = false;
    a.open = false;
    a.rx.clear();
    for (auto& [id, h] : FHandles)
      if (h.adapter == adapter) h.dead = true;
  }
  // Wakes any FT_Read waiting on this adapter, so it reports the loss at once instead of at its
  // time-out.
  FChanged.notify_all();
}

// Only makes the adapter visible again; handles marked dead by Unplug stay dead, so the link has
// to open it anew.
void SimD2xxBus::Replug(int adapter) {
  std::lock_guard lk(FMutex);
  FAdapters.at(static_cast<std::size_t>(adapter)).plugged = true;
}

// With emulation off byteTime is 0, so replies are due at the request time plus their own delay.
void SimD2xxBus::SetWireEmulation(bool on) {
  std::lock_guard lk(FMutex);
  FWire = on;
}
void SimD2xxBus::FailListing(bool fail) {
  std::lock_guard lk(FMutex);
  FFailListing = fail;
}

// A copy of every byte written to the adapter; neither Unplug nor a new open clears it.
std::vector<std::uint8_t> SimD2xxBus::Written(int adapter) const {
  std::lock_guard lk(FMutex);
  return FAdapters.at(static_cast<std::size_t>(adapter)).written;
}

// Counts every queued byte, including those not yet due, unlike FT_GetQueueStatus.
std::size_t SimD2xxBus::Pending(int adapter) const {
  std::lock_guard lk(FMutex);
  return FAdapters.at(static_cast<std::size_t>(adapter)).rx.size();
}

int SimD2xxBus::OpenCount(int adapter) const {
  std::lock_guard lk(FMutex);
  return FAdapters.at(static_cast<std::size_t>(adapter)).opens;
}

std::uint32_t SimD2xxBus::Baud(int adapter) const {
  std::lock_guard lk(FMutex);
  return FAdapters.at(static_cast<std::size_t>(adapter)).baud;
}

// Each byte is due at now + delay, but never before the last byte already queued, which keeps rx
// in time order as Available needs.
void SimD2xxBus::Inject(int adapter, std::vector<std::uint8_t> bytes, std::chrono::microseconds delay) {
  {
    std::lock_guard lk(FMutex);
    auto& a = FAdapters.at(static_cast<std::size_t>(adapter));
    const auto at = Clock::now() + delay;
    for (std::uint8_t b : bytes) a.rx.emplace_back(a.rx.empty() ? at : std::max(at, a.rx.back().first), b);
  }
  FChanged.notify_all();
}

SimD2xxBus::Handle* SimD2xxBus::Find(FT_HANDLE h) {
  auto it = FHandles.find(h);
  return it == FHandles.end() ? nullptr : &it->second;
}

// Callers hold FMutex. Handle numbers only grow, so a closed handle is never reused; a new handle
// starts with a 60 ms read time-out.
FT_HANDLE SimD2xxBus::NewHandle(int adapter) {
  const FT_HANDLE h = FNextHandle++;
  FHandles[h] = Handle{adapter, false, 60};
  FAdapters[static_cast<std::size_t>(adapter)].open = true;
  ++FAdapters[static_cast<std::size_t>(adapter)].opens;
  return h;
}

// rx is in time order, so the count stops at the first byte still on its way.
std::size_t SimD2xxBus::Available(const Adapter& a, Clock::time_point now) const {
  std::size_t n = 0;
  while (n < a.rx.size() && a.rx[n].first <= now) ++n;
  return n;
}

// Unplugged adapters are not counted, matching the indexing of FT_Open.
FT_STATUS SimD2xxBus::FT_ListDevices(std::uint32_t& count) {
  std::lock_guard lk(FMutex);
  if (FFailListing) return FT_OTHER_ERROR;
  count = static_cast<std::uint32_t>(
      std::count_if(FAdapters.begin(), FAdapters.end(), [](const Adapter& a) { return a.plugged; }));
  return FT_OK;
}

// index counts plugged adapters only: with adapter 0 unplugged and adapter 1 plugged, index 0
// opens adapter 1. One handle per adapter at a time.
FT_STATUS SimD2xxBus::FT_Open(int index, FT_HANDLE& handle) {
  std::lock_guard lk(FMutex);
  int seen = 0;
  for (std::size_t i = 0; i < FAdapters.size(); ++i) {
    if (!FAdapters[i].plugged) continue;
    if (seen++ != index) continue;
    if (FAdapters[i].open) {
      FLastOpenError = std::make_error_code(std::errc::device_or_resource_busy);
      return FT_DEVICE_NOT_OPENED;
    }
    handle = NewHandle(static_cast<int>(i));
    return FT_OK;
  }
  FLastOpenError = std::make_error_code(std::errc::no_such_device);
  return FT_DEVICE_NOT_FOUND;
}

// The serial is cut to leave at least one trailing zero in SerialNumber.
FT_STATUS SimD2xxBus::FT_EE_Read(FT_HANDLE handle, FtProgramData& data) {
  std::lock_guard lk(FMutex);
  const Handle* h = Find(handle);
  if (!h) return FT_INVALID_HANDLE;
  if (h->dead) return FT_DEVICE_NOT_FOUND;
  const auto& spec = FAdapters[static_cast<std::size_t>(h->adapter)].spec;
  data.VendorId = spec.vendorId;
  data.ProductId = spec.productId;
  data.SerialNumber.fill(0);
  std::memcpy(data.SerialNumber.data(), spec.serial.data(), std::min(spec.serial.size(), data.SerialNumber.size() - 1));
  return FT_OK;
}

FT_STATUS SimD2xxBus::FT_Close(FT_HANDLE handle) {
  std::lock_guard lk(FMutex);
  auto it = FHandles.find(handle);
  if (it == FHandles.end()) return FT_INVALID_HANDLE;
  // A dead handle leaves open alone: Unplug already cleared it, and after a replug another handle
  // may own the adapter.
  if (!it->second.dead) FAdapters[static_cast<std::size_t>(it->second.adapter)].open = false;
  FHandles.erase(it);
  return FT_OK;
}

// Unlike FT_Open, a successful open also drops queued input and frees the line, so a new session
// starts clean.
FT_STATUS SimD2xxBus::FT_OpenEx(const std::string& serial, FT_HANDLE& handle) {
  std::lock_guard lk(FMutex);
  for (std::size_t i = 0; i < FAdapters.size(); ++i) {
    auto& a = FAdapters[i];
    if (!a.plugged || a.spec.serial != serial) continue;
    if (a.open) {
      FLastOpenError = std::make_error_code(std::errc::device_or_resource_busy);
      return FT_DEVICE_NOT_OPENED;
    }
    a.rx.clear();
    a.lineFree = {};
    handle = NewHandle(static_cast<int>(i));
    return FT_OK;
  }
  FLastOpenError = std::make_error_code(std::errc::no_such_device);
  return FT_DEVICE_NOT_FOUND;
}

FT_STATUS SimD2xxBus::FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  std::lock_guard lk(FMutex);
  Handle* h = Find(handle);
  if (!h) return FT_INVALID_HANDLE;
  if (h->dead) return FT_DEVICE_NOT_FOUND;
  // A zero rate is refused; the rate is also the divisor of the byte time in FT_Write.
  if (baud == 0) return FT_INVALID_BAUD_RATE;
  FAdapters[static_cast<std::size_t>(h->adapter)].baud = baud;
  return FT_OK;
}

FT_STATUS SimD2xxBus::FT_SetDataCharacteristics(FT_HANDLE handle, std::uint8_t, std::uint8_t, std::uint8_t) {
  std::lock_guard lk(FMutex);
  const Handle* h = Find(handle);
  return !h ? FT_INVALID_HANDLE : h->dead ? FT_DEVICE_NOT_FOUND : FT_OK;
}

FT_STATUS SimD2xxBus::FT_SetFlowControl(FT_HANDLE handle, std::uint16_t, std::uint8_t, std::uint8_t) {
  std::lock_guard lk(FMutex);
  const Handle* h = Find(handle);
  return !h ? FT_INVALID_HANDLE : h->dead ? FT_DEVICE_NOT_FOUND : FT_OK;
}

// Only the read time-out is kept; the write time-out is ignored.
FT_STATUS SimD2xxBus::FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t) {
  std::lock_guard lk(FMutex);
  Handle* h = Find(handle);
  if (!h) return FT_INVALID_HANDLE;
  if (h->dead) return FT_DEVICE_NOT_FOUND;
  h->readTimeoutMs = readMs;
  return FT_OK;
}

FT_STATUS SimD2xxBus::FT_Read(FT_HANDLE handle, std::uint8_t* buf, std::uint32_t n, std::uint32_t& got) {
  got = 0;
  std::unique_lock lk(FMutex);
  Handle* h = Find(handle);
  if (!h) return FT_INVALID_HANDLE;
  // The deadline is fixed once, so waking early never extends the total wait past the time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(h->readTimeoutMs);
  for (;;) {
    // The lock is released while waiting, so the handle is looked up again: it may have been
    // closed or marked dead meanwhile.
    h = Find(handle);
    if (!h) return FT_INVALID_HANDLE;
    if (h->dead) return FT_DEVICE_NOT_FOUND;
    auto& a = FAdapters[static_cast<std::size_t>(h->adapter)];
    const auto now = Clock::now();
    const auto take = std::min<std::size_t>(Available(a, now), n - got);
    for (std::size_t i = 0; i < take; ++i) {
      buf[got++] = a.rx.front().second;
      a.rx.pop_front();
    }
    // Returns FT_OK even with got below n when the time-out passes, as a short read.
    if (got == n || now >= deadline) return FT_OK;
    // Sleep until the next byte is due on the wire, or the time-out.
    auto wake = deadline;
    if (!a.rx.empty()) wake = std::min(wake, a.rx.front().first);
    // FT_Write, Inject and Unplug notify FChanged, so new or lost data ends the wait early.
    FChanged.wait_until(lk, wake);
  }
}

FT_STATUS SimD2xxBus::FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t& rxBytes) {
  std::lock_guard lk(FMutex);
  const Handle* h = Find(handle);
  if (!h) return FT_INVALID_HANDLE;
  if (h->dead) return FT_DEVICE_NOT_FOUND;
  rxBytes = static_cast<std::uint32_t>(Available(FAdapters[static_cast<std::size_t>(h->adapter)], Clock::now()));
  return FT_OK;
}

FT_STATUS SimD2xxBus::FT_Write(FT_HANDLE handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) {
  written = 0;
  {
    std::lock_guard lk(FMutex);
    Handle* h = Find(handle);
    if (!h) return FT_INVALID_HANDLE;
    if (h->dead) return FT_DEVICE_NOT_FOUND;
    auto& a = FAdapters[static_cast<std::size_t>(h->adapter)];
    a.written.insert(a.written.end(), buf, buf + n);
    const auto now = Clock::now();
    // 8N1: ten bits on the wire for every byte.
    const auto byteTime = FWire ? std::chrono::nanoseconds(10'000'000'000LL / a.baud) : std::chrono::nanoseconds(0);
    // The request takes the line from when it is free or now, whichever is later: 8 bytes at 9600
    // end about 8.3 ms on.
    const auto requestEnd = std::max(now, a.lineFree) + byteTime * n;
    a.lineFree = requestEnd;
    auto replies = a.reader ? a.reader->Receive(std::span(buf, n)) : std::vector<Transmission>{};
    // The reader's line carries one byte at a time: a reply queues behind any still on its way.
    auto t = a.rx.empty() ? requestEnd : std::max(requestEnd, a.rx.back().first);
    for (auto& tx : replies) {
      // Each transmission's delay counts from the end of the request, not from the previous reply;
      // t only moves forward.
      t = std::max(t, requestEnd + tx.delay);
      for (std::uint8_t b : tx.bytes) {
        // A byte is due when its last bit has arrived, one byte time after the one before.
        t += byteTime;
        a.rx.emplace_back(t, b);
      }
    }
    written = n;
  }
  // Notified after the lock is released, so woken readers can take it at once.
  FChanged.notify_all();
  return FT_OK;
}

// Set by the latest failed FT_Open or FT_OpenEx; a successful open does not clear it.
std::error_code SimD2xxBus::LastOpenError() const {
  std::lock_guard lk(FMutex);
  return FLastOpenError;
}

}  // namespace zat::sim
