// SPDX-License-Identifier: Apache-2.0
// zatctl card: technological cards written through the desktop reader, one line per card.
#include "Session.h"
#include "base/StrngUtils.h"
#include "base/TxtConst.h"
#include "card/CreateCard.h"
#include "platform/DTK40.h"
#include "reader/ConfigFile.h"

#include <memory>
#include <optional>

#include <signal.h>

#include <csignal>

#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

namespace zatctl {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Only the signal handler writes this flag and InterruptCatcher reads it; volatile sig_atomic_t is
// the type a handler may set.
volatile std::sig_atomic_t gInterrupted = 0;
void onInterrupt(int) { gInterrupted = 1; }

// Ctrl-C ends the waiting for cards between two polling steps; the previous handling comes back.
class InterruptCatcher {
 public:
  // The flag is cleared first so that a Ctrl-C from an earlier wait cannot end this one at once;
  // sa_flags stay zero, and the previous action is saved in FOld.
  InterruptCatcher() {
    gInterrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &FOld);
  }
  // Restores the action saved by the constructor, so Ctrl-C after the card loop behaves as it did
  // before.
  ~InterruptCatcher() { sigaction(SIGINT, &FOld, nullptr); }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  bool Caught() const { return gInterrupted != 0; }

 private:
  struct sigaction FOld {};
};

// The dialog has nothing to draw here: the loop prints each card's outcome.
struct SilentCardView final : TCreateCardView {
  void ShowControls(const TCreateCardControls&) override {}
  void StartTimer(int) override {}
  void StopTimer() override {}
  void ProcessMessages() override {}
  void TranslateForm() override {}
};

struct CardOptions {
  int count = 0;       // 0: until Ctrl-C
  std::string reader;  // name or index from 'zatctl readers'; empty: the first
  std::string config;
  std::string demoCard = "blank";
};

// Any other name falls back to a blank card; the command line already limits --demo-card to these
// three names.
TDemoCard demoCardKind(const std::string& name) {
  if (name == "written") return TDemoCard::Written;
  if (name == "foreign") return TDemoCard::Foreign;
  return TDemoCard::Blank;
}

// Lost has no text resource and is spelled out here; None gives an empty string.
std::string outcomeText(TCardOutcome outcome) {
  switch (outcome) {
    case TCardOutcome::Created: return ResString(txt::CardCreated);
    case TCardOutcome::NeedClearOrOld: return ResString(txt::NeedClearOrOldCard);
    case TCardOutcome::WriteError: return ResString(txt::CardWriteError);
    case TCardOutcome::Lost: return "taken away before it could be written";
    case TCardOutcome::KeysKept: return ResString(txt::CardKeysKept);
    case TCardOutcome::VerifyError: return ResString(txt::CardVerifyError);
    case TCardOutcome::NotMifare: return ResString(txt::CardNotMifare);
    case TCardOutcome::ReaderGone: return ResString(txt::DesktopUnplugged);
    case TCardOutcome::None: break;
  }
  return {};
}

// The configuration to write: a file, or what the reader holds. The exit code on failure.
std::optional<int> loadConfig(Session& s, const CardOptions& co, TConfigActions& actions) {
  // Without --config, the configuration is read from the reader through the session, and the
  // interface is then closed; an exit code from OpenReader ends the command unchanged.
  if (co.config.empty()) {
    if (auto code = s.OpenReader(actions)) return code;
    s.Link().CloseInterface();
    return std::nullopt;
  }
  ConfigFileData data;
  if (auto code = ReadConfigFile(co.config, data)) return code;
  // A file's settings go into the same ReaderCfg and editor that the card dialog takes later,
  // applied as whole blocks.
  ApplyConfigFile(data, actions.ReaderCfg, actions.Editor(), TFileRecord::WholeBlock);
  return std::nullopt;
}

// Demo: a card is laid on the simulated reader a moment after the start and after the last
// card was taken away; a handled card is taken away a moment later.
class DemoCards {
 public:
  DemoCards(TDemoCardTray& tray, TDemoCard kind) : FTray(tray), FKind(kind), FLayAt(Clock::now() + 300ms) {}
  // Tick is called once per polling step of about 10 ms, so the times are met to within a step.
  // Started at 0, a card is laid near 300 ms; if it is handled at 400 ms, it is lifted near 1100
  // ms and the next card is laid near 1400 ms.
  void Tick() {
    const auto now = Clock::now();
    if (now >= FLayAt) {
      FTray.Lay(FKind);
      FLayAt = Never;
    }
    if (now >= FLiftAt) {
      FTray.Lift();
      FLiftAt = Never;
      FLayAt = now + 300ms;
    }
  }
  void Handled() { FLiftAt = Clock::now() + 700ms; }

 private:
  // time_point::max is never reached by now(), so a pending action set to Never waits until it is
  // set again.
  static constexpr Clock::time_point Never = Clock::time_point::max();
  TDemoCardTray& FTray;
  TDemoCard FKind;
  Clock::time_point FLayAt;
  Clock::time_point FLiftAt = Never;
};

// Every desktop reader: the DT-K40 when its library finds one, then the PC/SC readers.
std::unique_ptr<TDesktopActions> lookForReaders(Session& s) {
  auto desk = std::make_unique<TDesktopActions>(s.Backends().Desktop(), s.Backends().Pcsc());
  desk->actOpenDesktopExecute();
  // The backend's error is reported only when no reader was found and the session has no DT-K40
  // backend; the object is returned in every case.
  if (desk->Readers().empty() && !s.Backends().Desktop()) fail(s.Backends().DesktopError());
  return desk;
}

// The reader given by name or by its number in the list; the first one when none is given.
std::optional<std::string> resolveReader(const TDesktopActions& desk, const std::string& wanted) {
  const auto& names = desk.Readers();
  // With no name the first reader is taken, which is index 0 in the list that runReaders prints.
  if (wanted.empty()) return names.empty() ? std::nullopt : std::optional<std::string>(names.front());
  for (const auto& n : names)
    if (n == wanted) return n;
  // An exact name wins over an index, so a reader named "1" is found by its name. Digits only and
  // at most five of them keep stoul within range; for example, "1" with readers A and B picks B.
  if (!wanted.empty() && wanted.find_first_not_of("0123456789") == std::string::npos && wanted.size() < 6) {
    const std::size_t i = std::stoul(wanted);
    if (i < names.size()) return names[i];
  }
  return std::nullopt;
}

int runReaders(Session& s) {
  auto desk = lookForReaders(s);
  if (desk->Readers().empty()) std::cout << "no desktop readers\n";
  for (std::size_t i = 0; i < desk->Readers().size(); ++i) std::cout << i << "  " << desk->Readers()[i] << '\n';
  return 0;
}

int runCard(Session& s, const CardOptions& co) {
  // The desktop reader first, as the program finds it at start, then the one asked for.
  auto deskOwner = lookForReaders(s);
  TDesktopActions& desk = *deskOwner;
  const auto chosen = resolveReader(desk, co.reader);
  if (!chosen) {
    fail(co.reader.empty() ? desk.DesktopPanelText() : "no desktop reader " + co.reader + " (see 'zatctl readers')");
    return ExitReaderNotFound;
  }
  desk.ChosenReader = *chosen;
  const std::string panel = desk.actOpenDesktopExecute();
  // The reader counts as open only if card creation is now possible and the open reader's
  // description equals the chosen name; when no reader was named, the panel text says why it
  // failed.
  if (!desk.actCreateTechnoCardUpdate() || desk.fDesktopDescr != *chosen) {
    fail(co.reader.empty() ? panel : "cannot open the desktop reader " + *chosen);
    return ExitReaderNotFound;
  }
  std::cout << panel << std::endl;

  ConsoleView view;
  TConfigEditor editor;
  TConfigActions actions(s.Link(), editor, view, view);
  if (auto code = loadConfig(s, co, actions)) return *code;
  std::cout << "Configuration from " << (co.config.empty() ? actions.ReaderCfg.IdentText() : co.config) << std::endl;

  SilentCardView dialogView;
  TCreateCard dialog(desk.Reader(), dialogView);
  // The dialog takes the editor and ReaderCfg that loadConfig filled, so loadConfig must run
  // first.
  dialog.TakeConfig(editor, actions.ReaderCfg);
  std::optional<DemoCards> demo;
  if (TDemoCardTray* tray = s.Backends().DemoCards()) demo.emplace(*tray, demoCardKind(co.demoCard));

  InterruptCatcher interrupt;
  std::cout << ResString(txt::WaitingOnReader) << " " << desk.fDesktopDescr << std::endl;
  std::cout << "Present blank Mifare card to reader for programming it. (Ctrl-C stops)" << std::endl;
  dialog.FormShow();
  int handled = 0;
  int failed = 0;
  // A count of 0 runs until Ctrl-C; otherwise the loop stops after that many handled cards. Ctrl-C
  // is checked between steps, so an interrupt ends the loop after the current step.
  while (!interrupt.Caught() && (co.count == 0 || handled < co.count)) {
    if (demo) demo->Tick();
    bool done = true;
    const TCardStep step = dialog.IdleHandler(done);
    // A vanished reader is reported but not counted, and the loop keeps waiting.
    if (step.Outcome == TCardOutcome::ReaderGone) {
      std::cout << ResString(txt::DesktopUnplugged) << " " << desk.fDesktopDescr << std::endl;
    } else if (step.Outcome != TCardOutcome::None) {
      // Every outcome other than None and ReaderGone counts as a handled card, and each one other
      // than Created also counts as a failed one.
      ++handled;
      if (step.Outcome != TCardOutcome::Created) ++failed;
      std::cout << "card " << HexBytes(step.Uid) << ": " << outcomeText(step.Outcome) << std::endl;
      // The demo card is lifted a moment later, which lets the next one be laid.
      if (demo) demo->Handled();
    }
    std::this_thread::sleep_for(10ms);
  }
  dialog.FormHide();
  // Any failure gives ExitCardFailed even when other cards were written, e.g. "1 of 3 card(s) not
  // written".
  if (failed > 0) {
    fail(std::to_string(failed) + " of " + std::to_string(handled) + " card(s) not written");
    return ExitCardFailed;
  }
  return 0;
}

}  // namespace

void AddCardCommand(CLI::App& app, Runner& runner, Options& options) {
  // The options live in a shared_ptr because parsing writes into them after this function returns,
  // and the card callback keeps them alive until runCard reads them.
  auto co = std::make_shared<CardOptions>();
  app.add_subcommand("readers",
                     "list the desktop card readers: the DT-K40 when its library finds one, then every "
                     "PC/SC reader")
      ->callback([&runner] { runner = runReaders; })
      ->add_option("--library", options.library, "the desktop reader's driver library: a name or a path")
      ->capture_default_str();
  auto* card = app.add_subcommand(
      "card", "write technological cards through the desktop reader: each card laid on it once, until Ctrl-C");
  card->add_option("--reader", co->reader, "the desktop reader: a name or an index from 'zatctl readers'");
  // PositiveNumber rejects an explicit 0, so running without a limit is only the default.
  card->add_option("--count", co->count, "stop after this many cards")->check(CLI::PositiveNumber);
  card->add_option("--config", co->config,
                   "configuration file (from 'zatctl read --json') instead of the reader's configuration");
  card->add_option("--library", options.library, "the desktop reader's driver library: a name or a path")
      ->capture_default_str();
  card->add_option("--demo-card", co->demoCard,
                   "with --demo, the cards laid on the reader: blank, written (technological) or foreign (other keys)")
      ->check(CLI::IsMember({"blank", "written", "foreign"}))
      ->capture_default_str();
  // Parsing only sets runner to runCard bound to the parsed options; runCard runs later, when
  // runner is called with a Session.
  card->callback([&runner, co] { runner = [co](Session& s) { return runCard(s, *co); }; });
}

}  // namespace zatctl
