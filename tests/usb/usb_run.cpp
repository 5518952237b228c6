// SPDX-License-Identifier: Apache-2.0
// Runs a program (zatctl) against a virtual chip with the virtual reader behind it:
//   usb_run [--fifo N] [--reply-delay MS] [--unplug-after BYTES] -- PROGRAM ARGS...
// The test bed lives in this process; the child inherits the preload and the test bed's folder
// and reaches the chip over the test bed's socket. --unplug-after pulls the chip out once the
// line has carried that many bytes to the reader; --reply-delay makes the reader answer that much
// later, which leaves room for it. Exits with the child's exit code.
#include "Preload.h"
#include "VirtualChip.h"
#include "sim/Demo.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

int main(int argc, char** argv) {
  if (!zat::usbtest::RunUnderPreload(argv)) return 2;
  zat::usbtest::ChipOptions options;
  options.serial = zat::sim::DemoAdapterSerial;
  long unplugAfter = -1;
  long replyDelayMs = 0;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--fifo") == 0 && i + 1 < argc) {
      options.txFifo = std::strtoul(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--reply-delay") == 0 && i + 1 < argc) {
      replyDelayMs = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--unplug-after") == 0 && i + 1 < argc) {
      unplugAfter = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usb_run: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: usb_run [--fifo N] [--reply-delay MS] [--unplug-after BYTES] -- PROGRAM ARGS...\n");
    return 2;
  }
  zat::usbtest::UsbTestbed bed;
  auto reader = std::make_shared<zat::sim::VirtualReader>();
  reader->SetReplyDelay(std::chrono::milliseconds(replyDelayMs));
  zat::usbtest::VirtualChip chip(bed, 2, options, reader);
  pid_t child = 0;
  if (posix_spawn(&child, argv[i + 1], nullptr, nullptr, argv + i + 1, environ) != 0) {
    std::perror("usb_run: cannot start the program");
    return 2;
  }
  int status = 0;
  bool unplugged = false;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (!unplugged && unplugAfter >= 0 && static_cast<long>(chip.LineBytes().size()) >= unplugAfter) {
      chip.Unplug();
      unplugged = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "usb_run: the program ended by signal %d\n", WTERMSIG(status));
  return 128 + WTERMSIG(status);
}
