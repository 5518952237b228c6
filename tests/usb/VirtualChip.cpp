// SPDX-License-Identifier: Apache-2.0
#include "VirtualChip.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
#pragma GCC diagnostic ignored "-Wpedantic"
#include <umockdev.h>
#pragma GCC diagnostic pop

namespace zat::usbtest {

namespace {

using Clock = std::chrono::steady_clock;

// Every IN packet begins with two status bytes, so a 64-byte packet carries at most 62 data bytes.
constexpr std::size_t PacketSize = 64;
constexpr std::size_t PacketData = PacketSize - 2;
// Modem status bytes the chip puts in front of every IN packet: CTS/DSR clear, line idle with
// the transmitter empty.
constexpr std::uint8_t ModemStatus0 = 0x01;
constexpr std::uint8_t ModemStatus1 = 0x60;
// The whole image is 256 bytes, so an EEPROM read takes word indices 0 to 127.
constexpr std::size_t EepromBytes = 256;
// The R-type chip's own EEPROM: 128 bytes, the checksum in its last word.
constexpr std::size_t EepromUsedBytes = 0x80;
// The three string descriptors are laid one after another from this offset.
constexpr std::size_t StringsStart = 0x18;

// Length byte 2 + 2n, type 3, then each character as its low byte with a zero high byte. For
// example, "AB" gives {6, 3, 'A', 0, 'B', 0}.
std::vector<std::uint8_t> stringDescriptor(const std::string& text) {
  std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
  for (const char c : text) {
    d.push_back(static_cast<std::uint8_t>(c));
    d.push_back(0);
  }
  return d;
}

// Little-endian: 0x0600 stored at offset 6 gives byte 6 = 0x00 and byte 7 = 0x06.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Two lowercase hex digits per byte, with no separators, as the H: descriptors line of the device
// record uses them.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  char two[3];
  for (const auto b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

// The descriptor bytes are fixed except for vendor and product, which are patched little-endian
// into bytes 8 to 11 of the device descriptor.
std::vector<std::uint8_t> descriptors(const ChipOptions& o) {
  std::vector<std::uint8_t> d = {
      // device: USB 2.0, vendor class, 64-byte control endpoint, bcdDevice 0x0600 (R type),
      // strings 1 to 3, one configuration
      0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0, 0x00, 0x06, 0x01, 0x02, 0x03, 0x01,
      // configuration: 32 bytes in all, one interface, bus powered, 90 mA
      0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0xA0, 0x2D,
      // interface 0: two endpoints, vendor class
      0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0x02,
      // bulk IN 0x81 and bulk OUT 0x02, 64 bytes each
      0x07, 0x05, 0x81, 0x02, 0x40, 0x00, 0x00, 0x07, 0x05, 0x02, 0x02, 0x40, 0x00, 0x00};
  put16(d, 8, o.vendor);
  put16(d, 10, o.product);
  return d;
}

// Only the first 128 bytes are filled. Each string's offset (with 0x80 set) and length go into the
// pair at 0x0E + 2i, and its bytes follow the previous string. For example, a 6-byte manufacturer
// descriptor at 0x18 puts the description at 0x1E.
std::vector<std::uint8_t> eepromImage(const ChipOptions& o) {
  std::vector<std::uint8_t> e(EepromBytes, 0);
  e[0x01] = 0x40;  // R type
  put16(e, 0x02, o.vendor);
  put16(e, 0x04, o.product);
  put16(e, 0x06, 0x0600);
  e[0x08] = 0xA0;  // bus powered, remote wake-up
  e[0x09] = 0x2D;  // 90 mA in 2 mA units
  put16(e, 0x0C, 0x0200);
  std::size_t at = StringsStart;
  const std::string* strings[] = {&o.manufacturer, &o.description, &o.serial};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto d = stringDescriptor(*strings[i]);
    // A string may not reach the last word, 0x7E and 0x7F, which holds the checksum.
    if (at + d.size() > EepromUsedBytes - 2) throw std::invalid_argument("EEPROM strings too long");
    e[0x0E + 2 * i] = static_cast<std::uint8_t>(0x80 | at);
    e[0x0F + 2 * i] = static_cast<std::uint8_t>(d.size());
    std::copy(d.begin(), d.end(), e.begin() + static_cast<std::ptrdiff_t>(at));
    at += d.size();
  }
  // The checksum covers words 0 to 62 (bytes 0 to 0x7D) and is stored in word 63.
  put16(e, EepromUsedBytes - 2, VirtualChip::EepromChecksum(e, EepromUsedBytes / 2 - 1));
  return e;
}

// One submitted URB, kept from SUBMITURB until it is reaped or its client goes away.
struct Urb {
  UMockdevIoctlData* data = nullptr;  // our reference, dropped when reaped
  const void* client = nullptr;
  usbdevfs_urb* urb = nullptr;  // inside data; its buffer points at our copy
  bool done = false;
  int status = 0;
  std::size_t progress = 0;  // OUT: bytes accepted; IN: bytes filled
  // Taken from doneCount when the URB finishes, so that reap hands out URBs in the order they
  // finished.
  std::uint64_t doneOrder = 0;
};

}  // namespace

// Everything the chip knows; the handler runs on umockdev's thread, the test on its own.
struct ChipState {
  // options is declared before eeprom, so eepromImage reads the options already moved in.
  ChipState(ChipOptions o, std::shared_ptr<sim::VirtualReader> r)
      : options(std::move(o)), reader(std::move(r)), eeprom(eepromImage(options)) {}
  // Drops the references of URBs that were never reaped.
  ~ChipState() {
    for (auto& u : urbs) umockdev_ioctl_data_unref(u.data);
  }

  // Guards every field below, since the handler runs on umockdev's thread and the accessors on the
  // test's.
  mutable std::mutex mutex;
  ChipOptions options;
  std::shared_ptr<sim::VirtualReader> reader;
  std::vector<std::uint8_t> eeprom;
  std::vector<ControlRequest> controls;
  // Until a control request changes them, a character is 10 bits at 9600 Bd, about 1.04 ms.
  double baud = 9600;
  int bitsPerChar = 10;
  int latencyMs = 16;
  // gone is set by unplug; while held is set, no byte leaves the FIFO.
  bool gone = false;
  bool held = false;
  // The client that claimed the interface; any other client's claim fails with EBUSY until it is
  // released or its client vanishes.
  const void* claimant = nullptr;

  std::deque<Urb> urbs;
  std::uint64_t doneCount = 0;
  std::deque<std::pair<Clock::time_point, std::uint8_t>> fifo;  // with the time each leaves
  // lineFree is when the last queued OUT byte leaves the line, and rxTail is when the last reply
  // byte arrives.
  Clock::time_point lineFree{};
  std::deque<std::pair<Clock::time_point, std::uint8_t>> rx;  // with the time each arrives
  Clock::time_point rxTail{};
  Clock::time_point lastInPacket{};
  std::vector<std::uint8_t> lineBytes;
  // The largest FIFO fill seen, reported by PeakFifoFill.
  std::size_t peakFill = 0;

  // bitsPerChar / baud seconds: for example, 10 bits at 115200 Bd is about 86.8 µs.
  Clock::duration byteTime() const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bitsPerChar / baud));
  }

  // The next value of doneCount orders this URB among the finished ones for reap.
  void finish(Urb& u, int status) {
    u.done = true;
    u.status = status;
    u.doneOrder = ++doneCount;
  }

  // Moves time on to now: the line empties the FIFO into the reader, the reader's answer comes
  // back on the line, waiting OUT URBs fill the FIFO and a waiting IN URB gets its packets.
  void advance(Clock::time_point now) {
    // Every byte whose leaving time has passed is handed to the reader in one batch.
    std::vector<std::uint8_t> sent;
    Clock::time_point lastSent{};
    while (!held && !fifo.empty() && fifo.front().first <= now) {
      sent.push_back(fifo.front().second);
      lastSent = fifo.front().first;
      fifo.pop_front();
    }
    if (!sent.empty()) {
      lineBytes.insert(lineBytes.end(), sent.begin(), sent.end());
      // Each reply starts its delay after the last byte sent. Its bytes follow one character time
      // apart and never before the previous reply byte, because rxTail only moves forward.
      for (const auto& t : reader->Receive(sent)) {
        const auto start = lastSent + std::chrono::duration_cast<Clock::duration>(t.delay);
        for (const auto b : t.bytes) {
          rxTail = std::max(start, rxTail) + byteTime();
          rx.emplace_back(rxTail, b);
        }
      }
    }
    // Only the oldest pending OUT URB moves, in packets of up to 64 bytes. One that does not fit
    // waits for a later advance.
    for (auto& u : urbs) {
      if (u.done || u.urb->type != USBDEVFS_URB_TYPE_BULK || (u.urb->endpoint & 0x80) != 0) continue;
      const auto length = static_cast<std::size_t>(u.urb->buffer_length);
      const auto* bytes = static_cast<const std::uint8_t*>(u.urb->buffer);
      while (u.progress < length) {
        const std::size_t packet = std::min(PacketSize, length - u.progress);
        // With a 128-byte FIFO holding 100 bytes, a 64-byte packet does not fit, so this URB stops
        // here.
        if (options.txFifo - fifo.size() < packet) break;  // the chip NAKs until there is room
        for (std::size_t i = 0; i < packet; ++i) {
          // A byte leaves one character time after the previous one, or after now when the line is
          // idle.
          lineFree = std::max(now, lineFree) + byteTime();
          fifo.emplace_back(lineFree, bytes[u.progress + i]);
        }
        u.progress += packet;
        peakFill = std::max(peakFill, fifo.size());
      }
      // An OUT URB finishes only when all its bytes are in the FIFO.
      if (u.progress == length) finish(u, 0);
      break;  // OUT URBs go out in order
    }
    // Only the oldest pending IN URB is filled.
    for (auto& u : urbs) {
      if (u.done || u.urb->type != USBDEVFS_URB_TYPE_BULK || (u.urb->endpoint & 0x80) == 0) continue;
      fillIn(u, now);
      break;
    }
  }

  // ready counts the reply bytes that have arrived by now. For example, a 512-byte buffer with 130
  // ready gets two full packets (progress 128, 6 bytes left). Those 6 wait, because the full
  // packets set lastInPacket to now.
  void fillIn(Urb& u, Clock::time_point now) {
    auto* out = static_cast<std::uint8_t*>(u.urb->buffer);
    const auto length = static_cast<std::size_t>(u.urb->buffer_length);
    std::size_t ready = 0;
    while (ready < rx.size() && rx[ready].first <= now) ++ready;
    auto packet = [&](std::size_t n) {
      out[u.progress] = ModemStatus0;
      out[u.progress + 1] = ModemStatus1;
      for (std::size_t i = 0; i < n; ++i) {
        out[u.progress + 2 + i] = rx.front().second;
        rx.pop_front();
      }
      u.progress += 2 + n;
      ready -= n;
      lastInPacket = now;
    };
    // A full packet goes as soon as its bytes are there; the rest waits for the latency timer,
    // which also sends the status bytes alone when nothing came.
    while (ready >= PacketData && u.progress + PacketSize <= length) packet(PacketData);
    // There is no room for another 64 bytes, so the URB ends with what it has. A buffer shorter
    // than 64 bytes ends at once with nothing.
    if (u.progress + PacketSize > length) {
      finish(u, 0);
    } else if (now - lastInPacket >= std::chrono::milliseconds(latencyMs)) {
      packet(std::min(ready, PacketData));
      finish(u, 0);
    }
    // Kept current so that a discard or a reap reports the bytes filled so far.
    u.urb->actual_length = static_cast<int>(u.progress);
  }

  // A control URB: setup packet, then the data stage. Returns the bytes of the data stage, or a
  // negative status.
  int control(std::uint8_t* setup, std::size_t room) {
    // The setup fields are little-endian, and the data stage is clipped to the buffer after its 8
    // setup bytes. answer copies at most that many bytes.
    const std::uint8_t type = setup[0];
    const std::uint8_t req = setup[1];
    const auto value = static_cast<std::uint16_t>(setup[2] | setup[3] << 8);
    const auto index = static_cast<std::uint16_t>(setup[4] | setup[5] << 8);
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(setup[6] | setup[7] << 8), room);
    std::uint8_t* data = setup + 8;
    auto answer = [&](const std::vector<std::uint8_t>& bytes) {
      const auto n = std::min(length, bytes.size());
      std::copy_n(bytes.begin(), n, data);
      return static_cast<int>(n);
    };
    // Index 0 gives the language list; indexes 1 to 3 give the option strings; any other index
    // stalls with -EPIPE.
    if (type == 0x80 && req == 0x06 && (value >> 8) == 0x03) {  // string descriptor
      switch (value & 0xFF) {
        case 0: return answer({4, 0x03, 0x09, 0x04});
        case 1: return answer(stringDescriptor(options.manufacturer));
        case 2: return answer(stringDescriptor(options.description));
        case 3: return answer(stringDescriptor(options.serial));
        default: return -EPIPE;
      }
    }
    // Device-to-host vendor requests. An EEPROM read returns the two bytes of the word at index,
    // 0x0A returns the latency and 0x05 returns the two status bytes. Anything else stalls.
    if (type == 0xC0) {
      switch (req) {
        case ReqReadEeprom: {
          if (index >= EepromBytes / 2) return -EPIPE;
          return answer({eeprom[2u * index], eeprom[2u * index + 1]});
        }
        case 0x0A: return answer({static_cast<std::uint8_t>(latencyMs)});
        case 0x05: return answer({ModemStatus0, ModemStatus1});
        default: return -EPIPE;
      }
    }
    // Only host-to-device vendor requests are accepted. Each one, known or not, is recorded in
    // controls before it takes effect.
    if (type != 0x40) return -EPIPE;
    controls.push_back({type, req, value, index});
    switch (req) {
      case ReqReset:
        // Value 0 clears both queues, 1 only the received bytes and 2 only the FIFO.
        if (value == 0 || value == 1) rx.clear();
        if (value == 0 || value == 2) fifo.clear();
        break;
      case ReqBaudRate: baud = VirtualChip::BaudFromDivisor(value, index); break;
      case ReqLineSettings: {
        // Start bit + data bits (low nibble) + a parity bit when the parity field is not 0 + stop
        // bits (two only when the field at bit 11 is 2). For example, 8 data bits, no parity and
        // one stop bit give 10.
        const int dataBits = value & 0x0F;
        const int parity = (value >> 8) & 0x07;
        const int stop = ((value >> 11) & 0x03) == 2 ? 2 : 1;
        bitsPerChar = 1 + dataBits + (parity != 0 ? 1 : 0) + stop;
        break;
      }
      // A latency of 0 is taken as 1 ms.
      case ReqSetLatency: latencyMs = std::max(1, value & 0xFF); break;
      default: break;
    }
    // Set requests have no data stage, so the data length is 0.
    return 0;
  }

  // One ioctl of one connection; returns the result and sets err.
  long ioctl(UMockdevIoctlClient* client, unsigned long request, UMockdevIoctlData* arg, int& err) {
    // Time is moved on before every request, so a reap sees whatever has finished since the last
    // call.
    std::lock_guard lock(mutex);
    advance(Clock::now());
    err = 0;
    // Reaping comes before the gone check, so URBs that unplug ended with -ESHUTDOWN can still be
    // reaped after the disconnect, as the capabilities announce.
    if (request == USBDEVFS_REAPURBNDELAY || request == USBDEVFS_REAPURB) return reap(client, arg, err);
    if (gone) {
      err = ENODEV;
      return -1;
    }
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        // The capability bits are written into the caller's memory through the resolved data.
        UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
        const std::uint32_t value = USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
                                    USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
                                    USBDEVFS_CAP_ZERO_PACKET;
        std::memcpy(caps->data, &value, sizeof value);
        umockdev_ioctl_data_unref(caps);
        return 0;
      }
      case USBDEVFS_GETDRIVER:
      case USBDEVFS_IOCTL: err = ENODATA; return -1;
      case USBDEVFS_CLAIMINTERFACE:
        if (claimant != nullptr && claimant != client) {
          err = EBUSY;
          return -1;
        }
        claimant = client;
        return 0;
      case USBDEVFS_RELEASEINTERFACE:
        if (claimant == client) claimant = nullptr;
        return 0;
      case USBDEVFS_CLEAR_HALT:
      case USBDEVFS_RESETEP:
      case USBDEVFS_RESET: return 0;
      case USBDEVFS_SUBMITURB: return submit(client, arg, err);
      // The argument holds the URB's address in the client's memory, matched against client_addr
      // of that client's pending URBs. The URB finishes with -ENOENT and still has to be reaped. A
      // bulk URB keeps the bytes moved so far. When nothing matches, the call fails with EINVAL.
      case USBDEVFS_DISCARDURB: {
        void* address = nullptr;
        std::memcpy(&address, arg->data, sizeof address);
        for (auto& u : urbs) {
          if (u.client == client && !u.done && u.data->client_addr == reinterpret_cast<gulong>(address)) {
            if (u.urb->type == USBDEVFS_URB_TYPE_BULK) u.urb->actual_length = static_cast<int>(u.progress);
            finish(u, -ENOENT);
            return 0;
          }
        }
        err = EINVAL;
        return -1;
      }
      default: err = ENOTTY; return -1;
    }
  }

  // The URB and its buffer are resolved into local copies, so urb->buffer points at bytes the
  // handler can read and fill. Control URBs are answered at once. Bulk URBs are accepted only on
  // 0x81 and 0x02 and are queued, then moved on at once.
  long submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg, int& err) {
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    auto* urb = reinterpret_cast<usbdevfs_urb*>(data->data);
    UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
        data, G_STRUCT_OFFSET(usbdevfs_urb, buffer), static_cast<gsize>(std::max(urb->buffer_length, 0)), nullptr);
    if (buffer != nullptr) umockdev_ioctl_data_unref(buffer);  // the URB's data keeps it
    Urb u{data, client, urb};
    if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
      // A control buffer must hold at least the 8-byte setup packet. When it is rejected, its
      // reference is dropped, since it is never queued.
      if (urb->buffer_length < 8) {
        umockdev_ioctl_data_unref(data);
        err = EINVAL;
        return -1;
      }
      const int n = control(static_cast<std::uint8_t*>(urb->buffer), static_cast<std::size_t>(urb->buffer_length - 8));
      urb->actual_length = n < 0 ? 0 : n;
      urbs.push_back(u);
      // A stall's negative result becomes the URB status, with no data bytes.
      finish(urbs.back(), n < 0 ? n : 0);
      return 0;
    }
    if (urb->type != USBDEVFS_URB_TYPE_BULK || (urb->endpoint != 0x81 && urb->endpoint != 0x02)) {
      umockdev_ioctl_data_unref(data);
      err = EINVAL;
      return -1;
    }
    urb->actual_length = 0;
    urbs.push_back(u);
    advance(Clock::now());
    return 0;
  }

  // Takes the client's finished URB with the lowest doneOrder. It never blocks, even for REAPURB:
  // with none finished it fails with EAGAIN, or ENODEV once the chip is gone. The URB's address
  // goes into the caller's slot, and then its reference is dropped.
  long reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg, int& err) {
    auto best = urbs.end();
    for (auto it = urbs.begin(); it != urbs.end(); ++it) {
      if (it->client == client && it->done && (best == urbs.end() || it->doneOrder < best->doneOrder)) best = it;
    }
    if (best == urbs.end()) {
      err = gone ? ENODEV : EAGAIN;
      return -1;
    }
    best->urb->status = best->status;
    if (best->urb->type == USBDEVFS_URB_TYPE_BULK) best->urb->actual_length = static_cast<int>(best->progress);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(slot, 0, best->data);
    umockdev_ioctl_data_unref(slot);
    umockdev_ioctl_data_unref(best->data);
    urbs.erase(best);
    return 0;
  }

  // Time is moved on first, so bytes due before the unplug still reach the reader. Every pending
  // URB then ends with -ESHUTDOWN.
  void unplug() {
    std::lock_guard lock(mutex);
    advance(Clock::now());
    gone = true;
    for (auto& u : urbs) {
      if (!u.done) finish(u, -ESHUTDOWN);
    }
  }

  // The client has closed the node: its claim and all its URBs, finished or not, are dropped
  // without being reaped.
  void vanished(UMockdevIoctlClient* client) {
    std::lock_guard lock(mutex);
    if (claimant == client) claimant = nullptr;
    for (auto it = urbs.begin(); it != urbs.end();) {
      if (it->client == client) {
        umockdev_ioctl_data_unref(it->data);
        it = urbs.erase(it);
      } else {
        ++it;
      }
    }
  }
};

}  // namespace zat::usbtest

// The GObject that umockdev hands each ioctl of the device node to.
extern "C" {
// state points at a shared_ptr on the heap: zat_chip_handler_init sets it to null, Attach sets it
// and finalize deletes it.
struct ZatChipHandler {
  UMockdevIoctlBase parent;
  std::shared_ptr<zat::usbtest::ChipState>* state;
};
struct ZatChipHandlerClass {
  UMockdevIoctlBaseClass parent_class;
};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
#pragma GCC diagnostic ignored "-Wpedantic"
// Defines zat_chip_handler_get_type and zat_chip_handler_parent_class, which Attach and finalize
// use.
G_DEFINE_TYPE(ZatChipHandler, zat_chip_handler, UMOCKDEV_TYPE_IOCTL_BASE)
#pragma GCC diagnostic pop

static gboolean zatChipHandleIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client) {
  // The result and errno from ChipState complete the client's call. Returning TRUE tells umockdev
  // the request was handled.
  auto* self = reinterpret_cast<ZatChipHandler*>(base);
  int err = 0;
  const long rc =
      (*self->state)
          ->ioctl(client, umockdev_ioctl_client_get_request(client), umockdev_ioctl_client_get_arg(client), err);
  umockdev_ioctl_client_complete(client, rc, err);
  return TRUE;
}

static void zatChipClientVanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client) {
  auto* self = reinterpret_cast<ZatChipHandler*>(base);
  (*self->state)->vanished(client);
}

// Deletes the handler's shared_ptr before the parent class finalizes, so the ChipState lives as
// long as any handler or VirtualChip that shares it.
static void zatChipFinalize(GObject* object) {
  auto* self = reinterpret_cast<ZatChipHandler*>(object);
  delete self->state;
  self->state = nullptr;
  G_OBJECT_CLASS(zat_chip_handler_parent_class)->finalize(object);
}

static void zat_chip_handler_init(ZatChipHandler* self) { self->state = nullptr; }

// Routes each ioctl, each closed client and finalization to the functions above.
static void zat_chip_handler_class_init(ZatChipHandlerClass* klass) {
  auto* base = reinterpret_cast<UMockdevIoctlBaseClass*>(klass);
  base->handle_ioctl = zatChipHandleIoctl;
  base->client_vanished = zatChipClientVanished;
  reinterpret_cast<GObjectClass*>(klass)->finalize = zatChipFinalize;
}

namespace zat::usbtest {

// umockdev_testbed_new runs first, then the constructor throws unless LD_PRELOAD names the
// preload. It creates an empty class/tty folder, so the serial listing finds no ports.
UsbTestbed::UsbTestbed() : FTestbed(umockdev_testbed_new()) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr)
    throw std::runtime_error("not running under umockdev's preload");
  // Our serial enumeration reads this folder; an empty one means "no serial ports".
  gchar* sys = umockdev_testbed_get_sys_dir(FTestbed);
  std::filesystem::create_directories(std::filesystem::path(sys) / "class" / "tty");
  g_free(sys);
}

UsbTestbed::~UsbTestbed() { g_object_unref(FTestbed); }

// Device number 2 gives the node /dev/bus/usb/001/002 and a sysfs path ending in 1-2.
VirtualChip::VirtualChip(UsbTestbed& bed, int devnum, ChipOptions options, std::shared_ptr<sim::VirtualReader> reader)
    : FBed(bed), FDevnum(devnum), FState(std::make_shared<ChipState>(std::move(options), std::move(reader))) {
  char node[64];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", devnum);
  FDevNode = node;
  FSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(devnum);
  Attach();
}

VirtualChip::~VirtualChip() {
  if (FHandler != nullptr) Detach();
}

// Each attach makes a new handler holding its own shared_ptr to FState. A failure from umockdev
// throws runtime_error with the GError message, or "?" when there is none.
void VirtualChip::Attach() {
  auto* handler = static_cast<ZatChipHandler*>(g_object_new(zat_chip_handler_get_type(), nullptr));
  handler->state = new std::shared_ptr<ChipState>(FState);
  FHandler = handler;
  GError* error = nullptr;
  // The handler first, so that the node answers as soon as the device appears.
  if (!umockdev_testbed_attach_ioctl(FBed.raw(), FDevNode.c_str(), reinterpret_cast<UMockdevIoctlBase*>(handler),
                                     &error)) {
    const std::string why = error != nullptr ? error->message : "?";
    g_clear_error(&error);
    throw std::runtime_error("attach_ioctl: " + why);
  }
  char busdev[32];
  std::snprintf(busdev, sizeof busdev, "bus/usb/001/%03d", FDevnum);
  std::string text;
  {
    std::lock_guard lock(FState->mutex);
    // P: is the sysfs path without its leading "/sys". busdev + 12 is the three-digit device
    // number, for example "002", and the device's minor number is devnum - 1.
    text = "P: " + FSysPath.substr(4) + "\nN: " + busdev + "\nE: DEVNAME=" + FDevNode +
           "\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=" +
           std::string(busdev + 12) + "\nA: busnum=1\\n\nA: devnum=" + std::to_string(FDevnum) +
           "\\n\nA: speed=12\\n\nA: bConfigurationValue=1\\n\nA: dev=189:" + std::to_string(FDevnum - 1) +
           "\\n\nH: descriptors=" + hex(descriptors(FState->options)) + "\n";
  }
  if (!umockdev_testbed_add_from_string(FBed.raw(), text.c_str(), &error)) {
    const std::string why = error != nullptr ? error->message : "?";
    g_clear_error(&error);
    throw std::runtime_error("add_from_string: " + why);
  }
}

// Drops the handler from the node and then releases this object's reference to it.
void VirtualChip::Detach() {
  umockdev_testbed_detach_ioctl(FBed.raw(), FDevNode.c_str(), nullptr);
  g_object_unref(FHandler);
  FHandler = nullptr;
}

std::vector<ControlRequest> VirtualChip::Controls() const {
  std::lock_guard lock(FState->mutex);
  return FState->controls;
}

void VirtualChip::ClearControls() {
  std::lock_guard lock(FState->mutex);
  FState->controls.clear();
}

std::vector<std::uint8_t> VirtualChip::Eeprom() const {
  std::lock_guard lock(FState->mutex);
  return FState->eeprom;
}

double VirtualChip::LineRate() const {
  std::lock_guard lock(FState->mutex);
  return FState->baud;
}

int VirtualChip::BitsPerCharacter() const {
  std::lock_guard lock(FState->mutex);
  return FState->bitsPerChar;
}

// Time is moved on first, so the result includes every byte that has left the line by now.
std::vector<std::uint8_t> VirtualChip::LineBytes() const {
  std::lock_guard lock(FState->mutex);
  FState->advance(Clock::now());
  return FState->lineBytes;
}

std::size_t VirtualChip::PeakFifoFill() const {
  std::lock_guard lock(FState->mutex);
  return FState->peakFill;
}

// Time is moved on before the hold changes, so bytes due earlier still leave. On release, waiting
// bytes are timed again from now: with a 1 ms character time, three bytes leave at now + 1, + 2
// and + 3 ms.
void VirtualChip::HoldLine(bool held) {
  std::lock_guard lock(FState->mutex);
  const auto now = Clock::now();
  FState->advance(now);
  FState->held = held;
  if (!held) {
    // The line starts again now: every byte waiting leaves one character time after the last.
    FState->lineFree = now;
    for (auto& [time, byte] : FState->fifo) {
      FState->lineFree += FState->byteTime();
      time = FState->lineFree;
    }
  }
}

// The state is marked gone and its URBs are ended before the remove event and the removal from the
// test bed.
void VirtualChip::Unplug() {
  FState->unplug();
  umockdev_testbed_uevent(FBed.raw(), FSysPath.c_str(), "remove");
  umockdev_testbed_remove_device(FBed.raw(), FSysPath.c_str());
}

// A fresh ChipState with the same reader and options, so the EEPROM, line settings, recorded
// controls, queues and claim all start again. The old handler is detached first.
void VirtualChip::Plug() {
  if (FHandler != nullptr) Detach();
  std::shared_ptr<sim::VirtualReader> reader;
  ChipOptions options;
  {
    std::lock_guard lock(FState->mutex);
    reader = FState->reader;
    options = FState->options;
  }
  FState = std::make_shared<ChipState>(std::move(options), std::move(reader));
  Attach();
}

// The low 14 bits are the whole divisor. The top two bits of value and bit 0 of index form a
// three-bit index into Eighths. For example, value 26 gives 3000000 / 26 ≈ 115384.6 Bd, and value
// 0x401A gives 3000000 / 26.5 ≈ 113207.5 Bd.
double VirtualChip::BaudFromDivisor(std::uint16_t value, std::uint16_t index) {
  static constexpr double Eighths[8] = {0, 0.5, 0.25, 0.125, 0.375, 0.625, 0.75, 0.875};
  const unsigned whole = value & 0x3FFF;
  const unsigned frac = static_cast<unsigned>(value >> 14) | static_cast<unsigned>((index & 0x01) << 2);
  // Two divisor values mean other rates: 0 is 3 MBd and 1 is 2 MBd.
  if (whole == 0 && frac == 0) return 3000000.0;
  if (whole == 1 && frac == 0) return 2000000.0;
  return 3000000.0 / (whole + Eighths[frac]);
}

// Starting at 0xAAAA, each little-endian word is XORed in and the sum is rotated left by one bit.
// For example, one zero word gives 0x5555.
std::uint16_t VirtualChip::EepromChecksum(const std::vector<std::uint8_t>& image, std::size_t words) {
  std::uint16_t sum = 0xAAAA;
  for (std::size_t i = 0; i < words; ++i) {
    sum ^= static_cast<std::uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
    sum = static_cast<std::uint16_t>(sum << 1 | sum >> 15);
  }
  return sum;
}

}  // namespace zat::usbtest
