// SPDX-License-Identifier: Apache-2.0
#include "card/CreateCard.h"

#include "base/TxtConst.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zat {

TMfcBlock TechnoTrailer() {
  TMfcBlock b{};
  auto it = std::copy(TechnoKeyA.begin(), TechnoKeyA.end(), b.begin());
  it = std::copy(TechnoAccessBytes.begin(), TechnoAccessBytes.end(), it);
  std::copy(TechnoKeyB.begin(), TechnoKeyB.end(), it);
  return b;
}

TAuthUid AuthUidBytes(const TCardActivation& card) {
  // A longer UID: the card computes its authentication over the last four of seven bytes.
  const std::size_t from = card.UidLength == 4 ? 0 : 3;
  TAuthUid uid{};
  std::copy_n(card.Uid.begin() + static_cast<std::ptrdiff_t>(from), uid.size(), uid.begin());
  return uid;
}

// ---- the main window's side ----

TDesktopActions::TDesktopActions(TDtk40* desktop)
    : Pause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }), FDesktop(desktop) {}

std::string TDesktopActions::actOpenDesktopExecute() {
  if (fDesktopNumber >= 0 && FDesktop) FDesktop->CloseByNum(static_cast<std::uint16_t>(fDesktopNumber));
  fDesktopNumber = -1;
  fDesktopDescr.clear();
  if (!FDesktop) return DesktopPanelText();

  const std::uint16_t count = FDesktop->Enumerate();
  Pause(10);
  if (count == 0) return DesktopPanelText();
  TDtkText text{};
  if (FDesktop->GetFirstReader(text) != DtkOk) return DesktopPanelText();
  Pause(10);
  if (FDesktop->OpenByNum(0) != DtkOk) return DesktopPanelText();
  FDesktop->GetReaderSerialStr(0, text);
  const std::string serial = BytesToText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), text.size());
  if (serial.starts_with("81")) {
    fDesktopDescr = "DT-K40 No." + serial;
    fDesktopNumber = 0;
  } else if (serial.starts_with("84")) {
    fDesktopDescr = "DT-K41 No." + serial;
    fDesktopNumber = 0;
  }
  return DesktopPanelText();
}

std::string TDesktopActions::DesktopPanelText() const {
  return fDesktopNumber < 0 ? ResString(txt::NoDesktopFound) : fDesktopDescr;
}

// ---- the dialog ----

TCreateCard::TCreateCard(TDtk40* desktop, TCreateCardView& view) : FDesktop(desktop), FView(view) {}

void TCreateCard::TakeConfig(const TConfigEditor& editor, TReaderConfig& cfg) {
  editor.CollectConfig(cfg);
  CardImage = cfg.CardImage();
}

void TCreateCard::FormShow() {
  FControls.anmSearchingActive = true;
  FControls.anmSearchingVisible = true;
  FControls.lblMsgVisible = false;
  FControls.lblMsgCaption.clear();
  Show();
  fCardPresent = false;  // a card lying on the reader already is written at once
  FView.StopTimer();
  FView.TranslateForm();
}

void TCreateCard::FormHide() { FView.StopTimer(); }

void TCreateCard::ShowMsg(bool alert, const std::string& msg, int timeout) {
  FView.StopTimer();
  FControls.imgAttentionVisible = alert;
  FControls.imgOkVisible = !alert;
  FControls.anmSearchingActive = false;
  FControls.anmSearchingVisible = false;
  FControls.lblMsgCaption = msg;
  FControls.lblMsgAlert = alert;
  FControls.lblMsgVisible = true;
  Show();
  FView.StartTimer(timeout);
  FView.ProcessMessages();
}

void TCreateCard::TimerTimer() {
  FView.StopTimer();
  FControls.imgAttentionVisible = false;
  FControls.imgOkVisible = false;
  FControls.lblMsgVisible = false;
  FControls.lblMsgCaption.clear();
  FControls.anmSearchingVisible = true;
  FControls.anmSearchingActive = true;
  Show();
  FView.ProcessMessages();
}

bool TCreateCard::Activate(TCardActivation& card) {
  FDesktop->RfFieldControl(RfFieldReset);
  card = TCardActivation{};
  return FDesktop->ActivateCardA3Ex(card) == DtkOk && card.UidLength > 0;
}

TCardStep TCreateCard::IdleHandler(bool& Done) {
  FView.ProcessMessages();
  Done = false;
  TCardStep step;
  if (!FDesktop) return step;
  TCardActivation card;
  if (!Activate(card)) {
    fCardPresent = false;
    return step;
  }
  if (fCardPresent) return step;  // handled already; it stays handled until it leaves
  fCardPresent = true;
  const std::size_t uidLength = std::min<std::size_t>(card.UidLength, card.Uid.size());
  step.Uid.assign(card.Uid.begin(), card.Uid.begin() + static_cast<std::ptrdiff_t>(uidLength));
  FWriting.store(true, std::memory_order_release);
  step.Outcome = WriteCard(card);
  FDesktop->HaltA();
  FWriting.store(false, std::memory_order_release);
  return step;
}

TCardOutcome TCreateCard::WriteCard(const TCardActivation& card) {
  const std::uint8_t firstKeyType = cbxUseKeyAforWrite ? MfcKeyA : MfcKeyB;
  if (FDesktop->MfcAuthenticateKey(TechnoFirstBlock, firstKeyType, AuthUidBytes(card), TransportKey) != DtkOk) {
    // Not blank. A failed authentication leaves the card unselected: wake it again and try
    // the key of a card written before.
    TCardActivation again;
    if (!Activate(again)) return TCardOutcome::Lost;
    if (FDesktop->MfcAuthenticateKey(TechnoFirstBlock, MfcKeyB, AuthUidBytes(again), TechnoKeyB) != DtkOk) {
      ShowMsg(true, ResString(txt::NeedClearOrOldCard), CardErrorShowMs);
      return TCardOutcome::NeedClearOrOld;
    }
  }
  for (std::uint16_t i = 0; i < 3; ++i) {
    TMfcBlock data{};
    std::copy_n(CardImage.begin() + i * data.size(), data.size(), data.begin());
    if (FDesktop->MfcWriteBlock(static_cast<std::uint16_t>(TechnoFirstBlock + i), data) != DtkOk) {
      ShowMsg(true, ResString(txt::CardWriteError), CardErrorShowMs);
      return TCardOutcome::WriteError;
    }
  }
  if (FDesktop->MfcWriteBlock(TechnoTrailerBlock, TechnoTrailer()) != DtkOk) {
    ShowMsg(true, ResString(txt::CardWriteError), CardErrorShowMs);
    return TCardOutcome::WriteError;
  }
  ShowMsg(false, ResString(txt::CardCreated), CardSuccessShowMs);
  fCardPresent = true;
  return TCardOutcome::Created;
}

}  // namespace zat
