// SPDX-License-Identifier: Apache-2.0
// The libftdi backend without hardware: its pure parts, and that the real backend fails cleanly
// when there is no adapter (or no USB at all). One test drives a real adapter, only when its
// serial number is given in ZAT_D2XX_TEST_SERIAL.
#include "platform/D2xxLibftdi.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <libusb.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zat::platform {
namespace {

TEST(UsbErrorCode, NamesTheReasonsAUserCanActOn) {
  const struct {
    int libusb;
    std::errc expected;
  } cases[] = {
      {LIBUSB_ERROR_ACCESS, std::errc::permission_denied},
      {LIBUSB_ERROR_BUSY, std::errc::device_or_resource_busy},
      {LIBUSB_ERROR_NO_DEVICE, std::errc::no_such_device},
      {LIBUSB_ERROR_NOT_FOUND, std::errc::no_such_device},
      {LIBUSB_ERROR_TIMEOUT, std::errc::timed_out},
      {LIBUSB_ERROR_IO, std::errc::io_error},
      {LIBUSB_ERROR_PIPE, std::errc::io_error},
      {LIBUSB_ERROR_OTHER, std::errc::io_error},
      {-1234, std::errc::io_error},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(usbErrorCode(c.libusb), std::make_error_code(c.expected)) << "libusb " << c.libusb;
  }
  EXPECT_FALSE(usbErrorCode(LIBUSB_SUCCESS));
}

TEST(FtdiOpenErrorCode, TellsBusyFromForbidden) {
  const struct {
    int ftdi;
    std::errc expected;
  } cases[] = {
      {-3, std::errc::device_or_resource_busy},  // configuration held by another driver
      {-5, std::errc::device_or_resource_busy},  // interface claimed elsewhere
      {-8, std::errc::permission_denied},       {-6, std::errc::io_error}, {-7, std::errc::io_error},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ftdiOpenErrorCode(c.ftdi), std::make_error_code(c.expected)) << "ftdi " << c.ftdi;
  }
  EXPECT_FALSE(ftdiOpenErrorCode(0));
}

TEST(CopyTruncated, KeepsTheFieldZeroTerminatedAndClearsOldContent) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"A1B2", "A1B2"},
      {"123456789012345", "123456789012345"},   // 15 chars: fits with its terminator
      {"1234567890123456", "123456789012345"},  // 16: one too many
      {std::string(200, 'Z'), std::string(15, 'Z')},
  };
  for (const auto& c : cases) {
    std::array<char, 16> field;
    field.fill('x');  // what a previous, longer string left behind
    copyTruncated(field, c.text);
    EXPECT_EQ(std::string(field.data()), c.expected) << c.text;
    EXPECT_TRUE(std::all_of(field.begin() + static_cast<std::ptrdiff_t>(c.expected.size()), field.end(), [](char ch) {
      return ch == '\0';
    })) << c.text;
  }
}

// A write may take its frame's time on the line plus the margin the link sets: the largest escaped
// firmware block needs more than the margin alone at 115200 bit/s.
TEST(WriteTimeout, IsTheLineTimeRoundedUpPlusTheMargin) {
  struct Case {
    std::uint32_t bytes, baud, bits, margin, ms;
  } cases[] = {
      {1031, 115200, 10, 60, 90 + 60},  // 89.5 ms on the line
      {64, 115200, 10, 60, 6 + 60},     // 5.56 ms
      {1, 9600, 11, 60, 2 + 60},        // 1.15 ms: rounded up
      {0, 115200, 10, 60, 60},
      {1031, 0, 10, 60, 10310000 + 60},      // no rate set: taken as 1 bit/s, never a division by zero
      {4000000000u, 1, 12, 60, UINT32_MAX},  // capped
      {1031, 115200, 10, 0, 0},              // margin 0: no time-out at all
  };
  for (const auto& c : cases)
    EXPECT_EQ(writeTimeoutMs(c.bytes, c.baud, c.bits, c.margin), c.ms)
        << c.bytes << " bytes at " << c.baud << " bit/s, margin " << c.margin;
}

TEST(ReceiveBuffer, HandsBytesOutInOrderAcrossPartialTakes) {
  ReceiveBuffer rx;
  std::array<std::uint8_t, 8> out{};
  EXPECT_EQ(rx.take(out), 0u);

  const std::vector<std::uint8_t> first{1, 2, 3, 4, 5};
  rx.append(first);
  EXPECT_EQ(rx.take(std::span(out).first(2)), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  rx.append(std::vector<std::uint8_t>{6, 7});
  EXPECT_EQ(rx.size(), 5u);
  EXPECT_EQ(rx.take(out), 5u);
  EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.begin() + 5)), (std::vector<std::uint8_t>{3, 4, 5, 6, 7}));
  EXPECT_EQ(rx.size(), 0u);
}

TEST(ReceiveBuffer, LongStreamSurvivesCompaction) {
  // Feed a counting stream in chunks of one size and drain it in chunks of another, so the
  // consumed front is dropped many times while bytes are still pending.
  ReceiveBuffer rx;
  std::vector<std::uint8_t> received;
  std::uint8_t next = 0;
  std::array<std::uint8_t, 997> out{};
  std::size_t total = 0;
  for (int round = 0; round < 400; ++round) {
    // Filling faster than draining for a while, then slower.
    std::vector<std::uint8_t> chunk(round < 200 ? 1500 : 600);
    total += chunk.size();
    for (auto& b : chunk) b = next++;
    rx.append(chunk);
    const std::size_t n = rx.take(out);
    received.insert(received.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  while (const std::size_t n = rx.take(out)) {
    received.insert(received.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  ASSERT_EQ(received.size(), total);
  for (std::size_t i = 0; i < received.size(); ++i) {
    ASSERT_EQ(received[i], static_cast<std::uint8_t>(i)) << "at " << i;
  }
}

// The real backend on this machine: whatever USB there is, no adapter is opened here.
class LibftdiD2xxTest : public ::testing::Test {
 protected:
  LibftdiD2xx d2xx;
};

TEST_F(LibftdiD2xxTest, ListingFailsCleanlyOrCountsAndOpeningPastTheListFails) {
  std::uint32_t count = 12345;
  const FT_STATUS status = d2xx.FT_ListDevices(count);
  ASSERT_TRUE(status == FT_OK || status == FT_OTHER_ERROR) << status;
  if (status != FT_OK) { EXPECT_EQ(count, 0u); }

  for (const int index : {static_cast<int>(count), static_cast<int>(count) + 7, -1}) {
    FT_HANDLE handle = 99;
    EXPECT_EQ(d2xx.FT_Open(index, handle), FT_DEVICE_NOT_OPENED) << index;
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(d2xx.LastOpenError(), std::make_error_code(std::errc::no_such_device));
  }
}

TEST_F(LibftdiD2xxTest, OpeningAnUnknownSerialFindsNothing) {
  for (const std::string serial : {"NO-SUCH-ADAPTER-0", ""}) {
    FT_HANDLE handle = 99;
    const FT_STATUS status = d2xx.FT_OpenEx(serial, handle);
    // FT_OTHER_ERROR when the machine has no usable USB.
    EXPECT_TRUE(status == FT_DEVICE_NOT_FOUND || status == FT_OTHER_ERROR) << status;
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(d2xx.LastOpenError()) << serial;
  }
}

TEST_F(LibftdiD2xxTest, EveryCallRejectsAHandleThatWasNeverOpened) {
  std::uint8_t byte = 0x55;
  std::uint32_t n = 0;
  FtProgramData data;
  struct Call {
    const char* name;
    std::function<FT_STATUS(FT_HANDLE)> run;
    bool resetsCount;  // the call reports a byte count, which must not be left stale
  };
  const Call calls[] = {
      {"Close", [&](FT_HANDLE h) { return d2xx.FT_Close(h); }, false},
      {"EE_Read", [&](FT_HANDLE h) { return d2xx.FT_EE_Read(h, data); }, false},
      {"SetBaudRate", [&](FT_HANDLE h) { return d2xx.FT_SetBaudRate(h, 9600); }, false},
      {"SetDataCharacteristics",
       [&](FT_HANDLE h) { return d2xx.FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE); },
       false},
      {"SetFlowControl", [&](FT_HANDLE h) { return d2xx.FT_SetFlowControl(h, FT_FLOW_NONE, 0, 0); }, false},
      {"SetTimeouts", [&](FT_HANDLE h) { return d2xx.FT_SetTimeouts(h, 60, 60); }, false},
      {"Read", [&](FT_HANDLE h) { return d2xx.FT_Read(h, &byte, 1, n); }, true},
      {"Write", [&](FT_HANDLE h) { return d2xx.FT_Write(h, &byte, 1, n); }, true},
      {"GetQueueStatus", [&](FT_HANDLE h) { return d2xx.FT_GetQueueStatus(h, n); }, true},
  };
  for (const FT_HANDLE handle : {FT_HANDLE{0}, FT_HANDLE{1}, FT_HANDLE{0xDEADBEEF}, ~FT_HANDLE{0}}) {
    for (const auto& call : calls) {
      n = 77;
      EXPECT_EQ(call.run(handle), FT_INVALID_HANDLE) << call.name << " on " << handle;
      if (call.resetsCount) { EXPECT_EQ(n, 0u) << call.name; }
    }
  }
}

// Needs an adapter the developer names: ZAT_D2XX_TEST_SERIAL=<its serial number>. The test
// reconfigures it, so it never picks a device on its own.
TEST(LibftdiD2xxHardware, OpensReadsAndClosesTheNamedAdapter) {
  const char* serial = std::getenv("ZAT_D2XX_TEST_SERIAL");
  if (serial == nullptr || *serial == '\0') GTEST_SKIP() << "ZAT_D2XX_TEST_SERIAL not set";
  LibftdiD2xx d2xx;
  FT_HANDLE handle = 0;
  ASSERT_EQ(d2xx.FT_OpenEx(serial, handle), FT_OK) << d2xx.LastOpenError().message();
  ASSERT_NE(handle, 0u);

  FtProgramData data;
  ASSERT_EQ(d2xx.FT_EE_Read(handle, data), FT_OK);
  EXPECT_EQ(data.VendorId, FtdiVendorId);
  EXPECT_EQ(std::string(data.SerialNumber.data()), std::string(serial).substr(0, 15));

  EXPECT_EQ(d2xx.FT_SetBaudRate(handle, 9600), FT_OK);
  EXPECT_EQ(d2xx.FT_SetDataCharacteristics(handle, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE), FT_OK);
  EXPECT_EQ(d2xx.FT_SetFlowControl(handle, FT_FLOW_NONE, 0, 0), FT_OK);
  EXPECT_EQ(d2xx.FT_SetBaudRate(handle, 0), FT_INVALID_BAUD_RATE);
  EXPECT_EQ(d2xx.FT_SetDataCharacteristics(handle, 9, FT_STOP_BITS_1, FT_PARITY_NONE), FT_INVALID_PARAMETER);

  // A read with no time-out only ends because the handle is closed under it.
  ASSERT_EQ(d2xx.FT_SetTimeouts(handle, 0, 60), FT_OK);
  FT_STATUS readStatus = FT_OK;
  std::thread reader([&] {
    std::array<std::uint8_t, 4096> buf{};
    std::uint32_t got = 0;
    readStatus = d2xx.FT_Read(handle, buf.data(), static_cast<std::uint32_t>(buf.size()), got);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(d2xx.FT_Close(handle), FT_OK);
  reader.join();
  EXPECT_EQ(readStatus, FT_INVALID_HANDLE);
  EXPECT_EQ(d2xx.FT_Close(handle), FT_INVALID_HANDLE);

  // Closing gave the device back: it opens again at once.
  FT_HANDLE again = 0;
  ASSERT_EQ(d2xx.FT_OpenEx(serial, again), FT_OK) << d2xx.LastOpenError().message();
  EXPECT_NE(again, handle);
  EXPECT_EQ(d2xx.FT_Close(again), FT_OK);
}

}  // namespace
}  // namespace zat::platform
