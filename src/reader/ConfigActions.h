// SPDX-License-Identifier: Apache-2.0
#pragma once
// The main window's reader actions as sequences without widgets: opening a reader, Read,
// Production Config, Write, Reset to Default, Reset key, closing, and the rule that enables the
// reader actions. Results go to the view's result display, texts through the message seam.
#include "base/Messages.h"
#include "reader/ConfigEditor.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderConfig.h"

#include <functional>
#include <string>
#include <vector>

namespace zat {

// What one reader action did, for the message line, the log and the command line.
struct TActionReport {
  enum class Action { Read, Production, Write, Reset };
  Action action = Action::Read;
  int code = 0;                       // the result code of the action's last request
  bool verified = false;              // a write read back and found as sent; a reset read back
  std::vector<std::string> notTaken;  // a write read back: what the reader did not take
  std::string reader;                 // the reader's name and serial number
  bool Ok() const { return code == 0 && notTaken.empty(); }
};

// What the main window shows of the actions.
class TReaderView {
 public:
  virtual ~TReaderView() = default;
  // "Code=" and the code in the status bar; returns the code.
  virtual int ShowResult(int code) = 0;
  // The reader's name and serial number (status panel 1).
  virtual void ShowIdent(const std::string& text) = 0;
  // "Port opened"/"Port closed" and the connected state of the window's controls.
  virtual void ShowPortState(bool opened) = 0;
  // The record just read into the editor, and the reader's name it gives into status panel 1.
  // A view that keeps its editor on another thread overrides this and the next one.
  virtual void ShowConfig(TConfigEditor& editor, const TReaderConfig& cfg) { ShowIdent(editor.ShowConfig(cfg)); }
  // The editor's values into the record, for Write.
  virtual void CollectConfig(const TConfigEditor& editor, TReaderConfig& cfg) { editor.CollectConfig(cfg); }
  // What a Read, Production Config, Write or Reset to Default came to.
  virtual void ShowReport(const TActionReport& report) { (void)report; }
};

inline constexpr int LinkBaudRate = 115200;
inline constexpr int OpenPauseMs = 200;

class TConfigActions {
 public:
  enum class OpenOutcome { Opened, InterfaceFailed, ReaderNotFound };

  TConfigActions(TInterfList& link, TConfigEditor& editor, TReaderView& view, TMessages& messages);

  // Opens list item index and looks for a reader there; on failure the interface is closed
  // again (and, from actOpenPortExecute, the user told).
  OpenOutcome OpenReader(int index);
  void actOpenPortExecute(int index);
  void actClosePortExecute();

  void actGetCommonConfigExecute();
  void actGetProductionConfigExecute();
  void actSetCommonConfigExecute();
  void actResetToDefaultConfigExecute();
  void actWriteCriptoKeyExecute();
  // Read, Write, Production Config, Reset to Default, Reset key and Bootloader are enabled only
  // while a reader is connected and its configuration was read.
  bool actGetCommonConfigUpdate() const { return ComPortOpened && ReadReaderResult; }

  TInterfList& Link() { return FLink; }
  TReaderCommands& Commands() { return FCommands; }
  TConfigEditor& Editor() { return FEditor; }

  TReaderPacket ReaderPacket;
  TReaderConfig ReaderCfg;
  bool ReadReaderResult = false;
  bool ComPortOpened = false;
  // Writes are read back and compared with what was sent; a difference is an error.
  bool VerifyWrites = true;
  // The outcome of the last action, as reported to the view.
  TActionReport LastReport;
  // The pause between opening an interface and the first request; tests shorten it.
  std::function<void(int ms)> Pause;

 private:
  void ShowConfig();
  // Read's requests without its report; the code of the last one.
  int ReadConfig();
  void Report(TActionReport::Action action, int code, bool verified = false, std::vector<std::string> notTaken = {});

  TInterfList& FLink;
  TConfigEditor& FEditor;
  TReaderView& FView;
  TMessages& FMessages;
  TReaderCommands FCommands;
};

// The key "Reset key" puts into the packet. No command of the reader takes it yet.
inline constexpr std::array<std::uint8_t, 16> CriptoKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace zat
