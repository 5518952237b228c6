// SPDX-License-Identifier: Apache-2.0
// The libftdi backend against the virtual chip: listing, opening, what the chip is told.
#include "VirtualChip.h"
#include "platform/D2xxLibftdi.h"
#include "sim/Demo.h"

#include <gtest/gtest.h>

#include <memory>

namespace zat::usbtest {
namespace {

using namespace platform;

TEST(UsbChip, SmokeListsAndOpens) {
  UsbTestbed bed;
  auto reader = std::make_shared<sim::VirtualReader>();
  VirtualChip chip(bed, 2, ChipOptions{.serial = sim::DemoAdapterSerial}, reader);
  LibftdiD2xx d2xx;
  std::uint32_t count = 0;
  ASSERT_EQ(d2xx.FT_ListDevices(count), FT_OK);
  ASSERT_EQ(count, 1u);
  FT_HANDLE h = 0;
  ASSERT_EQ(d2xx.FT_OpenEx(sim::DemoAdapterSerial, h), FT_OK) << d2xx.LastOpenError().message();
  FtProgramData pd;
  ASSERT_EQ(d2xx.FT_EE_Read(h, pd), FT_OK);
  EXPECT_EQ(pd.ProductId, 0xE3B1);
  EXPECT_EQ(d2xx.FT_SetBaudRate(h, 115200), FT_OK);
  EXPECT_EQ(d2xx.FT_Close(h), FT_OK);
}

}  // namespace
}  // namespace zat::usbtest
