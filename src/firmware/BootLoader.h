// SPDX-License-Identifier: Apache-2.0
#pragma once
// The firmware upload: the start request with the firmware's name, one block request per
// 512-byte block of the file, the finish request and, when asked for, the request that starts
// the reader's application. It runs on the caller's thread; the view shows its progress, keeps
// the user interface alive between blocks, and decides how the beep and the pause are made.
#include "firmware/LoadUtils.h"
#include "reader/ReaderCommands.h"

#include <cstdint>
#include <string>
#include <system_error>

namespace zat {

// How long the reader is given to start its application.
inline constexpr int BootRunPauseMs = 500;

class TBootLoaderView : public TFirmwareView {
 public:
  // Status panel 1: "Code=" and the code.
  virtual void ShowResultText(const std::string& text) = 0;
  // The load, close and open-file buttons.
  virtual void SetButtonsEnabled(bool enabled) = 0;
  // Called between blocks: let the user interface handle what is pending.
  virtual void ProcessMessages() = 0;
  virtual void Beep() = 0;
  virtual void Pause(int ms) = 0;
};

struct TUploadOutcome {
  enum class Kind {
    Completed,    // every block sent and the finish request made (code: the finish's result)
    NoFile,       // no file chosen: nothing sent
    StartFailed,  // the start request failed or the name was refused: no block sent
    BlockFailed,  // a block request failed: no further block, no finish request
    IoError,      // the file could not be read: the upload stopped there
  };
  Kind kind = Kind::NoFile;
  int code = 0;        // the last result code shown
  int block = -1;      // BlockFailed: the failing block's full index, from 0
  int blocksSent = 0;  // blocks the reader accepted
  std::uint64_t bytesSent = 0;
  std::error_code ioError;  // IoError: why
  std::string ioMessage;    // IoError: the text shown

  bool Succeeded() const { return kind == Kind::Completed && code == 0; }
};

class TBootLoader {
 public:
  TBootLoader(TReaderCommands& commands, TFirmwareFile& file, TBootLoaderView& view)
      : FCommands(commands), FFile(file), FView(view) {}

  // Sends the chosen file from its first byte. On any outcome but NoFile the buttons are
  // disabled during the upload and enabled after it, and the progress bar ends at 0.
  TUploadOutcome actStartLoaderExecute();
  // The load button is enabled while a link is open and a file is chosen.
  bool actStartLoaderUpdate(bool comPortOpened) const { return comPortOpened && FFile.FileOpened; }
  // Shows the code in status panel 1 and keeps it in ErrorCode.
  int ShowResult(int code);

  bool StartApplication = false;  // "Start Application after download Firmware"
  std::int32_t ErrorCode = 0;
  std::int32_t CurrentBlock = 0;
  bool AppStarted = false;

 private:
  TUploadOutcome Upload();
  void Done();

  TReaderCommands& FCommands;
  TFirmwareFile& FFile;
  TBootLoaderView& FView;
};

}  // namespace zat
