// SPDX-License-Identifier: Apache-2.0
#pragma once
// The reader link: the list of interfaces (USB adapters, then serial ports), the one open
// interface, and the request exchange with its receive thread. One request is carried at a
// time; whatever good reply is delivered after a request cleared the flags answers it.
#include "base/Errors.h"
#include "link/FrameCodec.h"
#include "platform/D2xx.h"
#include "platform/Serial.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace zat {

inline constexpr std::uint16_t AdapterVendorId = 0x0403;
inline constexpr std::uint16_t AdapterProductId = 0xE3B1;
inline constexpr std::uint16_t SerialGroupBase = 46;

// LinkType values.
inline constexpr int LinkNone = 0;
inline constexpr int LinkSerial = 1;
inline constexpr int LinkUsb = 2;

// Results of OpenInterface.
inline constexpr int OpenOk = 0;
inline constexpr int OpenFailed = 1;
inline constexpr int OpenBadItem = 2;

inline constexpr int DefaultReadTimeoutMs = 1000;

// One delivered reply: the packet without its CRC byte.
struct TPortData {
  std::int32_t DLen = 0;
  std::array<std::uint8_t, RxBufferSize> Data{};
};

struct TInterfaceDescriptor {
  TInterfaceDescriptor(std::int32_t atype, std::string_view aserial)
      : IntType(atype), IntSerial(aserial.substr(0, 16)) {}
  std::int32_t IntType;
  std::string IntSerial;  // the adapter's USB serial number; empty for a serial port
};

enum class TraceKind { Written, ReplyGood, ReplyBad };
// Sees every frame written and every reply frame collected (raw bytes, start to end byte).
// Called on the thread that wrote or read the frame.
using TraceFn = std::function<void(TraceKind, std::span<const std::uint8_t>)>;
// A traced frame as one line of text: "> FC ..." written, "< FC ..." collected, "<! ..." dropped.
std::string TraceLine(TraceKind kind, std::span<const std::uint8_t> frame);

// Reads the open interface and collects reply frames; parked while no interface is open.
class TReceiveThread {
 public:
  enum class State { Suspended, Reading, Parked };
  using TThreadReceiveEvent = std::function<void(const TPortData&)>;
  // Called when reading fails (an adapter pulled out, a port gone); the thread then parks until
  // the next StartRead.
  using TThreadFailureEvent = std::function<void()>;

  TReceiveThread(platform::D2xx& d2xx, platform::SerialPorts& serial);
  ~TReceiveThread();
  TReceiveThread(const TReceiveThread&) = delete;
  TReceiveThread& operator=(const TReceiveThread&) = delete;

  // Reads from handle, an interface of the given link type, until StopRead.
  void StartRead(std::uintptr_t handle, int linkType);
  // Returns once the thread no longer touches the handle it was reading.
  void StopRead();
  State CurrentState() const;

  // Set these only while the thread is not reading.
  void SetOnReceive(TThreadReceiveEvent handler);
  void SetOnFailure(TThreadFailureEvent handler);
  void SetTrace(TraceFn trace);

 private:
  void Execute();
  int ReadSome(int linkType, std::uintptr_t handle, std::span<std::uint8_t> buf);
  void Collect(std::uint8_t b);
  void RequireNotReading() const;

  platform::D2xx& FD2xx;
  platform::SerialPorts& FSerial;

  mutable std::mutex FMutex;
  std::condition_variable FStateChanged;
  State FState = State::Suspended;
  bool FActive = false;  // inside a read or feeding its bytes
  bool FTerminated = false;
  std::uintptr_t FPortHandle = 0;
  int FLinkType = LinkNone;

  // Touched only by the thread itself, or while it is parked.
  ReplyCollector FCollector;
  TPortData FMsg;
  TThreadReceiveEvent FOnReceive;
  TThreadFailureEvent FOnFailure;
  TraceFn FTrace;
  std::array<std::uint8_t, 2 * RxBufferSize + 2> FTraceFrame{};
  std::size_t FTraceLen = 0;

  std::thread FThread;  // last: starts after every field above exists
};

class TInterfList {
 public:
  struct Item {
    std::string Text;
    TInterfaceDescriptor Descriptor;
  };

  TInterfList(platform::D2xx& d2xx, platform::SerialPorts& serial);
  ~TInterfList();
  TInterfList(const TInterfList&) = delete;
  TInterfList& operator=(const TInterfList&) = delete;

  // Frames and writes the first dlen bytes of data, then waits for a reply. On success the reply
  // packet is at the start of data and dlen is its length.
  int Send(std::span<std::uint8_t> data, int& dlen);
  void SetReadTimeout(int tmo);
  int ReadTimeout() const { return FReadTimeout; }
  // The receive thread's handler: makes msg the reply of the waiting request.
  void DataReceived(const TPortData& msg);
  // The receive thread's handler when the interface fails: the waiting request and every later
  // one end with ResultInterfaceFailed until the interface is opened again.
  void InterfaceFailed();

  // Rebuilds the items: adapters first, in driver order, then serial ports sorted without
  // regard to case. Throws std::system_error when the serial device names cannot be read.
  void Enumerate();
  // The number of USB devices the driver lists, without opening any (0 when it cannot list).
  std::uint32_t UsbDeviceCount();
  int OpenInterface(int num, int ABaud);
  int CloseInterface();

  // The string list.
  int Count() const { return static_cast<int>(FItems.size()); }
  const Item& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }
  int IndexOf(std::string_view text) const;
  void Add(std::string text, TInterfaceDescriptor descriptor);

  bool Opened() const { return FOpened; }
  int Number() const { return FNumber; }
  int CurrentLinkType() const { return LinkType; }
  TReceiveThread::State ThreadState() const { return ReceiveThread.CurrentState(); }
  // Why the last OpenInterface returned 1 (not found, busy, no permission...), for messages.
  std::error_code LastOpenError() const { return FLastOpenError; }
  // Only while no interface is open.
  void SetTrace(TraceFn trace);

  bool DataReady() const { return fDataReady.load(std::memory_order_acquire); }
  bool TimedOut() const { return FTimeoutFlag.load(std::memory_order_acquire); }
  bool Failed() const { return FFailedFlag.load(std::memory_order_acquire); }

 private:
  int WriteFrame();

  platform::D2xx& FD2xx;
  platform::SerialPorts& FSerial;
  std::vector<Item> FItems;

  std::int32_t FNumber = -1;
  bool FOpened = false;
  std::uintptr_t FPortHandle = 0;
  int LinkType = LinkNone;
  std::int32_t FReadTimeout = DefaultReadTimeoutMs;
  std::error_code FLastOpenError;
  TraceFn FTrace;

  std::array<std::uint8_t, TxBufferSize> PortBuffer{};
  std::uint16_t PortBuffPtr = 0;
  std::uint8_t CRC = 0;

  // The reply hand-over: RxMsg is written and read under FReplyMutex only.
  std::mutex FReplyMutex;
  std::condition_variable FReplyArrived;
  TPortData RxMsg;
  std::atomic<bool> FTimeoutFlag{false};
  std::atomic<bool> fDataReady{false};
  std::atomic<bool> FFailedFlag{false};

  TReceiveThread ReceiveThread;  // last: its thread may call DataReceived
};

}  // namespace zat
