// SPDX-License-Identifier: Apache-2.0
#include "card/CreateCard.h"

#include "base/TxtConst.h"
#include "card/Dtk40Reader.h"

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

// ---- the main window's side ----

TDesktopActions::TDesktopActions(TDtk40* desktop, TDesktopReaderFamily* pcsc)
    : Pause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      FDesktop(desktop),
      FPcsc(pcsc) {}

TDesktopActions::~TDesktopActions() { Close(); }

// The reader object is destroyed first, and only then is the library's reader 0 closed. FDtk40Open
// keeps CloseByNum from running when the library's reader was never opened.
void TDesktopActions::Close() {
  FOpened.reset();
  if (FDtk40Open && FDesktop) FDesktop->CloseByNum(0);
  FDtk40Open = false;
}

std::string TDesktopActions::LookForDtk40() {
  if (!FDesktop) return {};
  const std::uint16_t count = FDesktop->Enumerate();
  Pause(10);
  if (count == 0) return {};
  TDtkText text{};
  if (FDesktop->GetFirstReader(text) != DtkOk) return {};
  Pause(10);
  if (FDesktop->OpenByNum(0) != DtkOk) return {};
  // From here the library's reader 0 is open, and every return below leaves FDtk40Open set.
  // actOpenDesktopExecute closes it again unless it ends up as the opened reader.
  FDtk40Open = true;
  FDesktop->GetReaderSerialStr(0, text);
  const std::string serial = BytesToText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), text.size());
  // The serial's prefix decides the model: "81" gives "DT-K40 No." and "84" gives "DT-K41 No."
  // before the serial. Any other serial counts as no DT-K40.
  if (serial.starts_with("81")) return "DT-K40 No." + serial;
  if (serial.starts_with("84")) return "DT-K41 No." + serial;
  return {};
}

std::string TDesktopActions::actOpenDesktopExecute() {
  // Everything from the last look is dropped first, so a look that opens nothing leaves
  // fDesktopNumber at -1 and "Create card" disabled.
  Close();
  fDesktopNumber = -1;
  fDesktopDescr.clear();
  FReaders.clear();

  const std::string dtk40 = LookForDtk40();
  if (!dtk40.empty()) FReaders.push_back(dtk40);
  if (FPcsc)
    for (auto& name : FPcsc->List()) FReaders.push_back(std::move(name));

  // The chosen reader when it is there, otherwise the first one.
  std::size_t pick = 0;
  // When the name occurs more than once, the last occurrence wins. An empty or unlisted
  // ChosenReader leaves pick at 0.
  for (std::size_t i = 0; i < FReaders.size(); ++i)
    if (FReaders[i] == ChosenReader) pick = i;
  // Each reader is tried once, starting at pick and wrapping round, until one opens. With readers
  // DT-K40, A, B and B chosen, the order is 2, 0, 1.
  for (std::size_t tried = 0; tried < FReaders.size() && !FOpened; ++tried) {
    const std::size_t i = (pick + tried) % FReaders.size();
    if (!dtk40.empty() && i == 0) FOpened = std::make_unique<TDtk40Reader>(*FDesktop, dtk40);
    else if (FPcsc) FOpened = FPcsc->Open(FReaders[i]);
    if (FOpened) {
      fDesktopNumber = static_cast<std::int32_t>(i);
      fDesktopDescr = FReaders[i];
    }
  }
  // The DT-K40 library's reader stays closed unless it is the one opened.
  const bool dtk40Opened = !dtk40.empty() && fDesktopNumber == 0;
  // This also closes a library reader that opened but whose serial matched neither prefix.
  if (FDtk40Open && !dtk40Opened) {
    FDesktop->CloseByNum(0);
    FDtk40Open = false;
  }
  return DesktopPanelText();
}

std::string TDesktopActions::DesktopPanelText() const {
  return fDesktopNumber < 0 ? ResString(txt::NoDesktopFound) : fDesktopDescr;
}

// ---- the dialog ----

TCreateCard::TCreateCard(TDesktopReader* desktop, TCreateCardView& view) : FDesktop(desktop), FView(view) {}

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
  FReaderGone = false;
  FView.StopTimer();
  FView.TranslateForm();
}

void TCreateCard::FormHide() { FView.StopTimer(); }

// Any running timer is stopped first, so the new message gets its full timeout. When the timer
// fires, TimerTimer hides the message and restarts the searching animation.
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

TCardStep TCreateCard::IdleHandler(bool& Done) {
  FView.ProcessMessages();
  Done = false;
  TCardStep step;
  if (!FDesktop) return step;
  TDeskCard card;
  // CardPollWaitMs only bounds readers that can wait; the DT-K40 reader ignores it.
  const TDeskStatus status = FDesktop->Poll(card, CardPollWaitMs);
  if (status == TDeskStatus::ReaderGone) {
    fCardPresent = false;
    if (!FReaderGone) {
      // Said once, and kept up until the reader is back.
      FReaderGone = true;
      ShowMsg(true, ResString(txt::DesktopUnplugged) + " " + FDesktop->Name(), CardErrorShowMs);
      // Stopping the timer that ShowMsg just started keeps the message up. Otherwise TimerTimer
      // would clear it after CardErrorShowMs.
      FView.StopTimer();
      step.Outcome = TCardOutcome::ReaderGone;
    }
    return step;
  }
  // The first poll after an unplug that reaches the reader clears the message and brings back the
  // searching state.
  if (FReaderGone) {
    FReaderGone = false;
    TimerTimer();
  }
  // There is no card, or some other failure occurred. Forgetting the card lets the next one laid
  // down be handled anew.
  if (status != TDeskStatus::Ok && status != TDeskStatus::NotMifare) {
    fCardPresent = false;
    return step;
  }
  if (fCardPresent) return step;  // handled already; it stays handled until it leaves
  fCardPresent = true;
  step.Uid = card.Uid;
  // A card that is not MIFARE Classic is refused without authentication. fCardPresent stays set,
  // so the message is not repeated while the card lies there.
  if (status == TDeskStatus::NotMifare) {
    ShowMsg(true, ResString(txt::CardNotMifare), CardErrorShowMs);
    step.Outcome = TCardOutcome::NotMifare;
    return step;
  }
  // FWriting covers both the write and the halt, so WriteInProgress stays true until Release has
  // returned.
  FWriting.store(true, std::memory_order_release);
  step.Outcome = WriteCard(card);
  FDesktop->Release();
  FWriting.store(false, std::memory_order_release);
  return step;
}

TCardOutcome TCreateCard::WriteCard(TDeskCard& card) {
  const std::uint8_t firstKeyType = cbxUseKeyAforWrite ? MfcKeyA : MfcKeyB;
  const TDeskStatus first = FDesktop->Authenticate(TechnoFirstBlock, firstKeyType, card, TransportKey);
  // The card left, so nothing was written and no message is shown.
  if (first == TDeskStatus::CardGone || first == TDeskStatus::ReaderGone) return TCardOutcome::Lost;
  if (first != TDeskStatus::Ok) {
    // Not blank. A failed authentication leaves the card unselected: wake it again and try
    // the key of a card written before.
    if (FDesktop->Wake(card) != TDeskStatus::Ok) return TCardOutcome::Lost;
    const TDeskStatus second = FDesktop->Authenticate(TechnoFirstBlock, MfcKeyB, card, TechnoKeyB);
    if (second == TDeskStatus::CardGone || second == TDeskStatus::ReaderGone) return TCardOutcome::Lost;
    if (second != TDeskStatus::Ok) {
      ShowMsg(true, ResString(txt::NeedClearOrOldCard), CardErrorShowMs);
      return TCardOutcome::NeedClearOrOld;
    }
  }
  // Three data blocks are written. Block TechnoFirstBlock + i takes the image's i-th block-sized
  // slice; with 16-byte blocks, block 9 takes image bytes 16 to 31.
  for (std::uint16_t i = 0; i < 3; ++i) {
    TMfcBlock data{};
    std::copy_n(CardImage.begin() + i * data.size(), data.size(), data.begin());
    const TDeskStatus st = FDesktop->WriteBlock(static_cast<std::uint16_t>(TechnoFirstBlock + i), data);
    if (st == TDeskStatus::CardGone || st == TDeskStatus::ReaderGone) {
      // The trailer was not written: whatever keys the card had, it still has.
      ShowMsg(true, ResString(txt::CardKeysKept), CardErrorShowMs);
      return TCardOutcome::KeysKept;
    }
    if (st != TDeskStatus::Ok) {
      ShowMsg(true, ResString(txt::CardWriteError), CardErrorShowMs);
      return TCardOutcome::WriteError;
    }
  }
  // The trailer goes last, so the new keys and access bytes replace the old ones only after all
  // three data blocks were written. Any failure here, including the card leaving, is reported as a
  // write error.
  if (FDesktop->WriteBlock(TechnoTrailerBlock, TechnoTrailer()) != TDeskStatus::Ok) {
    ShowMsg(true, ResString(txt::CardWriteError), CardErrorShowMs);
    return TCardOutcome::WriteError;
  }
  // Verify authenticates again with the new key A, which replaces the session opened for writing.
  if (const TCardOutcome v = Verify(card); v != TCardOutcome::Created) {
    ShowMsg(true, ResString(txt::CardVerifyError), CardErrorShowMs);
    return v;
  }
  ShowMsg(false, ResString(txt::CardCreated), CardSuccessShowMs);
  fCardPresent = true;
  return TCardOutcome::Created;
}

// The card as a reader in the field will see it: the new key A must open the sector and read
// the image, and the trailer must show the technological access bytes (its keys read as zeros).
TCardOutcome TCreateCard::Verify(const TDeskCard& card) {
  if (!FDesktop->CanRead()) return TCardOutcome::Created;  // a library that cannot read back
  if (FDesktop->Authenticate(TechnoFirstBlock, MfcKeyA, card, TechnoKeyA) != TDeskStatus::Ok)
    return TCardOutcome::VerifyError;
  for (std::uint16_t i = 0; i < 4; ++i) {
    TMfcBlock expected{};
    // Iterations 0 to 2 compare against the image. For the trailer, only the access bytes are
    // expected, at offset 6, with both key fields left as zeros.
    if (i < 3) std::copy_n(CardImage.begin() + i * expected.size(), expected.size(), expected.begin());
    else std::copy(TechnoAccessBytes.begin(), TechnoAccessBytes.end(), expected.begin() + 6);
    TMfcBlock got{};
    if (FDesktop->ReadBlock(static_cast<std::uint16_t>(TechnoFirstBlock + i), got) != TDeskStatus::Ok ||
        got != expected)
      return TCardOutcome::VerifyError;
  }
  return TCardOutcome::Created;
}

}  // namespace zat
