// SPDX-License-Identifier: Apache-2.0
// The libftdi backend against the virtual chip on the real USB stack: listing, opening by serial
// number, a busy adapter, the EEPROM, and what the chip is told when the link opens it.
#include "UsbRig.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#include <ftdi.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zat::usbtest {
namespace {

using namespace platform;

ChipOptions chip(std::uint16_t vendor, std::uint16_t product, std::string serial) {
  ChipOptions o;
  o.vendor = vendor;
  o.product = product;
  o.serial = std::move(serial);
  return o;
}

std::vector<std::string> listing(TInterfList& link) {
  link.Enumerate();
  std::vector<std::string> items;
  for (int i = 0; i < link.Count(); ++i) items.push_back(link[i].Text + " " + link[i].Descriptor.IntSerial);
  std::sort(items.begin(), items.end());
  return items;
}

// The items come in libusb's order, which is not the order the chips were plugged in: compared
// as sets.
TEST(UsbListing, ShowsOnlyTheMakersAdapters) {
  const struct {
    const char* what;
    std::vector<ChipOptions> chips;
    std::vector<std::string> items;
  } cases[] = {
      {"one adapter", {adapterChip()}, {"LNK-U01 (050-10-012349) " + std::string(sim::DemoAdapterSerial)}},
      {"a chip of the same maker with another product id is skipped",
       {chip(0x0403, 0x6001, "A1B2C3D4"), adapterChip()},
       {"LNK-U01 (050-10-012349) " + std::string(sim::DemoAdapterSerial)}},
      {"another vendor with our product id is skipped", {chip(0x1234, 0xE3B1, "ZZ000001")}, {}},
      {"two adapters",
       {chip(0x0403, 0xE3B1,
             "AB\x05\x0B"
             "C\x12"
             "4Z"),
        chip(0x0403, 0xE3B1,
             "AB\x05\x0B"
             "C\x12"
             "5Z")},
       {"LNK-U01 (050-10-012349) AB\x05\x0B"
        "C\x12"
        "4Z",
        "LNK-U01 (050-10-012449) AB\x05\x0B"
        "C\x12"
        "5Z"}},
  };
  for (const auto& c : cases) {
    UsbRig rig(c.chips);
    EXPECT_EQ(listing(*rig.link), c.items) << c.what;
  }
}

TEST(UsbOpen, BySerialNumberReachesThatChipOnly) {
  UsbRig rig({chip(0x0403, 0xE3B1, "SERIAL01"), chip(0x0403, 0xE3B1, "SERIAL02")});
  FT_HANDLE h = 0;
  ASSERT_EQ(rig.d2xx->FT_OpenEx("SERIAL02", h), FT_OK) << rig.d2xx->LastOpenError().message();
  rig.chip(0).ClearControls();
  rig.chip(1).ClearControls();
  ASSERT_EQ(rig.d2xx->FT_SetBaudRate(h, 57600), FT_OK);
  EXPECT_TRUE(rig.chip(0).Controls().empty());
  EXPECT_EQ(rig.chip(1).Controls(), (std::vector<ControlRequest>{{0x40, ReqBaudRate, 0xC034, 0}}));
  FtProgramData pd;
  ASSERT_EQ(rig.d2xx->FT_EE_Read(h, pd), FT_OK);
  EXPECT_STREQ(pd.SerialNumber.data(), "SERIAL02");
  EXPECT_STREQ(pd.Description.data(), "LNK-U01");
  EXPECT_EQ(rig.d2xx->FT_Close(h), FT_OK);

  EXPECT_EQ(rig.d2xx->FT_OpenEx("SERIAL03", h), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(rig.d2xx->LastOpenError(), std::make_error_code(std::errc::no_such_device));
}

TEST(UsbOpen, ABusyAdapterIsRefusedAsBusyUntilItIsFree) {
  UsbRig rig;
  // Another program holds the adapter: a second backend with its own libusb.
  LibftdiD2xx other;
  FT_HANDLE held = 0;
  ASSERT_EQ(other.FT_OpenEx(sim::DemoAdapterSerial, held), FT_OK);

  FT_HANDLE h = 0;
  EXPECT_EQ(rig.d2xx->FT_OpenEx(sim::DemoAdapterSerial, h), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(rig.d2xx->LastOpenError(), std::make_error_code(std::errc::device_or_resource_busy));
  // The link lists what it cannot open as nothing, and says why when asked to open it.
  rig.link->Enumerate();
  EXPECT_EQ(rig.link->Count(), 0);

  ASSERT_EQ(other.FT_Close(held), FT_OK);
  rig.link->Enumerate();
  ASSERT_EQ(rig.link->Count(), 1);
  ASSERT_EQ(other.FT_OpenEx(sim::DemoAdapterSerial, held), FT_OK);
  EXPECT_EQ(rig.link->OpenInterface(0, 115200), OpenFailed);
  EXPECT_EQ(rig.link->LastOpenError(), std::make_error_code(std::errc::device_or_resource_busy));
  ASSERT_EQ(other.FT_Close(held), FT_OK);
  EXPECT_EQ(rig.link->OpenInterface(0, 115200), OpenOk);
}

TEST(UsbOpen, TheLinkSetsRateLineFlowAndLatency) {
  UsbRig rig;
  rig.link->Enumerate();
  ASSERT_EQ(rig.link->Count(), 1);
  rig.chip().ClearControls();
  ASSERT_EQ(rig.link->OpenInterface(0, 115200), OpenOk);
  const auto controls = rig.chip().Controls();
  auto last = [&](std::uint8_t request) {
    ControlRequest found{};
    for (const auto& c : controls)
      if (c.request == request) found = c;
    return found;
  };
  // 115200 bit/s is divisor 26 of the 3 MHz base (115385 bit/s, 0.16 % off).
  EXPECT_EQ(last(ReqBaudRate), (ControlRequest{0x40, ReqBaudRate, 0x001A, 0}));
  EXPECT_NEAR(rig.chip().LineRate(), 115384.6, 0.1);
  // 8 data bits, no parity, one stop bit; no flow control; 2 ms latency.
  EXPECT_EQ(last(ReqLineSettings).value, 0x0008);
  EXPECT_EQ(rig.chip().BitsPerCharacter(), 10);
  // last() cannot tell a request that never came (request 0 is the reset): look for each one.
  const auto has = [&](std::uint8_t request, std::uint16_t value) {
    return std::any_of(controls.begin(), controls.end(),
                       [&](const ControlRequest& c) { return c.request == request && c.value == value; });
  };
  EXPECT_TRUE(has(ReqFlowControl, 0));
  EXPECT_TRUE(has(ReqSetLatency, 2));
  // Opened with a reset and both buffers purged (reset values 1 and 2).
  EXPECT_TRUE(has(ReqReset, 0));
  EXPECT_TRUE(has(ReqReset, 1));
  EXPECT_TRUE(has(ReqReset, 2));
}

TEST(UsbOpen, EveryRateTheLinkOffersReachesTheChipWithinItsError) {
  UsbRig rig;
  FT_HANDLE h = 0;
  ASSERT_EQ(rig.d2xx->FT_OpenEx(sim::DemoAdapterSerial, h), FT_OK);
  // The divisor is 3 MHz over the rate to the nearest eighth: whole part in the low 14 bits,
  // the eighths' code in bits 14 and 15 of the value and bit 0 of the index.
  const struct {
    std::uint32_t rate;
    std::uint16_t value, index;
  } cases[] = {{9600, 0x4138, 0},  {14400, 0x00D0, 1}, {19200, 0x809C, 0},
               {38400, 0xC04E, 0}, {57600, 0xC034, 0}, {115200, 0x001A, 0}};
  for (const auto& c : cases) {
    rig.chip().ClearControls();
    ASSERT_EQ(rig.d2xx->FT_SetBaudRate(h, c.rate), FT_OK);
    ASSERT_EQ(rig.chip().Controls().size(), 1u);
    EXPECT_EQ(rig.chip().Controls()[0].value, c.value) << c.rate;
    EXPECT_EQ(rig.chip().Controls()[0].index, c.index) << c.rate;
    EXPECT_NEAR(rig.chip().LineRate() / c.rate, 1.0, 0.03) << c.rate;
  }
  EXPECT_EQ(rig.d2xx->FT_Close(h), FT_OK);
}

TEST(VirtualChipDivisor, DecodesTheEighthsAndTheTwoRatesOfTheirOwn) {
  const struct {
    std::uint16_t value, index;
    double rate;
  } cases[] = {{0x0000, 0, 3000000}, {0x0001, 0, 2000000},          {0x001A, 0, 3000000 / 26.0},
               {0x4138, 0, 9600},    {0xC04E, 0, 3000000 / 78.125}, {0x001A, 1, 3000000 / 26.375}};
  for (const auto& c : cases)
    EXPECT_NEAR(VirtualChip::BaudFromDivisor(c.value, c.index), c.rate, 0.01) << c.value << "/" << c.index;
}

// libftdi reads the EEPROM word by word and checks it the way the chip computes the checksum, so
// the image is right when libftdi decodes it; a changed byte must make it fail.
TEST(UsbEeprom, LibftdiDecodesTheImageAndNoticesAChangedByte) {
  UsbRig rig;
  const auto image = rig.chip().Eeprom();
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(image[0x01], 0x40);
  EXPECT_EQ(VirtualChip::EepromChecksum(image, 0x3F), image[0x7E] | image[0x7F] << 8);

  ftdi_context* ftdi = ftdi_new();
  ASSERT_NE(ftdi, nullptr);
  ASSERT_EQ(ftdi_usb_open_desc(ftdi, 0x0403, 0xE3B1, nullptr, sim::DemoAdapterSerial), 0)
      << ftdi_get_error_string(ftdi);
  ASSERT_EQ(ftdi_read_eeprom(ftdi), 0) << ftdi_get_error_string(ftdi);
  EXPECT_EQ(ftdi_eeprom_decode(ftdi, 0), 0) << ftdi_get_error_string(ftdi);
  int vendor = 0, product = 0;
  EXPECT_EQ(ftdi_get_eeprom_value(ftdi, VENDOR_ID, &vendor), 0);
  EXPECT_EQ(ftdi_get_eeprom_value(ftdi, PRODUCT_ID, &product), 0);
  EXPECT_EQ(vendor, 0x0403);
  EXPECT_EQ(product, 0xE3B1);
  char manufacturer[32] = {}, description[32] = {}, serial[32] = {};
  ASSERT_EQ(ftdi_eeprom_get_strings(ftdi, manufacturer, sizeof manufacturer, description, sizeof description, serial,
                                    sizeof serial),
            0);
  EXPECT_STREQ(manufacturer, "FTDI");
  EXPECT_STREQ(description, "LNK-U01");
  EXPECT_STREQ(serial, sim::DemoAdapterSerial);

  // The same image with one byte changed, given back to libftdi's decoder.
  unsigned char changed[256];
  std::copy(image.begin(), image.end(), changed);
  changed[0x09] ^= 0x01;
  ASSERT_EQ(ftdi_set_eeprom_buf(ftdi, changed, sizeof changed), 0);
  EXPECT_LT(ftdi_eeprom_decode(ftdi, 0), 0);
  ftdi_usb_close(ftdi);
  ftdi_free(ftdi);
}

}  // namespace
}  // namespace zat::usbtest
