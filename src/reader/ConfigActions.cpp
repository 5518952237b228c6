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
  const int readCode = ReadConfig();
  bool found = ReadReaderResult;
  if (found) {
    ReadReaderResult = false;
    // A second identification, whose length must be right: the reader is really there.
    found = FCommands.CmdGetIdent(ReaderPacket) == ResultOk && ReaderPacket.Length() == IdentSize;
  }
  if (!found) {
    Report(TActionReport::Action::Read, readCode);
    actClosePortExecute();
    return OpenOutcome::ReaderNotFound;
  }
  ReaderCfg.StoreIdent(ReaderPacket.Data().first<IdentSize>());
  // The port is told open before the read is reported: whoever keeps a record of events sees the
  // reader connected, then its configuration read.
  FView.ShowPortState(true);
  ComPortOpened = true;
  FView.ShowIdent(ReaderCfg.IdentText());
  Report(TActionReport::Action::Read, readCode);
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

void TConfigActions::Report(TActionReport::Action action, int code, bool verified, std::vector<std::string> notTaken) {
  LastReport = TActionReport{action, code, verified, std::move(notTaken), ReaderCfg.IdentText()};
  FView.ShowReport(LastReport);
}

void TConfigActions::actGetCommonConfigExecute() { Report(TActionReport::Action::Read, ReadConfig()); }

int TConfigActions::ReadConfig() {
  ReadReaderResult = false;
  int code = FView.ShowResult(FCommands.CmdGetConfig(ReaderPacket));
  if (code == ResultOk) {
    ReaderCfg.StoreConfig(ReaderPacket.Data().first<ConfigSize>());
    code = FView.ShowResult(FCommands.CmdGetIdent(ReaderPacket));
  }
  if (code == ResultOk) {
    ReaderCfg.StoreIdent(ReaderPacket.Data().first<IdentSize>());
    ShowConfig();
    ReadReaderResult = true;
  }
  return code;
}

void TConfigActions::actGetProductionConfigExecute() {
  ReadReaderResult = false;
  const int code = FView.ShowResult(FCommands.CmdGetProduction(ReaderPacket));
  if (code == ResultOk) {
    ReaderCfg.StoreProduction(ReaderPacket.Data().first<ProductionSize>());
    ShowConfig();
    ReadReaderResult = true;
  }
  Report(TActionReport::Action::Production, code);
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
  int code = FView.ShowResult(FCommands.CmdSetConfig(ReaderPacket));
  std::vector<std::string> notTaken;
  if (code == ResultOk && VerifyWrites) {
    // A reader may acknowledge the write and keep its old settings: read back and compare every
    // byte that was sent. The record keeps what was sent, so the editor keeps the user's values.
    TReaderPacket back;
    code = FView.ShowResult(FCommands.CmdGetConfig(back));
    if (code == ResultOk) {
      TReaderConfig readBack = ReaderCfg;
      readBack.StoreConfig(back.Data().first<ConfigSize>());
      notTaken = ConfigBlockDifferences(ReaderCfg, readBack);
    }
  }
  const bool verified = code == ResultOk && VerifyWrites && notTaken.empty();
  Report(TActionReport::Action::Write, code, verified, std::move(notTaken));
}

void TConfigActions::actResetToDefaultConfigExecute() {
  ReadReaderResult = false;
  const int code = FView.ShowResult(FCommands.CmdResetConfig(ReaderPacket));
  if (code != ResultOk) {
    Report(TActionReport::Action::Reset, code);
    return;
  }
  // The defaults are the reader's own: what it reports after the reset is what the editor shows.
  // Even when that read fails the editor is loaded again from the record as it stands.
  const int readCode = ReadConfig();
  ShowConfig();
  Report(TActionReport::Action::Reset, readCode, readCode == ResultOk);
}

void TConfigActions::actWriteCriptoKeyExecute() {
  std::copy(CriptoKey.begin(), CriptoKey.end(), ReaderPacket.Data().begin());
  ReaderPacket.SetLength(CriptoKey.size());
}

}  // namespace zat
