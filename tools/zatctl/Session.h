// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every zatctl command shares: the global options, the exit codes, the session (the backends
// the options choose and the link over them), and the printing helpers.
#include "app/Backends.h"
#include "link/PortInterface.h"
#include "reader/ConfigActions.h"
#include "reader/ConfigFile.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace zatctl {

using namespace zat;

// Exit codes besides 0 (success) and the link's result codes 2 to 6. The help text lists them.
inline constexpr int ExitDifferent = 1;        // diff: the reader and the file differ
inline constexpr int ExitReaderNotFound = 10;  // no reader answers (card: no desktop reader)
inline constexpr int ExitBadFile = 11;         // a configuration or firmware file cannot be used
inline constexpr int ExitCannotOpen = 12;      // the interface cannot be opened
inline constexpr int ExitNoSuchPort = 13;      // no such interface, or none chosen
inline constexpr int ExitUsage = 14;           // a command line that cannot be parsed
inline constexpr int ExitCannotWrite = 15;     // an output file cannot be written
inline constexpr int ExitReaderRefused = 16;   // the reader's bootloader refused a request
inline constexpr int ExitCardFailed = 17;      // a card was not written
inline constexpr int ExitNotTaken = 18;        // a write read back differs from what was sent
inline constexpr int ExitNoAddressLeft = 19;   // station: every RS-485 address from the start was given

std::string ExitCodeHelp();

struct Options {
  bool demo = false;
  std::string port;
  int timeout = DefaultReadTimeoutMs;
  bool trace = false;
  std::string library = Dtk40LibraryName;  // the desktop reader's driver library
};

void hexRows(std::ostream& out, std::span<const std::uint8_t> bytes);
void fail(const std::string& message);
std::string resultText(int code, int timeoutMs);

// What the main window would show, for a terminal: results are kept, messages printed.
struct ConsoleView final : TReaderView, TMessages {
  int lastResult = 0;
  int ShowResult(int code) override { return lastResult = code; }
  void ShowIdent(const std::string&) override {}
  void ShowPortState(bool) override {}
  void ShowMessage(const std::string& text) override { fail(text); }
};

// The backends and the link the options choose.
class Session {
 public:
  explicit Session(const Options& o);
  ~Session();

  app::TBackends& Backends() { return FBackends; }
  TInterfList& Link() { return *FLink; }
  const Options& Opt() const { return FOpt; }

  // Lists the interfaces; false (with a message) when they cannot be listed.
  bool List();
  // Opens the chosen interface without looking for a reader; the exit code on failure.
  std::optional<int> OpenRaw();
  // Opens the chosen interface as the main window does: reads the configuration, then checks the
  // identification. The exit code on failure.
  std::optional<int> OpenReader(TConfigActions& actions);

 private:
  // Lists the interfaces and sets index to the one the options choose; the exit code on failure.
  std::optional<int> Choose(int& index);
  std::optional<int> Pick(int& index);

  Options FOpt;
  app::TBackends FBackends;
  std::unique_ptr<TInterfList> FLink;
};

// A command's reader actions with a console for a view.
struct ConfigCommand {
  Session& s;
  ConsoleView view;
  TConfigEditor editor;
  TConfigActions actions;
  explicit ConfigCommand(Session& session) : s(session), actions(session.Link(), editor, view, view) {}
  // Closes the interface; the last result is the exit code, told in words when it is a failure.
  int Finish();
};

// Every field of the configuration by group, one per line, after the reader's name and serial.
void PrintConfig(std::ostream& out, const TReaderConfig& cfg, const TConfigEditor& editor);

// Reads a configuration file; the exit code (with every bad field named) when it cannot be used.
std::optional<int> ReadConfigFile(const std::string& file, ConfigFileData& data);

// Writes text to a file, replacing it whole, or to standard output when file is empty; the exit
// code when the file cannot be written.
std::optional<int> WriteOutput(const std::string& file, const std::string& text);

// The work of the subcommand that was chosen, run once the session exists.
using Runner = std::function<int(Session&)>;

// Each subcommand adds itself to the parser and, when it is chosen, sets the runner.
void AddPortsCommand(CLI::App& app, Runner& runner);
void AddRawCommand(CLI::App& app, Runner& runner);
void AddReadCommands(CLI::App& app, Runner& runner);
void AddWriteCommand(CLI::App& app, Runner& runner);
void AddDiffCommand(CLI::App& app, Runner& runner);
void AddResetCommand(CLI::App& app, Runner& runner);
void AddFlashCommand(CLI::App& app, Runner& runner);
void AddCardCommand(CLI::App& app, Runner& runner, Options& options);
void AddStationCommand(CLI::App& app, Runner& runner);

}  // namespace zatctl
