// SPDX-License-Identifier: Apache-2.0
// zatctl flash: a firmware file sent to the reader's bootloader, with its progress.
#include "Session.h"
#include "base/TxtConst.h"
#include "firmware/BootLoader.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <utility>
#include <vector>

namespace zatctl {

namespace {

using Clock = std::chrono::steady_clock;

std::string minutes(double seconds) {
  const auto s = static_cast<long>(std::lround(std::max(0.0, seconds)));
  char b[32];
  std::snprintf(b, sizeof b, "%ld:%02ld", s / 60, s % 60);
  return b;
}

// Progress on a terminal as one line redrawn in place, otherwise as a line every tenth of the
// way. Messages of success go to standard output, failures to standard error.
class FlashConsole final : public TBootLoaderView {
 public:
  FlashConsole(bool terminal, std::uint64_t size)
      : FTerminal(terminal), FSize(size), FTotal((size + FirmwareBlockSize - 1) / FirmwareBlockSize) {}

  // The upload's closing message is kept until the outcome is known: a finish that failed is not
  // announced as a completed upgrade.
  void ShowMessage(const std::string& text) override {
    EndLine();
    FMessages.push_back(text);
  }
  std::vector<std::string> TakeMessages() { return std::exchange(FMessages, {}); }
  void ShowError(const std::string& text) override {
    EndLine();
    std::cout.flush();
    fail(text);
  }
  void ShowStatusText(const std::string&) override {}
  void ShowInputFile(const std::string&) override {}
  void ShowResultText(const std::string&) override {}
  void SetProgressMax(int) override {}
  void SetProgressPosition(int position) override {
    if (!FRunning || position <= 0) return;
    FBlocks = static_cast<std::uint64_t>(position);
    FElapsed = Seconds();
    Draw(false);
  }
  void SetButtonsEnabled(bool enabled) override {
    if (!enabled) {
      FRunning = true;
      FStart = Clock::now();
      FBlocks = 0;
      FNextTenth = 1;
      FElapsed = 0;
      if (FTerminal) Draw(true);
    } else {
      FRunning = false;
      EndLine();
    }
  }
  void ProcessMessages() override {}
  void Beep() override {
    if (FTerminal) std::cout << '\a' << std::flush;
  }
  void Pause(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // From the start request to the reply of the last block.
  double Elapsed() const { return FElapsed; }

 private:
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - FStart).count(); }
  std::uint64_t Bytes() const { return std::min(FBlocks * FirmwareBlockSize, FSize); }

  std::string Line() const {
    const double t = Seconds();
    const double bytes = static_cast<double>(Bytes());
    const double rate = t > 0 ? bytes / 1024.0 / t : 0.0;
    char b[160];
    std::snprintf(b, sizeof b, "%llu/%llu blocks  %.1f/%.1f KiB  %.1f KiB/s", static_cast<unsigned long long>(FBlocks),
                  static_cast<unsigned long long>(FTotal), bytes / 1024.0, static_cast<double>(FSize) / 1024.0, rate);
    std::string line = b;
    if (rate > 0 && FBlocks < FTotal)
      line += "  " + minutes((static_cast<double>(FSize) - bytes) / 1024.0 / rate) + " left";
    return line;
  }

  void Draw(bool force) {
    const bool last = FBlocks >= FTotal;
    if (FTerminal) {
      const auto now = Clock::now();
      if (!force && !last && now - FLastDraw < std::chrono::milliseconds(100)) return;
      FLastDraw = now;
      constexpr int width = 24;
      const int filled = FTotal ? static_cast<int>(FBlocks * width / FTotal) : width;
      std::cout << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
                << std::string(static_cast<std::size_t>(width - filled), '-') << "]  " << Line() << "\x1b[K"
                << std::flush;
      FOnLine = true;
      return;
    }
    // A line for each tenth of the blocks passed, and one for the last block.
    if (!last && FBlocks * 10 < FNextTenth * FTotal) return;
    while (FNextTenth <= 10 && FNextTenth * FTotal <= FBlocks * 10) ++FNextTenth;
    const auto percent = FTotal ? FBlocks * 100 / FTotal : 100;
    std::cout << std::string(percent < 100 ? (percent < 10 ? 2 : 1) : 0, ' ') << percent << "%  " << Line() << '\n';
  }

  void EndLine() {
    if (FOnLine) std::cout << '\n' << std::flush;
    FOnLine = false;
  }

  bool FTerminal;
  std::uint64_t FSize;
  std::uint64_t FTotal;
  bool FRunning = false;
  bool FOnLine = false;
  Clock::time_point FStart{};
  Clock::time_point FLastDraw{};
  std::uint64_t FBlocks = 0;
  std::uint64_t FNextTenth = 1;
  double FElapsed = 0;
  std::vector<std::string> FMessages;
};

// A failed request's exit code: the link's own codes stay; a status byte of the reader becomes
// one code of ours (its value could be any of ours), and the message names it.
int failure(const std::string& what, int code, int timeoutMs) {
  if (IsLinkResult(code)) {
    fail(what + ": " + resultText(code, timeoutMs));
    return code;
  }
  char status[16];
  std::snprintf(status, sizeof status, "0x%02X", static_cast<unsigned>(code & 0xFF));
  fail(what + ": the reader refused it with status " + status + " (" + std::to_string(code) + ")");
  return ExitReaderRefused;
}

int runFlash(Session& s, const std::string& fileArg, bool run) {
  std::error_code ec;
  auto path = std::filesystem::absolute(fileArg, ec);
  if (ec) path = fileArg;

  TFirmwareFile file;
  FlashConsole console(isatty(STDOUT_FILENO) == 1, 0);
  if (!actOpenFileExecute(file, console, std::optional(path))) return ExitBadFile;

  ConsoleView view;
  TConfigEditor editor;
  TConfigActions actions(s.Link(), editor, view, view);
  if (auto code = s.OpenReader(actions)) return *code;

  FlashConsole progress(isatty(STDOUT_FILENO) == 1, file.SizeOfFile);
  TBootLoader loader(actions.Commands(), file, progress);
  loader.StartApplication = run;
  const auto outcome = loader.actStartLoaderExecute();
  s.Link().CloseInterface();
  const int timeout = s.Opt().timeout;

  using Kind = TUploadOutcome::Kind;
  switch (outcome.kind) {
    case Kind::Completed: {
      if (outcome.code != 0)
        return failure("all " + std::to_string(outcome.blocksSent) + " blocks of " + file.BootName +
                           " were sent, but the finish request failed",
                       outcome.code, timeout);
      for (const auto& m : progress.TakeMessages()) std::cout << m << '\n';
      const double t = progress.Elapsed();
      char b[96];
      std::snprintf(b, sizeof b, " in %.1f s (%.1f KiB/s)", t,
                    t > 0 ? static_cast<double>(outcome.bytesSent) / 1024.0 / t : 0.0);
      std::cout << "sent " << outcome.blocksSent << " blocks (" << outcome.bytesSent << " bytes) of " << file.BootName
                << b << (run ? ", application started" : "") << '\n';
      return 0;
    }
    case Kind::StartFailed: return failure("the start request for " + file.BootName, outcome.code, timeout);
    case Kind::BlockFailed:
      return failure("block " + std::to_string(outcome.block) + " of " + file.BootName, outcome.code, timeout);
    case Kind::IoError: return ExitBadFile;
    case Kind::NoFile: break;
  }
  return ExitBadFile;
}

}  // namespace

void AddFlashCommand(CLI::App& app, Runner& runner) {
  struct Args {
    std::string file;
    bool run = false;
  };
  auto args = std::make_shared<Args>();
  auto* flash = app.add_subcommand("flash", "send a firmware file (.kfw) to the reader's bootloader");
  flash->add_option("FILE", args->file, "firmware file")->required();
  flash->add_flag("--run", args->run, "start the reader's application after the upload");
  flash->callback([args, &runner] { runner = [args](Session& s) { return runFlash(s, args->file, args->run); }; });
}

}  // namespace zatctl
