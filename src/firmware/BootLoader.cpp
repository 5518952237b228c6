// SPDX-License-Identifier: Apache-2.0
#include "firmware/BootLoader.h"

#include "base/Errors.h"
#include "base/TxtConst.h"

#include <array>

namespace zat {

int TBootLoader::ShowResult(int code) {
  ErrorCode = code;
  const auto text = ErrorText(code);
  // With no text known for the code, the panel shows the Code text and the number alone. Otherwise
  // a comma, two spaces and the text follow.
  FView.ShowResultText(ResString(txt::Code) + std::to_string(code) + (text.empty() ? "" : ",  " + text));
  return code;
}

void TBootLoader::Done() {
  FView.SetButtonsEnabled(true);
  FView.SetProgressPosition(0);
}

TUploadOutcome TBootLoader::actStartLoaderExecute() {
  FView.SetProgressPosition(0);
  // Without a file, nothing is sent and the buttons and ErrorCode are left alone; the default
  // outcome is NoFile.
  if (!FFile.FileOpened) {
    FView.ShowError(ResString(txt::OpenFirmwareFirst));
    return {};
  }
  FView.SetButtonsEnabled(false);
  TUploadOutcome outcome;
  try {
    outcome = Upload();
  } catch (const std::system_error& e) {
    // The file failed us: say so and give the buttons back, so the user can choose another.
    outcome.kind = TUploadOutcome::Kind::IoError;
    // ErrorCode still holds the last stored result, which comes from an earlier upload when Rewind
    // itself threw.
    outcome.code = ErrorCode;
    outcome.ioError = e.code();
    outcome.ioMessage = e.what();
    FView.ShowError(outcome.ioMessage);
    FView.ShowError(ResString(txt::FirmwareUpgradeError));
  }
  Done();
  return outcome;
}

TUploadOutcome TBootLoader::Upload() {
  TUploadOutcome outcome;
  // Every upload starts from the file's first byte, even after one that stopped half way.
  FFile.Rewind();
  if (ShowResult(FCommands.CmdBootStart(FFile.BootName)) != 0) {
    FView.ShowError(ResString(txt::IncorrectBootFile));
    outcome.kind = TUploadOutcome::Kind::StartFailed;
    outcome.code = ErrorCode;
    return outcome;
  }

  std::array<std::uint8_t, FirmwareBlockSize> block;
  // A 1300-byte file goes out as blocks 0 and 1 of 512 bytes and block 2 of 276 bytes. The fourth
  // read returns 0, which leaves blocksSent at 3 and bytesSent at 1300.
  for (CurrentBlock = 0;; ++CurrentBlock) {
    // Zeroing clears the bytes past a short read, though only the first n bytes are sent.
    block.fill(0);
    const std::size_t n = FFile.ReadBlock(block);
    if (n == 0) break;
    FFile.LastBlock = static_cast<std::int32_t>(n);
    if (ShowResult(FCommands.CmdBootBlock(CurrentBlock, std::span(block).first(n))) != 0) {
      FView.ShowError(ResString(txt::ErrorLoadBlock) + std::to_string(CurrentBlock));
      FView.ShowError(ResString(txt::FirmwareUpgradeError));
      outcome.kind = TUploadOutcome::Kind::BlockFailed;
      outcome.code = ErrorCode;
      outcome.block = CurrentBlock;
      return outcome;
    }
    outcome.blocksSent = CurrentBlock + 1;
    outcome.bytesSent += n;
    FView.SetProgressPosition(CurrentBlock + 1);
    FView.ProcessMessages();
  }

  // The finish's result is shown, but the upload ends as it would after success.
  ShowResult(FCommands.CmdBootFinish());
  if (StartApplication) {
    // CmdBootRun's result is not checked; AppStarted only records that the request was made.
    FCommands.CmdBootRun();
    AppStarted = true;
    FView.Pause(BootRunPauseMs);
  }
  FView.Beep();
  FView.ShowMessage(ResString(txt::FirmwareUpgradeDone));
  outcome.kind = TUploadOutcome::Kind::Completed;
  outcome.code = ErrorCode;
  return outcome;
}

}  // namespace zat
