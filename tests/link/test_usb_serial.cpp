// SPDX-License-Identifier: Apache-2.0
#include "base/StrngUtils.h"
#include "link/PortInterface.h"
#include "link/SerNumUSB.h"

#include <gtest/gtest.h>

using namespace zat;

// Serials of other lengths than eight bytes (here six, nine and none) all give the all-zero text
// "000-00-0000" rather than a partial one.
TEST(UsbSerialText, Examples) {
  struct Case {
    std::string serial;
    const char* text;
  } cases[] = {
      {std::string("\x41\x42\x05\x0B\x43\x12\x34\x5A", 8), "050-10-012349"},
      {"A1B2C3D4", "111-49-223323"},
      {"ABCDEF", "000-00-0000"},
      {"ABCDEFGHI", "000-00-0000"},
      {"", "000-00-0000"},
      // Nibbles 0 and 11..15 give '/' and ':'..'>'; b3 with bit 7 set loses it; b3 = 0 gives -1.
      {std::string("\0\0\0\x80\0\x0B\xF0\xFF", 8), "045--1-/:>/>>"},
      {std::string("\0\0\xFF\x81\0\0\0\0", 8), "300-00-//////"},
  };
  // Streaming c.text after the check names the failing case, since the loop itself gives no
  // position.
  for (const auto& c : cases) EXPECT_EQ(UsbSerialText(c.serial, SerialGroupBase), c.text) << c.text;
}

// Zeros go in front only until the width is reached; a longer text is returned as it is, and a
// leading '-' gets no special place, so "-7" at width 5 becomes "000-7".
TEST(PadLeftZeros, PadsOnlyShortTexts) {
  EXPECT_EQ(PadLeftZeros("7", 3), "007");
  EXPECT_EQ(PadLeftZeros("123", 3), "123");
  EXPECT_EQ(PadLeftZeros("12345", 3), "12345");
  EXPECT_EQ(PadLeftZeros("", 2), "00");
  EXPECT_EQ(PadLeftZeros("-7", 5), "000-7");
}

TEST(InterfaceDescriptor, KeepsAtMostSixteenCharacters) {
  // Twenty characters go in and the descriptor keeps the first sixteen, dropping "GHIJ".
  TInterfaceDescriptor d(LinkUsb, "0123456789ABCDEFGHIJ");
  EXPECT_EQ(d.IntSerial, "0123456789ABCDEF");
  EXPECT_EQ(d.IntType, LinkUsb);
}
