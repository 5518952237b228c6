// SPDX-License-Identifier: Apache-2.0
// The usb tests' main: under umockdev's preload, then GoogleTest.
#include "Preload.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (!zat::usbtest::RunUnderPreload(argv)) return 2;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
