// SPDX-License-Identifier: Apache-2.0
// The programs of the virtual chip start themselves again under umockdev's preload when they are
// not under it yet, so that ctest, test discovery and a plain run all work alike.
#include "Preload.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zat::usbtest {

bool RunUnderPreload(char** argv) {
  // The preload reads the test bed's folder from the environment when the test bed is made;
  // what tells us it is loaded is our own mark, set before starting again.
  if (std::getenv("ZAT_UMOCKDEV_PRELOADED") != nullptr) return true;
  setenv("ZAT_UMOCKDEV_PRELOADED", "1", 1);
  std::string preload = "libumockdev-preload.so.0";
  if (const char* old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0') preload += std::string(":") + old;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // Under ASan the preload comes before the sanitizer's runtime, which ASan would refuse.
  std::string asan = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS"); old != nullptr && *old != '\0')
    asan = std::string(old) + ":" + asan;
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  execv("/proc/self/exe", argv);
  std::perror("cannot start again under umockdev's preload");
  return false;
}

}  // namespace zat::usbtest
