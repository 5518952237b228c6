// SPDX-License-Identifier: Apache-2.0
#include "card/Dtk40Reader.h"

#include <algorithm>

namespace zat {

TDtk40Reader::TDtk40Reader(TDtk40& library, std::string name) : FLibrary(library), FName(std::move(name)) {}

// waitMs is ignored. Each poll resets the field and tries one activation, returning NoCard at once
// when nothing answers.
TDeskStatus TDtk40Reader::Poll(TDeskCard& card, int /*waitMs*/) {
  // Every card in the field starts again: one that was halted answers too.
  FLibrary.RfFieldControl(RfFieldReset);
  TCardActivation a;
  card.Uid.clear();
  if (FLibrary.ActivateCardA3Ex(a) != DtkOk || a.UidLength == 0) return TDeskStatus::NoCard;
  // The UID is cut to the size of the activation record's array, whatever length the library
  // reports.
  const std::size_t n = std::min<std::size_t>(a.UidLength, a.Uid.size());
  card.Uid.assign(a.Uid.begin(), a.Uid.begin() + static_cast<std::ptrdiff_t>(n));
  return TDeskStatus::Ok;
}

// Waking is a poll: the field reset makes a card that a failed authentication left unselected
// answer again.
TDeskStatus TDtk40Reader::Wake(TDeskCard& card) { return Poll(card, 0); }

TDeskStatus TDtk40Reader::Authenticate(std::uint16_t block, std::uint8_t keyType, const TDeskCard& card,
                                       const TMfcKey& key) {
  // Only Ok or Refused come back, so a card that left during authentication shows as Refused
  // rather than CardGone.
  return FLibrary.MfcAuthenticateKey(block, keyType, card.AuthUid(), key) == DtkOk ? TDeskStatus::Ok
                                                                                   : TDeskStatus::Refused;
}

TDeskStatus TDtk40Reader::ReadBlock(std::uint16_t block, TMfcBlock& data) {
  return FLibrary.MfcReadBlock(block, data) == DtkOk ? TDeskStatus::Ok : TDeskStatus::Refused;
}

TDeskStatus TDtk40Reader::WriteBlock(std::uint16_t block, const TMfcBlock& data) {
  return FLibrary.MfcWriteBlock(block, data) == DtkOk ? TDeskStatus::Ok : TDeskStatus::Refused;
}

void TDtk40Reader::Release() { FLibrary.HaltA(); }

}  // namespace zat
