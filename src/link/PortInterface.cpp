// SPDX-License-Identifier: Apache-2.0
#include "link/PortInterface.h"
#include "base/StrngUtils.h"

#include "link/SerNumUSB.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace zat {

// Builds one trace line: "> " for a written frame, "< " for a good reply and "<! " for any other
// kind, then the frame in hex, with a note for a bad reply.
std::string TraceLine(TraceKind kind, std::span<const std::uint8_t> frame) {
  const char* tag = kind == TraceKind::Written ? "> " : kind == TraceKind::ReplyGood ? "< " : "<! ";
  return tag + HexBytes(frame) + (kind == TraceKind::ReplyBad ? "  (bad CRC, dropped)" : "");
}

using namespace std::chrono_literals;
using platform::FT_HANDLE;
using platform::FT_OK;

namespace {
// How long one serial wait lasts: bounds how long StopRead waits for the thread.
constexpr int SerialWaitMs = 20;
// Adapter read time-out; also bounds StopRead on an adapter.
constexpr std::uint32_t AdapterTimeoutMs = 60;

// Rates the adapter is set to; anything else, such as 4800, becomes 9600.
std::uint32_t adapterBaud(int requested) {
  switch (requested) {
    case 9600:
    case 14400:
    case 19200:
    case 38400:
    case 57600:
    case 115200: return static_cast<std::uint32_t>(requested);
    default: return 9600;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TReceiveThread

TReceiveThread::TReceiveThread(platform::D2xx& d2xx, platform::SerialPorts& serial)
    : FD2xx(d2xx), FSerial(serial), FThread([this] { Execute(); }) {}

// Setting the flag under the lock means Execute cannot miss it between its check and its wait; a
// read in progress finishes first.
TReceiveThread::~TReceiveThread() {
  {
    std::lock_guard lk(FMutex);
    FTerminated = true;
  }
  FStateChanged.notify_all();
  FThread.join();
}

// Resets the collector and the trace buffer so the new handle starts at a frame boundary; the
// notify wakes Execute.
void TReceiveThread::StartRead(std::uintptr_t handle, int linkType) {
  {
    std::unique_lock lk(FMutex);
    // A reader still inside its last read must finish with the old handle first.
    FStateChanged.wait(lk, [this] { return !FActive; });
    FPortHandle = handle;
    FLinkType = linkType;
    FCollector.Reset();
    FTraceLen = 0;
    FState = State::Reading;
  }
  FStateChanged.notify_all();
}

// Parks the thread and waits until a read in progress returns. The collector is reset only then,
// since the thread feeds it until that point.
void TReceiveThread::StopRead() {
  std::unique_lock lk(FMutex);
  if (FState == State::Reading) FState = State::Parked;
  FStateChanged.wait(lk, [this] { return !FActive; });
  FCollector.Reset();
  FTraceLen = 0;
}

TReceiveThread::State TReceiveThread::CurrentState() const {
  std::lock_guard lk(FMutex);
  return FState;
}

// The thread calls the handlers without the lock, so they may change only while it is neither
// reading nor inside a read; otherwise this throws std::logic_error.
void TReceiveThread::RequireNotReading() const {
  std::lock_guard lk(FMutex);
  if (FState == State::Reading || FActive)
    throw std::logic_error("receive thread handlers change only while it is not reading");
}

void TReceiveThread::SetOnReceive(TThreadReceiveEvent handler) {
  RequireNotReading();
  FOnReceive = std::move(handler);
}

void TReceiveThread::SetOnFailure(TThreadFailureEvent handler) {
  RequireNotReading();
  FOnFailure = std::move(handler);
}

void TReceiveThread::SetTrace(TraceFn trace) {
  RequireNotReading();
  FTrace = std::move(trace);
}

void TReceiveThread::Execute() {
  std::array<std::uint8_t, 512> chunk;
  std::unique_lock lk(FMutex);
  for (;;) {
    // Sleeps until there is a handle to read or the object is ending; the lock is held except
    // during the read itself.
    FStateChanged.wait(lk, [this] { return FTerminated || (FState == State::Reading && FPortHandle != 0); });
    if (FTerminated) return;
    // FActive marks a read running unlocked on the copied handle and link type; StartRead and
    // StopRead wait on it.
    FActive = true;
    const std::uintptr_t handle = FPortHandle;
    const int linkType = FLinkType;
    lk.unlock();

    const int n = ReadSome(linkType, handle, chunk);
    for (int i = 0; i < n; ++i) Collect(chunk[static_cast<std::size_t>(i)]);
    // A failing interface (an adapter pulled out, a port gone) is reported, and the thread parks
    // until the interface is opened again: the link refuses requests until then anyway.
    if (n < 0 && FOnFailure) FOnFailure();

    lk.lock();
    FActive = false;
    // A failure parks the thread; a StopRead that already parked it keeps that state.
    if (n < 0 && FState == State::Reading) FState = State::Parked;
    if (FState != State::Reading || FTerminated) FStateChanged.notify_all();
  }
}

// Bytes read from the interface: at least one, 0 when none came in time, -1 on failure.
int TReceiveThread::ReadSome(int linkType, std::uintptr_t handle, std::span<std::uint8_t> buf) {
  if (linkType == LinkUsb) {
    const auto h = static_cast<FT_HANDLE>(handle);
    std::uint32_t got = 0;
    // Waits up to the adapter's read time-out for the first byte, then takes what else is queued.
    if (FD2xx.FT_Read(h, buf.data(), 1, got) != FT_OK) return -1;
    if (got == 0) return 0;
    std::uint32_t queued = 0;
    if (FD2xx.FT_GetQueueStatus(h, queued) == FT_OK && queued > 0) {
      // The first byte is already in buf[0], so at most buf.size() - 1 more are read. With 300
      // queued and 512 bytes, 300 more come in and 301 is returned, and a failing second read
      // keeps the one byte.
      const auto room = static_cast<std::uint32_t>(buf.size() - 1);
      std::uint32_t more = 0;
      if (FD2xx.FT_Read(h, buf.data() + 1, std::min(queued, room), more) == FT_OK) got += more;
    }
    return static_cast<int>(got);
  }
  if (linkType == LinkSerial) {
    switch (FSerial.WaitReadable(handle, SerialWaitMs)) {
      case platform::WaitResult::TimedOut: return 0;
      case platform::WaitResult::Failed: return -1;
      case platform::WaitResult::Readable: break;
    }
    const int n = FSerial.Read(handle, buf.data(), static_cast<std::uint32_t>(buf.size()));
    // Readable but nothing to read is a port that hung up.
    return n > 0 ? n : -1;
  }
  return -1;
}

void TReceiveThread::Collect(std::uint8_t b) {
  // The raw bytes of the current reply are kept for the trace, restarting at each start byte and
  // dropping bytes past the buffer's size.
  if (FTrace) {
    if (b == ReplyStart) FTraceLen = 0;
    if (FTraceLen < FTraceFrame.size()) FTraceFrame[FTraceLen++] = b;
  }
  const auto event = FCollector.Feed(b);
  if (event == ReplyCollector::Event::None) return;
  if (FTrace) {
    FTrace(event == ReplyCollector::Event::GoodFrame ? TraceKind::ReplyGood : TraceKind::ReplyBad,
           std::span<const std::uint8_t>(FTraceFrame.data(), FTraceLen));
    FTraceLen = 0;
  }
  // A good packet is copied into FMsg and handed to the receive handler on this thread; bad frames
  // reach only the trace.
  if (event == ReplyCollector::Event::GoodFrame && FOnReceive) {
    const auto packet = FCollector.Packet();
    FMsg.DLen = static_cast<std::int32_t>(packet.size());
    std::memcpy(FMsg.Data.data(), packet.data(), packet.size());
    FOnReceive(FMsg);
  }
}

// ---------------------------------------------------------------------------------------------
// TInterfList

TInterfList::TInterfList(platform::D2xx& d2xx, platform::SerialPorts& serial)
    : FD2xx(d2xx), FSerial(serial), ReceiveThread(d2xx, serial) {
  // Both handlers run on the receive thread and pass their result to Send through FReplyMutex and
  // FReplyArrived.
  ReceiveThread.SetOnReceive([this](const TPortData& msg) { DataReceived(msg); });
  ReceiveThread.SetOnFailure([this] { InterfaceFailed(); });
}

TInterfList::~TInterfList() { CloseInterface(); }

// Values outside 50..1000 ms are ignored and the previous time-out stays.
void TInterfList::SetReadTimeout(int tmo) {
  if (tmo >= 50 && tmo <= 1000) FReadTimeout = tmo;
}

void TInterfList::DataReceived(const TPortData& msg) {
  {
    // The flags change under FReplyMutex so Send's wait sees the reply and its flags together; a
    // reply clears any time-out set before it.
    std::lock_guard lk(FReplyMutex);
    RxMsg.DLen = msg.DLen;
    std::memcpy(RxMsg.Data.data(), msg.Data.data(), static_cast<std::size_t>(msg.DLen));
    FTimeoutFlag.store(false, std::memory_order_release);
    fDataReady.store(true, std::memory_order_release);
  }
  FReplyArrived.notify_one();
}

void TInterfList::InterfaceFailed() {
  {
    std::lock_guard lk(FReplyMutex);
    FFailedFlag.store(true, std::memory_order_release);
  }
  FReplyArrived.notify_one();
}

int TInterfList::Send(std::span<std::uint8_t> data, int& dlen) {
  if (FPortHandle == 0) return ResultNotOpen;
  if (LinkType != LinkSerial && LinkType != LinkUsb) return ResultBadLinkType;
  // A failure stays until OpenInterface clears it, so every request is refused until the interface
  // is opened again.
  if (Failed()) return ResultInterfaceFailed;
  // A packet that cannot be framed is refused before anything is written.
  if (dlen < 0 || static_cast<std::size_t>(dlen) > data.size() || static_cast<std::size_t>(dlen) > MaxPacketSize)
    return ResultWriteFailed;
  // FrameRequest cannot return 0 here because longer packets were refused. The longest frame, 2 *
  // 1029 + 2 bytes, fits the 16-bit length.
  PortBuffPtr = static_cast<std::uint16_t>(FrameRequest(data.first(static_cast<std::size_t>(dlen)), PortBuffer, CRC));
  {
    // Both flags are cleared before writing, so a reply stored for an earlier request does not
    // answer this one.
    std::lock_guard lk(FReplyMutex);
    fDataReady.store(false, std::memory_order_release);
    FTimeoutFlag.store(false, std::memory_order_release);
  }
  if (FTrace) FTrace(TraceKind::Written, std::span<const std::uint8_t>(PortBuffer.data(), PortBuffPtr));
  if (const int w = WriteFrame(); w != ResultOk) return w;

  // Time-out only once more than FReadTimeout ms have passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FReadTimeout) + 1us;
  std::unique_lock lk(FReplyMutex);
  // A false result means the deadline passed with neither a reply nor a failure.
  if (!FReplyArrived.wait_until(lk, deadline, [this] {
        return fDataReady.load(std::memory_order_acquire) || FFailedFlag.load(std::memory_order_acquire);
      }))
    FTimeoutFlag.store(true, std::memory_order_release);
  // A reply that made it before the failure still counts.
  if (!fDataReady.load(std::memory_order_acquire) && FFailedFlag.load(std::memory_order_acquire))
    return ResultInterfaceFailed;
  if (FTimeoutFlag.load(std::memory_order_acquire)) return ResultTimeout;
  // At most data.size() bytes are copied, but dlen gets the full reply length: a 40-byte reply
  // into a 32-byte buffer copies 32 and sets dlen to 40.
  const auto n = std::min(static_cast<std::size_t>(RxMsg.DLen), data.size());
  std::memcpy(data.data(), RxMsg.Data.data(), n);
  dlen = RxMsg.DLen;
  return ResultOk;
}

int TInterfList::WriteFrame() {
  if (LinkType == LinkSerial) {
    std::uint32_t written = 0;
    FSerial.Write(FPortHandle, PortBuffer.data(), PortBuffPtr, written);
    return written == PortBuffPtr ? ResultOk : ResultWriteFailed;
  }
  std::uint32_t written = 0;
  const auto status = FD2xx.FT_Write(static_cast<FT_HANDLE>(FPortHandle), PortBuffer.data(), PortBuffPtr, written);
  // The adapter went away: the same outcome as a failure the receive thread sees.
  if (status == platform::FT_DEVICE_NOT_FOUND) {
    // Setting the failure flag makes later requests refuse until the interface is reopened.
    InterfaceFailed();
    return ResultInterfaceFailed;
  }
  if (status != FT_OK) return ResultWriteFailed;
  return written == PortBuffPtr ? ResultOk : ResultWriteFailed;
}

void TInterfList::Enumerate() {
  FItems.clear();
  // The adapters are listed only when the adapter driver answers; serial ports are listed either
  // way, so a missing or broken USB stack never hides them.
  std::uint32_t count = 0;
  if (FD2xx.FT_ListDevices(count) == FT_OK) {
    for (std::uint32_t i = 0; i < count; ++i) {
      FT_HANDLE h = 0;
      // Each adapter is opened only to read its stored identifiers and is closed again; one that
      // cannot be opened is left out.
      if (FD2xx.FT_Open(static_cast<int>(i), h) != FT_OK) continue;
      platform::FtProgramData pd;
      if (FD2xx.FT_EE_Read(h, pd) == FT_OK && pd.VendorId == AdapterVendorId && pd.ProductId == AdapterProductId) {
        const auto& sn = pd.SerialNumber;
        const std::string serial(sn.data(), std::find(sn.begin(), sn.end(), '\0'));
        Add("LNK-U01 (" + UsbSerialText(serial, SerialGroupBase) + ")", TInterfaceDescriptor(LinkUsb, serial));
      }
      FD2xx.FT_Close(h);
    }
  }
  auto names = FSerial.DeviceNames();
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return LessNoCase(a, b); });
  // Adapters come first, then serial ports sorted without regard to case. OpenInterface and
  // IndexOf use this order, and each Enumerate rebuilds the list.
  for (auto& name : names) Add(std::move(name), TInterfaceDescriptor(LinkSerial, {}));
}

std::uint32_t TInterfList::UsbDeviceCount() {
  std::uint32_t count = 0;
  return FD2xx.FT_ListDevices(count) == FT_OK ? count : 0;
}

int TInterfList::OpenInterface(int num, int ABaud) {
  FLastOpenError.clear();
  if (num < 0 || num >= Count()) return OpenBadItem;
  // Only one interface is open at a time; a second open fails as busy.
  if (FPortHandle != 0) {
    FLastOpenError = std::make_error_code(std::errc::device_or_resource_busy);
    return OpenFailed;
  }
  const Item& item = FItems[static_cast<std::size_t>(num)];
  if (item.Descriptor.IntType == LinkSerial) {
    std::error_code ec;
    const auto h = FSerial.Open(item.Text, static_cast<std::uint32_t>(ABaud), ec);
    if (h == 0) {
      // An open that fails without an error code is reported as an I/O error.
      FLastOpenError = ec ? ec : std::make_error_code(std::errc::io_error);
      return OpenFailed;
    }
    FPortHandle = h;
  } else if (item.Descriptor.IntType == LinkUsb) {
    FT_HANDLE h = 0;
    if (FD2xx.FT_OpenEx(item.Descriptor.IntSerial, h) != FT_OK || h == 0) {
      const auto ec = FD2xx.LastOpenError();
      FLastOpenError = ec ? ec : std::make_error_code(std::errc::no_such_device);
      return OpenFailed;
    }
    // The baud rate goes through adapterBaud; the read and write time-outs bound how long a read
    // in the receive thread lasts.
    FD2xx.FT_SetBaudRate(h, adapterBaud(ABaud));
    FD2xx.FT_SetDataCharacteristics(h, platform::FT_BITS_8, platform::FT_STOP_BITS_1, platform::FT_PARITY_NONE);
    FD2xx.FT_SetFlowControl(h, platform::FT_FLOW_NONE, 0, 0);
    FD2xx.FT_SetTimeouts(h, AdapterTimeoutMs, AdapterTimeoutMs);
    FPortHandle = h;
  } else {
    return OpenBadItem;
  }
  LinkType = item.Descriptor.IntType;
  FNumber = num;
  FOpened = true;
  // The failure flag is cleared before reading starts, so only a new failure is seen.
  FFailedFlag.store(false, std::memory_order_release);
  ReceiveThread.StartRead(FPortHandle, LinkType);
  return OpenOk;
}

int TInterfList::CloseInterface() {
  if (FPortHandle != 0) {
    // Reading stops before the handle is closed, so the thread is not inside a read on a closed
    // handle.
    ReceiveThread.StopRead();
    if (LinkType == LinkSerial) FSerial.Close(FPortHandle);
    else if (LinkType == LinkUsb) FD2xx.FT_Close(static_cast<FT_HANDLE>(FPortHandle));
    LinkType = LinkNone;
    FPortHandle = 0;
  }
  FNumber = -1;
  FOpened = false;
  return 0;
}

int TInterfList::IndexOf(std::string_view text) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Text == text) return static_cast<int>(i);
  return -1;
}

void TInterfList::Add(std::string text, TInterfaceDescriptor descriptor) {
  FItems.push_back(Item{std::move(text), std::move(descriptor)});
}

void TInterfList::SetTrace(TraceFn trace) {
  if (FPortHandle != 0) throw std::logic_error("the trace is set only while no interface is open");
  // The thread gets its copy before trace is moved into FTrace; if the thread refuses, FTrace is
  // left as it was.
  ReceiveThread.SetTrace(trace);
  FTrace = std::move(trace);
}

}  // namespace zat
