// SPDX-License-Identifier: Apache-2.0
#include "reader/ConfigActions.h"

#include "base/TxtConst.h"

#include <chrono>
#include <thread>

namespace zat {

TConfigActions::TConfigActions(TInterfList& link, TConfigEditor& editor, TReaderView& view, TMessages& messages)
    : Pause([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }),
      FLink(link),
      FEditor(editor),
      FView(view),
      FMessages(messages),
      FCommands(link) {}

void TConfigActions::ShowConfig() { FView.ShowConfig(FEditor, ReaderCfg); }

TConfigActions::OpenOutcome TConfigActions::OpenReader(int index) {
  if (FLink.OpenInterface(index, LinkBaudRate) != OpenOk) {
    actClosePortExecute();
    return OpenOutcome::InterfaceFailed;
  }
  Pause(OpenPauseMs);
  actGetCommonConfigExecute();
  bool found = ReadReaderResult;
  if (found) {
    ReadReaderResult = false;
    // A second identification, whose length must be right: the reader is really there.
    found = FCommands.CmdGetIdent(ReaderPacket) == ResultOk && ReaderPacket.Length() == IdentSize;
  }
  if (!found) {
    actClosePortExecute();
    return OpenOutcome::ReaderNotFound;
  }
  ReaderCfg.StoreIdent(ReaderPacket.Data().first<IdentSize>());
  FView.ShowPortState(true);
  ComPortOpened = true;
  FView.ShowIdent(ReaderCfg.IdentText());
  ReadReaderResult = true;
  return OpenOutcome::Opened;
}

void TConfigActions::actOpenPortExecute(int index) {
  if (OpenReader(index) != OpenOutcome::Opened) FMessages.ShowMessage(ResString(txt::ReaderNotFound));
}

void TConfigActions::actClosePortExecute() {
  FView.ShowResult(FLink.CloseInterface());
  FView.ShowPortState(false);
  ComPortOpened = false;
}

void TConfigActions::actGetCommonConfigExecute() {
  ReadReaderResult = false;
  if (FView.ShowResult(FCommands.CmdGetConfig(ReaderPacket)) != ResultOk) return;
  ReaderCfg.StoreConfig(ReaderPacket.Data().first<ConfigSize>());
  if (FView.ShowResult(FCommands.CmdGetIdent(ReaderPacket)) != ResultOk) return;
  ReaderCfg.StoreIdent(ReaderPacket.Data().first<IdentSize>());
  ShowConfig();
  ReadReaderResult = true;
}

void TConfigActions::actGetProductionConfigExecute() {
  ReadReaderResult = false;
  if (FView.ShowResult(FCommands.CmdGetProduction(ReaderPacket)) != ResultOk) return;
  ReaderCfg.StoreProduction(ReaderPacket.Data().first<ProductionSize>());
  ShowConfig();
  ReadReaderResult = true;
}

void TConfigActions::actSetCommonConfigExecute() {
  if (!ReadReaderResult) {
    FMessages.ShowMessage(ResString(txt::NoReadReaderData));
    return;
  }
  FView.CollectConfig(FEditor, ReaderCfg);
  const auto image = ReaderCfg.ConfigImage();
  std::copy(image.begin(), image.end(), ReaderPacket.Data().begin());
  ReaderPacket.SetLength(ConfigSize);
  FView.ShowResult(FCommands.CmdSetConfig(ReaderPacket));
}

void TConfigActions::actResetToDefaultConfigExecute() {
  ReadReaderResult = false;
  if (FView.ShowResult(FCommands.CmdResetConfig(ReaderPacket)) != ResultOk) return;
  actGetCommonConfigExecute();
  ShowConfig();
}

void TConfigActions::actWriteCriptoKeyExecute() {
  std::copy(CriptoKey.begin(), CriptoKey.end(), ReaderPacket.Data().begin());
  ReaderPacket.SetLength(CriptoKey.size());
}

}  // namespace zat
