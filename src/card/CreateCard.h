// SPDX-License-Identifier: Apache-2.0
#pragma once
// Technological cards: the desktop reader found at start (status panel 2, the rule that enables
// "Create card") and the card dialog's logic without widgets. While the dialog is open its idle
// handler polls the desktop reader; every card newly laid on it is written once: the card image
// into blocks 8, 9 and 10, then the trailer with the technological keys.
#include "platform/DTK40.h"
#include "reader/ConfigEditor.h"
#include "reader/ReaderConfig.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

// The UID bytes an authentication passes: bytes 0-3 of a 4-byte UID, bytes 3-6 of a longer one.
TAuthUid AuthUidBytes(const TCardActivation& card);

// The main window's side: looking for a desktop reader at start and the "Create card" rule.
class TDesktopActions {
 public:
  // desktop may be null: no driver library, hence no desktop reader.
  explicit TDesktopActions(TDtk40* desktop);

  // Closes a reader opened before, then looks for one. Returns the text of status panel 2.
  std::string actOpenDesktopExecute();
  // "Create card" is enabled exactly when a desktop reader was found.
  bool actCreateTechnoCardUpdate() const { return fDesktopNumber >= 0; }
  // fDesktopDescr, or "No Desktop found".
  std::string DesktopPanelText() const;

  std::int32_t fDesktopNumber = -1;
  std::string fDesktopDescr;
  // The pauses between the library calls; tests shorten them.
  std::function<void(int ms)> Pause;

 private:
  TDtk40* FDesktop;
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
  Created,         // "Technological card created successfully !"
  NeedClearOrOld,  // "ERROR. Need clear or old technological card !": no key opens the card
  WriteError,      // "ERROR write to technological card !"
  Lost,            // the card left between the two attempts to open it; no message
};

struct TCardStep {
  TCardOutcome Outcome = TCardOutcome::None;
  std::vector<std::uint8_t> Uid;  // the card's UID whenever a card was handled
};

inline constexpr int CardTimerIntervalMs = 10000;  // the Timer's interval before the first message
inline constexpr int CardSuccessShowMs = 5000;
inline constexpr int CardErrorShowMs = 3000;

// TfrmCreateCard without widgets.
class TCreateCard {
 public:
  // desktop may be null while no desktop reader was found: polling then does nothing.
  TCreateCard(TDtk40* desktop, TCreateCardView& view);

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
  bool Activate(TCardActivation& card);
  TCardOutcome WriteCard(const TCardActivation& card);
  void Show() { FView.ShowControls(FControls); }

  TDtk40* FDesktop;
  TCreateCardView& FView;
  TCreateCardControls FControls;
  std::atomic<bool> FWriting{false};
};

}  // namespace zat
