// SPDX-License-Identifier: Apache-2.0
#include "sim/VpcdCard.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace zat::sim {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The two status bytes alone, for answers without response data.
Bytes sw(std::uint8_t sw1, std::uint8_t sw2) { return {sw1, sw2}; }

// vpcd writes a length and its message separately: every read acknowledges at once, or vpcd's
// second write waits for our delayed acknowledgement (tens of milliseconds per message).
bool readAll(int fd, std::uint8_t* p, std::size_t n) {
  // Reads exactly n bytes; an error or a closed peer (recv returns 0) yields false, which ends
  // Serve.
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    // On Linux TCP_QUICKACK does not stay set, so it is set again after every recv.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
    const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

}  // namespace

// ---- the slot ----

void PcscMifareSlot::Insert(std::shared_ptr<MifareClassic1K> card, std::vector<std::uint8_t> atr) {
  const std::lock_guard lock(FMutex);
  FCard = std::move(card);
  FAtr = std::move(atr);
}

void PcscMifareSlot::Remove() {
  const std::lock_guard lock(FMutex);
  // The card is powered off before it is released, as if it had left the field.
  if (FCard) FCard->PowerOff();
  FCard.reset();
  FAtr.clear();
}

std::vector<std::uint8_t> PcscMifareSlot::Atr() const {
  const std::lock_guard lock(FMutex);
  return FAtr;
}

void PcscMifareSlot::Control(std::uint8_t code) {
  const std::lock_guard lock(FMutex);
  if (!FCard) return;
  // Code 2 powers the card off and then on. Any other code does nothing here; Serve handles 4
  // itself.
  if (code == 0 || code == 2) FCard->PowerOff();
  if (code == 1 || code == 2) {
    // The reader activates the card as soon as the field is on.
    FCard->PowerOn();
    FCard->Request();
  }
}

std::vector<std::uint8_t> PcscMifareSlot::Apdu(std::span<const std::uint8_t> a) {
  const std::lock_guard lock(FMutex);
  // Every APDU is logged, including the ones refused below.
  FReceived.emplace_back(a.begin(), a.end());
  if (!FCard) return sw(0x6D, 0x00);  // not a MIFARE card: the reader does not translate for it
  // Anything shorter than 5 bytes, or with a class other than FF, gets 6E00.
  if (a.size() < 5 || a[0] != 0xFF) return sw(0x6E, 0x00);
  MifareClassic1K& card = *FCard;
  const std::uint8_t ins = a[1], p1 = a[2], p2 = a[3], lc = a[4];
  switch (ins) {
    case 0xCA: {  // get data: the UID
      if (p1 != 0x00 || !card.Powered()) return sw(0x6A, 0x81);
      Bytes out = card.Uid();
      out.insert(out.end(), {0x90, 0x00});
      return out;
    }
    case 0x82: {  // load key into a volatile slot
      if (lc != 6 || a.size() != 11) return sw(0x67, 0x00);
      // p2 picks one of the two key slots; loaded keys stay in the slot when cards are swapped.
      if (p2 >= FKeys.size()) return sw(0x69, 0x88);
      TMfcKey key{};
      std::copy(a.begin() + 5, a.end(), key.begin());
      FKeys[p2] = key;
      return sw(0x90, 0x00);
    }
    case 0x86: {  // general authenticate: 01 00 block type slot
      // FF 86 00 00 05 01 00 04 60 00 authenticates block 4 with key A, using the key in slot 0.
      if (lc != 5 || a.size() != 10 || a[5] != 0x01) return sw(0x67, 0x00);
      const std::uint8_t block = a[7], type = a[8], slot = a[9];
      if (slot >= FKeys.size() || !FKeys[slot]) return sw(0x69, 0x88);
      if (type != 0x60 && type != 0x61) return sw(0x6A, 0x81);
      if (block >= MifareClassic1K::Blocks) return sw(0x6A, 0x82);
      const bool ok = card.Authenticate(block, type == 0x60 ? MfcKeyA : MfcKeyB, card.AuthUid(), *FKeys[slot]);
      return ok ? sw(0x90, 0x00) : sw(0x63, 0x00);
    }
    case 0xB0: {  // read binary: one block
      if (p2 >= MifareClassic1K::Blocks || p1 != 0) return sw(0x6A, 0x82);
      // Lc stands in for the expected length here; anything but 16 gets 6C10, which gives the
      // correct length.
      if (lc != 0x10) return sw(0x6C, 0x10);
      const auto data = card.Read(p2);
      if (!data) return sw(0x69, 0x82);
      Bytes out(data->begin(), data->end());
      out.insert(out.end(), {0x90, 0x00});
      return out;
    }
    case 0xD6: {  // update binary: one block
      if (p2 >= MifareClassic1K::Blocks || p1 != 0) return sw(0x6A, 0x82);
      if (lc != 0x10 || a.size() != 21) return sw(0x67, 0x00);
      TMfcBlock data{};
      std::copy(a.begin() + 5, a.end(), data.begin());
      return card.Write(p2, data) ? sw(0x90, 0x00) : sw(0x69, 0x82);
    }
    default: return sw(0x6D, 0x00);
  }
}

std::vector<std::vector<std::uint8_t>> PcscMifareSlot::Received() const {
  const std::lock_guard lock(FMutex);
  return FReceived;
}

void PcscMifareSlot::ClearReceived() {
  const std::lock_guard lock(FMutex);
  FReceived.clear();
}

// ---- the connection to vpcd ----

VpcdCard::VpcdCard(std::uint16_t port) : FPort(port) {}

VpcdCard::~VpcdCard() { Remove(); }

// Any earlier connection is ended first. Connecting is retried every 50 ms until the timeout, but
// a failure to create a socket throws. The card starts unpowered and waits for vpcd's power-on.
bool VpcdCard::Insert(std::shared_ptr<MifareClassic1K> card, std::vector<std::uint8_t> atr, int timeoutMs) {
  Remove();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(FPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) break;
    ::close(fd);
    fd = -1;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (card) card->PowerOff();
  FSlot.Insert(std::move(card), std::move(atr));
  FSocket = fd;
  FRunning = true;
  // The thread gets fd by value; only Remove uses FSocket.
  FThread = std::thread([this, fd] { Serve(fd); });
  return true;
}

// shutdown wakes Serve's blocking recv so that the join returns. The socket is closed only after
// the join, so the descriptor is not reused while the thread still reads. Calling Remove again
// does nothing more.
void VpcdCard::Remove() {
  if (FSocket >= 0) ::shutdown(FSocket, SHUT_RDWR);
  if (FThread.joinable()) FThread.join();
  if (FSocket >= 0) ::close(FSocket);
  FSocket = -1;
  FSlot.Remove();
  FRunning = false;
}

// Each message is a big-endian length plus payload: header 00 05 announces a 5-byte APDU. One-byte
// controls get no answer, and neither does an ATR request while the ATR is empty. A zero length
// counts as an APDU and gets a status. FRunning falls on a read or write failure or on a lift.
void VpcdCard::Serve(int fd) {
  std::vector<std::uint8_t> in;
  for (;;) {
    std::uint8_t head[2];
    if (!readAll(fd, head, 2)) break;
    in.resize((std::size_t{head[0]} << 8) | head[1]);
    if (!readAll(fd, in.data(), in.size())) break;
    Bytes reply;
    if (in.size() == 1) {
      if (in[0] == 4) reply = FSlot.Atr();
      else FSlot.Control(in[0]);
      if (reply.empty()) continue;
    } else {
      // LiftBefore is called on the serving thread.
      if (LiftBefore && LiftBefore(in)) {
        ::shutdown(fd, SHUT_RDWR);
        break;
      }
      reply = FSlot.Apdu(in);
    }
    // Length and answer in one segment, so that vpcd reads them without waiting for a second.
    reply.insert(reply.begin(),
                 {static_cast<std::uint8_t>(reply.size() >> 8), static_cast<std::uint8_t>(reply.size())});
    if (!writeAll(fd, reply.data(), reply.size())) break;
  }
  FRunning = false;
}

}  // namespace zat::sim
