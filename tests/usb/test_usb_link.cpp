// SPDX-License-Identifier: Apache-2.0
// The link and the reader's requests over the libftdi backend and the virtual chip, at line
// speed: replies across 64-byte packets, long frames through small transmit FIFOs, time-outs,
// a partial write, unplugging in the middle of a read, a write and an upload, and plugging in
// again.
#include "FirmwareView.h"
#include "UsbRig.h"
#include "base/TxtConst.h"
#include "firmware/BootLoader.h"
#include "reader/ReaderCommands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace zat::usbtest {
namespace {

using namespace platform;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The largest frame the link writes: a firmware block of 512 bytes that all need escaping.
constexpr std::size_t LargestFrame = 1031;

class UsbLink : public ::testing::Test {
 protected:
  explicit UsbLink(std::size_t fifo = 128) : rig({adapterChip(fifo)}) {}
  void Open() {
    rig.link->Enumerate();
    ASSERT_EQ(rig.link->Count(), 1);
    ASSERT_EQ(rig.link->OpenInterface(0, 115200), OpenOk);
  }
  UsbRig rig;
  TReaderCommands commands{*rig.link};
  TReaderPacket packet;
};

TEST_F(UsbLink, RepliesAcrossSeveralPacketsArriveWhole) {
  Open();
  // 12, 62 and 120 data bytes: one, two and three 64-byte IN packets with their status bytes.
  auto data = [&](std::size_t n) { return Bytes(packet.Data().begin(), packet.Data().begin() + n); };
  const auto ident = rig.reader().Ident();
  const auto config = rig.reader().Config();
  const auto production = rig.reader().Production();
  ASSERT_EQ(commands.CmdGetIdent(packet), ResultOk);
  EXPECT_EQ(data(IdentSize), Bytes(ident.begin(), ident.end()));
  ASSERT_EQ(commands.CmdGetConfig(packet), ResultOk);
  EXPECT_EQ(data(ConfigSize), Bytes(config.begin(), config.end()));
  ASSERT_EQ(commands.CmdGetProduction(packet), ResultOk);
  EXPECT_EQ(data(production.size()), Bytes(production.begin(), production.end()));
  // Many in a row: nothing left over from one reply spoils the next.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(commands.CmdGetConfig(packet), ResultOk) << i;
}

TEST_F(UsbLink, NoReplyIsATimeOutNotAFailure) {
  Open();
  rig.link->SetReadTimeout(100);
  rig.reader().DropReplies(1);
  const auto start = Clock::now();
  EXPECT_EQ(commands.CmdGetIdent(packet), ResultTimeout);
  EXPECT_GE(Clock::now() - start, 100ms);
  EXPECT_EQ(commands.CmdGetIdent(packet), ResultOk);
}

TEST_F(UsbLink, AReadWithNothingToReadWaitsItsTimeOutAndReturnsNothing) {
  FT_HANDLE h = 0;
  ASSERT_EQ(rig.d2xx->FT_OpenEx(sim::DemoAdapterSerial, h), FT_OK);
  ASSERT_EQ(rig.d2xx->FT_SetTimeouts(h, 60, 60), FT_OK);
  std::uint8_t byte = 0;
  std::uint32_t got = 99;
  const auto start = Clock::now();
  EXPECT_EQ(rig.d2xx->FT_Read(h, &byte, 1, got), FT_OK);
  EXPECT_GE(Clock::now() - start, 60ms);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(rig.d2xx->FT_Close(h), FT_OK);
}

// Frame sizes around every 64-byte USB packet and the FIFO sizes, up to the largest frame.
std::vector<std::size_t> frameSizes() {
  std::vector<std::size_t> sizes{1, 2, 3};
  for (std::size_t k = 64; k <= 1024; k += 64)
    for (const std::size_t n : {k - 1, k, k + 1}) sizes.push_back(n);
  for (const std::size_t n : {std::size_t{820}, std::size_t{950}, std::size_t{1030}, LargestFrame}) sizes.push_back(n);
  return sizes;
}

class UsbFifo : public UsbLink, public ::testing::WithParamInterface<std::size_t> {
 protected:
  UsbFifo() : UsbLink(GetParam()) {}
};

TEST_P(UsbFifo, EveryFrameSizeGoesOutWholeAtLineSpeed) {
  FT_HANDLE h = 0;
  ASSERT_EQ(rig.d2xx->FT_OpenEx(sim::DemoAdapterSerial, h), FT_OK);
  // As the link sets the adapter up: 115200 bit/s, 8N1, 60 ms time-outs.
  ASSERT_EQ(rig.d2xx->FT_SetBaudRate(h, 115200), FT_OK);
  ASSERT_EQ(rig.d2xx->FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
  ASSERT_EQ(rig.d2xx->FT_SetTimeouts(h, 60, 60), FT_OK);
  Bytes all;
  for (const auto n : frameSizes()) {
    // 0xFF is no frame byte: the reader behind ignores it.
    Bytes frame(n, 0xFF);
    frame.front() = static_cast<std::uint8_t>(n & 0x7F);
    std::uint32_t written = 0;
    ASSERT_EQ(rig.d2xx->FT_Write(h, frame.data(), static_cast<std::uint32_t>(n), written), FT_OK) << n;
    ASSERT_EQ(written, n) << "frame of " << n << " bytes, FIFO of " << GetParam();
    all.insert(all.end(), frame.begin(), frame.end());
  }
  // Everything reaches the line, in order, once the FIFO has emptied.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam() * 1000 / 11520 + 50));
  EXPECT_EQ(rig.chip().LineBytes(), all);
  EXPECT_EQ(rig.chip().PeakFifoFill(), GetParam());
  EXPECT_EQ(rig.d2xx->FT_Close(h), FT_OK);
}

INSTANTIATE_TEST_SUITE_P(TransmitFifo, UsbFifo, ::testing::Values(128, 256, 512));

TEST_F(UsbLink, AWriteThatCannotFinishReportsTheBytesThatWentOut) {
  FT_HANDLE h = 0;
  ASSERT_EQ(rig.d2xx->FT_OpenEx(sim::DemoAdapterSerial, h), FT_OK);
  ASSERT_EQ(rig.d2xx->FT_SetBaudRate(h, 115200), FT_OK);
  ASSERT_EQ(rig.d2xx->FT_SetTimeouts(h, 60, 60), FT_OK);
  rig.chip().HoldLine(true);
  const Bytes frame(LargestFrame, 0xFF);
  std::uint32_t written = 0;
  EXPECT_EQ(rig.d2xx->FT_Write(h, frame.data(), static_cast<std::uint32_t>(frame.size()), written), FT_OK);
  // The chip took two 64-byte packets into its FIFO of 128, then nothing more.
  EXPECT_EQ(written, 128u);
  rig.chip().HoldLine(false);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rig.chip().LineBytes(), Bytes(128, 0xFF));
  EXPECT_EQ(rig.d2xx->FT_Close(h), FT_OK);
}

TEST_F(UsbLink, APartialWriteIsAFailedWriteForTheLink) {
  Open();
  rig.chip().HoldLine(true);
  EXPECT_EQ(commands.CmdBootBlock(0, Bytes(512, 0xFF)), ResultWriteFailed);
  rig.chip().HoldLine(false);
}

TEST_F(UsbLink, UnpluggedDuringAReadTheRequestEndsAsAFailedInterface) {
  Open();
  rig.link->SetReadTimeout(1000);
  rig.reader().SetReplyDelay(300ms);
  std::thread pull([&] {
    std::this_thread::sleep_for(50ms);
    rig.chip().Unplug();
  });
  const auto start = Clock::now();
  EXPECT_EQ(commands.CmdGetIdent(packet), ResultInterfaceFailed);
  // Not after the read time-out: the failure ends the wait.
  EXPECT_LT(Clock::now() - start, 1000ms);
  pull.join();
  EXPECT_EQ(commands.CmdGetIdent(packet), ResultInterfaceFailed);
  EXPECT_EQ(ResultDescription(ResultInterfaceFailed, 1000), "the interface failed (adapter unplugged or port gone)");
  EXPECT_EQ(rig.link->CloseInterface(), 0);
  rig.link->Enumerate();
  EXPECT_EQ(rig.link->Count(), 0);
}

TEST_F(UsbLink, UnpluggedDuringAWriteTheRequestEndsAsAFailedInterface) {
  Open();
  rig.chip().HoldLine(true);  // the write cannot finish before the adapter goes
  std::thread pull([&] {
    std::this_thread::sleep_for(40ms);
    rig.chip().Unplug();
  });
  EXPECT_EQ(commands.CmdBootBlock(0, Bytes(512, 0xFF)), ResultInterfaceFailed);
  pull.join();
  EXPECT_EQ(rig.link->CloseInterface(), 0);
}

TEST_F(UsbLink, PluggedInAgainItIsListedOpensAndAnswers) {
  Open();
  rig.chip().Unplug();
  EXPECT_EQ(commands.CmdGetIdent(packet), ResultInterfaceFailed);
  EXPECT_EQ(rig.link->CloseInterface(), 0);
  rig.link->Enumerate();
  EXPECT_EQ(rig.link->Count(), 0);
  rig.chip().Plug();
  // libusb learns of the device from the "add" event on its own thread.
  for (int i = 0; i < 100 && rig.link->Count() == 0; ++i) {
    std::this_thread::sleep_for(10ms);
    rig.link->Enumerate();
  }
  ASSERT_EQ(rig.link->Count(), 1);
  ASSERT_EQ(rig.link->OpenInterface(0, 115200), OpenOk);
  EXPECT_EQ(commands.CmdGetIdent(packet), ResultOk);
  EXPECT_EQ(rig.chip().Controls().empty(), false);
}

class UsbUpload : public UsbLink {
 protected:
  void Choose(const Bytes& bytes) {
    const auto path = dir.Write("fw.kfw", bytes);
    ASSERT_TRUE(actOpenFileExecute(file, view, std::optional(path)));
    view = testing::RecordingFirmwareView{};
  }
  testing::TempDir dir;
  testing::RecordingFirmwareView view;
  TFirmwareFile file;
  TBootLoader loader{commands, file, view};
};

TEST_F(UsbUpload, FirmwarePaddedWithFFGoesThroughA128ByteFifoAtLineSpeed) {
  Open();
  // Code, then padding: every padding block is a frame of 1031 bytes.
  Bytes image = testing::firmwareBytes(1500);
  image.resize(6 * 512, 0xFF);
  Choose(image);
  const auto outcome = loader.actStartLoaderExecute();
  EXPECT_TRUE(outcome.Succeeded()) << "block " << outcome.block << " code " << outcome.code;
  EXPECT_EQ(outcome.blocksSent, 6);
  EXPECT_EQ(rig.reader().Firmware().image, image);
  EXPECT_EQ(rig.chip().PeakFifoFill(), 128u);
}

TEST_F(UsbUpload, UnpluggedInTheMiddleTheUploadStopsWithTheInterfacesFailure) {
  Open();
  Choose(testing::firmwareBytes(8 * 512));
  int between = 0;
  view.onProcessMessages = [&] {
    if (++between == 2) rig.chip().Unplug();
  };
  const auto outcome = loader.actStartLoaderExecute();
  EXPECT_EQ(outcome.kind, TUploadOutcome::Kind::BlockFailed);
  EXPECT_EQ(outcome.block, 2);
  EXPECT_EQ(outcome.code, ResultInterfaceFailed);
  EXPECT_EQ(view.messages, (std::vector<std::string>{"ERROR load block #2", "ERROR while upgrade firmware !"}));
  ASSERT_FALSE(view.results.empty());
  EXPECT_EQ(view.results.back(), "Code=6,  Interface failed: adapter unplugged or port gone");
  EXPECT_EQ(rig.reader().Firmware().blockSizes.size(), 2u);
}

}  // namespace
}  // namespace zat::usbtest
