// SPDX-License-Identifier: Apache-2.0
// A virtual reader behind a pseudo-terminal for the command-line tests: prints the device name
// to open, then answers until its standard input ends. Options give the reader its faults.
//
//   pty_reader [--finish-delay MS]
#include "sim/PtyReaderHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
  auto reader = std::make_shared<zat::sim::VirtualReader>();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--finish-delay" && i + 1 < argc) {
      reader->SetBootFinishDelay(std::chrono::milliseconds(std::atoi(argv[++i])));
    } else {
      std::cerr << "pty_reader: unknown argument " << arg << '\n';
      return 2;
    }
  }
  zat::sim::PtyReaderHost host(reader);
  std::cout << host.SlaveName() << std::endl;
  // Serve until the test closes our standard input.
  for (int c; (c = std::getchar()) != EOF;) {}
  return 0;
}
