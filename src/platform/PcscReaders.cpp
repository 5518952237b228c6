// SPDX-License-Identifier: Apache-2.0
#include "platform/PcscReaders.h"

#include <PCSC/winscard.h>
#include <PCSC/wintypes.h>

#include <algorithm>
#include <array>
#include <optional>
#include <thread>

namespace zat::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::uint8_t, 8> StorageCardAtrBody = {0x80, 0x4F, 0x0C, 0xA0, 0x00, 0x00, 0x03, 0x06};
// Volatile key slots: two is what every CCID contactless reader offers.
constexpr std::uint8_t KeySlots = 2;

bool serviceGone(LONG r) {
  return r == SCARD_E_NO_SERVICE || r == SCARD_E_SERVICE_STOPPED || r == SCARD_E_INVALID_HANDLE ||
         r == SCARD_E_NO_READERS_AVAILABLE;
}

TDeskStatus statusOfError(LONG r) {
  if (r == SCARD_W_REMOVED_CARD || r == SCARD_E_NO_SMARTCARD) return TDeskStatus::CardGone;
  if (serviceGone(r) || r == SCARD_E_READER_UNAVAILABLE || r == SCARD_E_UNKNOWN_READER) return TDeskStatus::ReaderGone;
  return TDeskStatus::Failed;
}

class PcscReader final : public TDesktopReader {
 public:
  PcscReader(std::string name, std::shared_ptr<PcscStats> stats) : FName(std::move(name)), FStats(std::move(stats)) {}
  ~PcscReader() override {
    Disconnect();
    DropContext();
  }
  PcscReader(const PcscReader&) = delete;
  PcscReader& operator=(const PcscReader&) = delete;

  std::string Name() const override { return FName; }

  TDeskStatus Poll(TDeskCard& card, int waitMs) override {
    card.Uid.clear();
    if (!EnsureContext()) return Idle(waitMs, TDeskStatus::ReaderGone);
    SCARD_READERSTATE rs{};
    rs.szReader = FName.c_str();
    rs.dwCurrentState = FKnownState;
    const auto waitStart = Clock::now();
    const LONG r = SCardGetStatusChange(FContext, static_cast<DWORD>(std::max(waitMs, 0)), &rs, 1);
    Account(waitStart);
    if (r == SCARD_E_TIMEOUT) {
      rs.dwEventState = FKnownState;
    } else if (r != SCARD_S_SUCCESS) {
      Disconnect();
      if (serviceGone(r)) DropContext();
      FKnownState = SCARD_STATE_UNAWARE;
      return Idle(waitMs,
                  r == SCARD_E_UNKNOWN_READER || serviceGone(r) ? TDeskStatus::ReaderGone : TDeskStatus::Failed);
    }
    FKnownState = rs.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    if (FKnownState & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE | SCARD_STATE_IGNORE)) {
      Disconnect();
      FKnownState = SCARD_STATE_UNAWARE;
      return Idle(waitMs, TDeskStatus::ReaderGone);
    }
    if (!(FKnownState & SCARD_STATE_PRESENT) || (FKnownState & SCARD_STATE_MUTE)) {
      Disconnect();
      return TDeskStatus::NoCard;
    }
    // The same card as before, as long as the reader saw no event in between.
    const DWORD events = FKnownState >> 16;
    if (FCard && events == FCardEvents) {
      card.Uid = FUid;
      return FMifare ? TDeskStatus::Ok : TDeskStatus::NotMifare;
    }
    Disconnect();
    const auto connectStart = Clock::now();
    const LONG c = SCardConnect(FContext, FName.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                                &FCard, &FProtocol);
    Account(connectStart);
    if (c != SCARD_S_SUCCESS) {
      FCard = 0;
      const TDeskStatus s = statusOfError(c);
      return s == TDeskStatus::CardGone ? TDeskStatus::NoCard : s;
    }
    FCardEvents = events;
    FMifare = IsMifareClassic1KAtr(std::span<const std::uint8_t>(rs.rgbAtr, std::min<DWORD>(rs.cbAtr, MAX_ATR_SIZE)));
    if (!FMifare) return TDeskStatus::NotMifare;  // not a word sent to it
    const TDeskStatus u = ReadUid();
    if (u != TDeskStatus::Ok) {
      Disconnect();
      return u == TDeskStatus::CardGone ? TDeskStatus::NoCard : u;
    }
    card.Uid = FUid;
    return TDeskStatus::Ok;
  }

  TDeskStatus Wake(TDeskCard& card) override {
    card.Uid.clear();
    if (!FCard) return TDeskStatus::NoCard;
    // A reset makes the reader select the card again.
    const auto start = Clock::now();
    const LONG r =
        SCardReconnect(FCard, SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, SCARD_RESET_CARD, &FProtocol);
    Account(start);
    if (r != SCARD_S_SUCCESS) return statusOfError(r);
    // Still the same connection, hence the same card (another would have ended it): its UID
    // is the one read at the connection.
    card.Uid = FUid;
    return TDeskStatus::Ok;
  }

  TDeskStatus Authenticate(std::uint16_t block, std::uint8_t keyType, const TDeskCard&, const TMfcKey& key) override {
    std::uint8_t slot = 0;
    if (const TDeskStatus s = LoadKey(key, slot); s != TDeskStatus::Ok) return s;
    const std::uint8_t type = keyType == MfcKeyB ? 0x61 : 0x60;
    const std::array<std::uint8_t, 10> apdu = {
        0xFF, 0x86, 0x00, 0x00, 0x05, 0x01, 0x00, static_cast<std::uint8_t>(block), type, slot};
    std::array<std::uint8_t, 2> reply{};
    return Exchange(apdu, reply, 0);
  }

  TDeskStatus ReadBlock(std::uint16_t block, TMfcBlock& data) override {
    const std::array<std::uint8_t, 5> apdu = {0xFF, 0xB0, 0x00, static_cast<std::uint8_t>(block), 0x10};
    std::array<std::uint8_t, 18> reply{};
    const TDeskStatus s = Exchange(apdu, reply, data.size());
    if (s == TDeskStatus::Ok) std::copy_n(reply.begin(), data.size(), data.begin());
    return s;
  }

  TDeskStatus WriteBlock(std::uint16_t block, const TMfcBlock& data) override {
    std::array<std::uint8_t, 21> apdu = {0xFF, 0xD6, 0x00, static_cast<std::uint8_t>(block), 0x10};
    std::copy(data.begin(), data.end(), apdu.begin() + 5);
    std::array<std::uint8_t, 2> reply{};
    return Exchange(apdu, reply, 0);
  }

  // The card stays connected while it lies there: the next poll sees it as the same card.
  void Release() override {}

 private:
  bool EnsureContext() {
    if (FContext) return true;
    SCARDCONTEXT ctx = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return false;
    FContext = ctx;
    return true;
  }
  void DropContext() {
    if (FContext) SCardReleaseContext(FContext);
    FContext = 0;
    FSlots = {};  // a new service may be a new reader: its key memory is empty
  }
  void Disconnect() {
    if (FCard) SCardDisconnect(FCard, SCARD_LEAVE_CARD);
    FCard = 0;
    FUid.clear();
  }
  void Account(Clock::time_point since) {
    FStats->serviceNs +=
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - since).count());
  }
  // Where nothing could block (no service, no reader), the caller's wait still passes, so that
  // a polling loop does not spin.
  static TDeskStatus Idle(int waitMs, TDeskStatus s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(waitMs, 0)));
    return s;
  }

  TDeskStatus ReadUid() {
    const std::array<std::uint8_t, 5> apdu = {0xFF, 0xCA, 0x00, 0x00, 0x00};
    std::array<std::uint8_t, 12> reply{};
    std::size_t got = 0;
    const TDeskStatus s = Exchange(apdu, reply, 0, &got);
    if (s != TDeskStatus::Ok) return s;
    if (got != 4 && got != 7) return TDeskStatus::Failed;
    FUid.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(got));
    return TDeskStatus::Ok;
  }

  // The reader keeps loaded keys until it loses power; a key already in a slot is not sent
  // again. The first key loaded keeps slot 0 (the writer opens every card with the same key
  // first), the others take turns in slot 1: a blank card then needs no key sent at all.
  TDeskStatus LoadKey(const TMfcKey& key, std::uint8_t& slot) {
    for (std::uint8_t i = 0; i < KeySlots; ++i)
      if (FSlots[i] == key) {
        slot = i;
        return TDeskStatus::Ok;
      }
    slot = FSlots[0] ? 1 : 0;
    std::array<std::uint8_t, 11> apdu = {0xFF, 0x82, 0x00, slot, 0x06};
    std::copy(key.begin(), key.end(), apdu.begin() + 5);
    std::array<std::uint8_t, 2> reply{};
    FSlots[slot].reset();
    const TDeskStatus s = Exchange(apdu, reply, 0);
    if (s == TDeskStatus::Ok) FSlots[slot] = key;
    return s;
  }

  // One APDU. want: the data bytes expected before the status word (0: any number, given
  // back in got).
  template <std::size_t N, std::size_t M>
  TDeskStatus Exchange(const std::array<std::uint8_t, N>& apdu, std::array<std::uint8_t, M>& reply, std::size_t want,
                       std::size_t* got = nullptr) {
    if (!FCard) return TDeskStatus::NoCard;
    const SCARD_IO_REQUEST* pci = FProtocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
    DWORD length = static_cast<DWORD>(reply.size());
    const auto start = Clock::now();
    const LONG r =
        SCardTransmit(FCard, pci, apdu.data(), static_cast<DWORD>(apdu.size()), nullptr, reply.data(), &length);
    const auto ns =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
    FStats->transmitNs += ns;
    FStats->serviceNs += ns;
    ++FStats->apdus;
    if (r != SCARD_S_SUCCESS) {
      TDeskStatus s = statusOfError(r);
      if (s == TDeskStatus::Failed && CardLeft()) s = TDeskStatus::CardGone;
      if (s != TDeskStatus::Failed) Disconnect();
      if (s == TDeskStatus::ReaderGone) FKnownState = SCARD_STATE_UNAWARE;
      return s;
    }
    // A reply cut short, or a word of the reader's own trouble: the card may have been lifted.
    if (length < 2) return CardLeft() ? TDeskStatus::CardGone : TDeskStatus::Failed;
    const TDeskStatus s = StatusOfWord(reply[length - 2], reply[length - 1]);
    if (s == TDeskStatus::Failed && CardLeft()) return TDeskStatus::CardGone;
    if (s != TDeskStatus::Ok) return s;
    if (want != 0 && length - 2 != want) return TDeskStatus::Failed;
    if (got) *got = length - 2;
    return s;
  }

  // A command that broke off: when the card was lifted the service notices within its polling
  // period, so wait that long for the reader to report it gone.
  bool CardLeft() {
    SCARD_READERSTATE rs{};
    rs.szReader = FName.c_str();
    rs.dwCurrentState = SCARD_STATE_UNAWARE;
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < until) {
      const LONG r = SCardGetStatusChange(FContext, 100, &rs, 1);
      if (r != SCARD_S_SUCCESS && r != SCARD_E_TIMEOUT) return false;
      if (!(rs.dwEventState & SCARD_STATE_PRESENT) || (rs.dwEventState & SCARD_STATE_MUTE)) return true;
      rs.dwCurrentState = rs.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
    }
    return false;
  }

  std::string FName;
  std::shared_ptr<PcscStats> FStats;
  SCARDCONTEXT FContext = 0;
  SCARDHANDLE FCard = 0;
  DWORD FProtocol = 0;
  DWORD FKnownState = SCARD_STATE_UNAWARE;
  DWORD FCardEvents = 0;
  bool FMifare = false;
  std::vector<std::uint8_t> FUid;
  std::array<std::optional<TMfcKey>, KeySlots> FSlots{};
};

}  // namespace

bool IsMifareClassic1KAtr(std::span<const std::uint8_t> atr) {
  // 3B 8F 80 01, the storage-card body, the standard byte, card name 00 01, four RFU bytes, TCK.
  if (atr.size() != 20 || atr[0] != 0x3B || atr[1] != 0x8F || atr[2] != 0x80 || atr[3] != 0x01) return false;
  if (!std::equal(StorageCardAtrBody.begin(), StorageCardAtrBody.end(), atr.begin() + 4)) return false;
  std::uint8_t tck = 0;
  for (std::size_t i = 1; i < atr.size(); ++i) tck ^= atr[i];
  return atr[13] == 0x00 && atr[14] == 0x01 && tck == 0;
}

TDeskStatus StatusOfWord(std::uint8_t sw1, std::uint8_t sw2) {
  const unsigned sw = (unsigned{sw1} << 8) | sw2;
  if (sw == 0x9000) return TDeskStatus::Ok;
  switch (sw) {
    case 0x6300:  // authentication or operation failed
    case 0x6982:  // security status not satisfied: key or access condition
    case 0x6983:  // authentication method blocked
    case 0x6984:  // the key in the slot is unusable
    case 0x6986:  // command not allowed: no authentication yet
    case 0x6988:  // key number not valid
    case 0x6A81:  // function not supported
    case 0x6A82:  // block outside the card
    case 0x6B00:  // wrong block number
      return TDeskStatus::Refused;
    default: return TDeskStatus::Failed;
  }
}

PcscReaders::PcscReaders() : FStats(std::make_shared<PcscStats>()) {}
PcscReaders::~PcscReaders() = default;

std::vector<std::string> PcscReaders::List() {
  std::vector<std::string> names;
  SCARDCONTEXT ctx = 0;
  if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return names;
  DWORD size = 0;
  if (SCardListReaders(ctx, nullptr, nullptr, &size) == SCARD_S_SUCCESS && size > 0) {
    std::vector<char> buffer(size);
    if (SCardListReaders(ctx, nullptr, buffer.data(), &size) == SCARD_S_SUCCESS) {
      // A multi-string: names each ended by a zero, the list by another.
      for (const char* p = buffer.data(); p < buffer.data() + size && *p; p += std::char_traits<char>::length(p) + 1)
        names.emplace_back(p);
    }
  }
  SCardReleaseContext(ctx);
  return names;
}

std::unique_ptr<TDesktopReader> PcscReaders::Open(const std::string& name) {
  const auto names = List();
  if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
  return std::make_unique<PcscReader>(name, FStats);
}

}  // namespace zat::platform
