// SPDX-License-Identifier: Apache-2.0
// A virtual reader behind a pseudo-terminal, for the command-line tests: prints the terminal's
// name on the first line of standard output and serves the reader until standard input closes.
//   pty_reader [--keep-bytes N,N,...] [--name NAME] [--serial N] [--finish-delay MS]
// --keep-bytes: the reader acknowledges configuration writes but keeps these bytes (offsets in
// the 62-byte block); --name: the reader's name; --serial: the middle part of its serial number;
// --finish-delay: the bootloader's finish reply comes this late.
#include "sim/PtyReaderHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using zat::sim::PtyReaderHost;
using zat::sim::VirtualReader;

int main(int argc, char** argv) {
  auto reader = std::make_shared<VirtualReader>();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], value = argv[i + 1];
    if (opt == "--keep-bytes") {
      std::vector<std::size_t> offsets;
      std::istringstream in(value);
      for (std::string n; std::getline(in, n, ',');) offsets.push_back(std::stoul(n));
      reader->KeepConfigBytes(offsets);
    } else if (opt == "--name") {
      reader->SetName(value);
    } else if (opt == "--finish-delay") {
      reader->SetBootFinishDelay(std::chrono::milliseconds(std::stoi(value)));
    } else if (opt == "--serial") {
      reader->SetSerialNumber(static_cast<std::int32_t>(std::stol(value)));
    } else {
      std::cerr << "pty_reader: unknown option " << opt << '\n';
      return 2;
    }
  }
  PtyReaderHost host(reader);
  std::cout << host.SlaveName() << std::endl;
  // Serve until the test closes our standard input (or kills us).
  for (int c; (c = std::getchar()) != EOF;) {}
  return 0;
}
