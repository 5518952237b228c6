// SPDX-License-Identifier: Apache-2.0
#pragma once
// Technological cards: the desktop readers found at start and the chosen one (status panel 2,
// the rule that enables "Create card") and the card dialog's logic without widgets. While the
// dialog is open its idle handler polls the chosen reader; every card newly laid on it is written
// once: the card image into blocks 8, 9 and 10, then the trailer with the technological keys,
// then read back through the new key A and compared. The same writer serves the DT-K40 library
// and PC/SC readers: it talks to the TDesktopReader seam only.
#include "platform/DTK40.h"
#include "platform/DesktopReader.h"
#include "reader/ConfigEditor.h"
#include "reader/ReaderConfig.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zat {

inline constexpr std::uint16_t TechnoFirstBlock = 8;  // blocks 8, 9, 10: the card image
inline constexpr std::uint16_t TechnoTrailerBlock = 11;

inline constexpr TMfcKey TransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr TMfcKey TechnoKeyA = {'H', 'E', 'L', 'M', 'I', 'X'};
inline constexpr TMfcKey TechnoKeyB = {'H', 'e', 'l', 'M', 'i', 'x'};
// Data blocks readable with key A or B and writable with key B; the trailer's keys writable
// with key B only. Byte 4 is the trailer's user byte.
inline constexpr std::array<std::uint8_t, 4> TechnoAccessBytes = {0x78, 0x77, 0x88, 0x69};

// Key A, the access bytes, key B.
TMfcBlock TechnoTrailer();

using TCardImage = std::array<std::uint8_t, CardImageSize>;

// The main window's side: looking for desktop readers at start, the chosen one, and the
// "Create card" rule.
class TDesktopActions {
 public:
  // desktop may be null: no driver library, hence no DT-K40. pcsc may be null: no PC/SC readers.
  explicit TDesktopActions(TDtk40* desktop, TDesktopReaderFamily* pcsc = nullptr);
  ~TDesktopActions();

  // Closes a reader opened before, then lists the readers (a DT-K40 first, then the PC/SC ones)
  // and opens the chosen one, or the first when the chosen one is not there. Returns the text
  // of status panel 2.
  std::string actOpenDesktopExecute();
  // "Create card" is enabled exactly when a desktop reader was opened.
  bool actCreateTechnoCardUpdate() const { return fDesktopNumber >= 0; }
  // fDesktopDescr, or "No Desktop found".
  std::string DesktopPanelText() const;
  // The names the last look found, in the order the choice by number uses.
  const std::vector<std::string>& Readers() const { return FReaders; }
  // The opened reader; null when none.
  TDesktopReader* Reader() const { return FOpened.get(); }

  // Index into Readers() of the opened one, -1 when none.
  std::int32_t fDesktopNumber = -1;
  std::string fDesktopDescr;
  // The reader's name to open (kept in the settings file); empty: the first found.
  std::string ChosenReader;
  // The pauses between the library calls; tests shorten them.
  std::function<void(int ms)> Pause;

 private:
  // The DT-K40's description when the library finds one ("DT-K40 No. ..."), else empty.
  std::string LookForDtk40();
  void Close();

  TDtk40* FDesktop;
  TDesktopReaderFamily* FPcsc;
  bool FDtk40Open = false;
  std::vector<std::string> FReaders;
  std::unique_ptr<TDesktopReader> FOpened;
};

// What the dialog's controls show.
struct TCreateCardControls {
  bool anmSearchingActive = true;
  bool anmSearchingVisible = true;
  bool imgAttentionVisible = false;
  bool imgOkVisible = false;
  bool lblMsgVisible = false;
  std::string lblMsgCaption = "lblMsg";
  bool lblMsgAlert = false;  // red when set, blue otherwise
};

// The dialog as the logic drives it: the Qt dialog implements this, tests record it.
class TCreateCardView {
 public:
  virtual ~TCreateCardView() = default;
  // Bring every control to the state given.
  virtual void ShowControls(const TCreateCardControls& controls) = 0;
  // The dialog's Timer: (re)start with an interval, or stop. When it fires the dialog calls
  // TimerTimer.
  virtual void StartTimer(int intervalMs) = 0;
  virtual void StopTimer() = 0;
  // Let the toolkit handle what is pending, so that the dialog stays responsive.
  virtual void ProcessMessages() = 0;
  // Put the dialog's texts into the selected language.
  virtual void TranslateForm() = 0;
};

enum class TCardOutcome {
  None,            // no card newly laid on the reader
  Created,         // "Technological card created successfully !" (written and read back)
  NeedClearOrOld,  // "ERROR. Need clear or old technological card !": no key opens the card
  WriteError,      // "ERROR write to technological card !"
  Lost,            // the card left between the two attempts to open it; no message
  KeysKept,        // the card left before its trailer was written: it keeps its old keys
  VerifyError,     // written, but key A does not read back what was written
  NotMifare,       // a card that is not a MIFARE Classic 1K: refused, untouched
  ReaderGone,      // the reader was unplugged while the dialog waited on it
};

struct TCardStep {
  TCardOutcome Outcome = TCardOutcome::None;
  std::vector<std::uint8_t> Uid;  // the card's UID whenever a card was handled
};

inline constexpr int CardTimerIntervalMs = 10000;  // the Timer's interval before the first message
inline constexpr int CardSuccessShowMs = 5000;
inline constexpr int CardErrorShowMs = 3000;
// How long one polling step may wait for a card where the reader can wait (PC/SC): short, so
// that closing the dialog is not held up.
inline constexpr int CardPollWaitMs = 200;

// TfrmCreateCard without widgets.
class TCreateCard {
 public:
  // desktop may be null while no desktop reader was found: polling then does nothing.
  TCreateCard(TDesktopReader* desktop, TCreateCardView& view);
  // The reader to poll from now on (the window's choice may change between two openings).
  void SetReader(TDesktopReader* desktop) { FDesktop = desktop; }
  TDesktopReader* Reader() const { return FDesktop; }

  // The start of "Create card": the editor's values into the record, its card image into the
  // dialog. Every card written until the next start carries this image.
  void TakeConfig(const TConfigEditor& editor, TReaderConfig& cfg);

  void FormShow();
  void FormHide();
  void ShowMsg(bool alert, const std::string& msg, int timeout);
  void TimerTimer();
  // One polling step while the dialog is open. Done is set to false: call again at once.
  TCardStep IdleHandler(bool& Done);

  const TCreateCardControls& Controls() const { return FControls; }
  // A card is being written (set by IdleHandler from its authentication to its halt; may be
  // asked from another thread): the dialog must not close under it.
  bool WriteInProgress() const { return FWriting.load(std::memory_order_acquire); }

  TCardImage CardImage{};
  // The card now in the field has been handled; a card is handled again only after it has
  // stopped answering.
  bool fCardPresent = false;
  // The key slot of the first authentication (a hidden, checked box in the dialog).
  bool cbxUseKeyAforWrite = true;

 private:
  TCardOutcome WriteCard(TDeskCard& card);
  TCardOutcome Verify(const TDeskCard& card);
  void Show() { FView.ShowControls(FControls); }

  TDesktopReader* FDesktop;
  bool FReaderGone = false;  // the unplugged message is up
  TCreateCardView& FView;
  TCreateCardControls FControls;
  std::atomic<bool> FWriting{false};
};

}  // namespace zat
