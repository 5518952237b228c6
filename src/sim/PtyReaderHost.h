// SPDX-License-Identifier: Apache-2.0
#pragma once
// A virtual reader behind a pseudo-terminal: the link opens SlaveName() as a serial port, the
// host answers on the master side. Tests of the termios backend and manual trials use it.
#include "sim/VirtualReader.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace zat::sim {

class PtyReaderHost {
 public:
  explicit PtyReaderHost(std::shared_ptr<VirtualReader> reader);
  ~PtyReaderHost();
  PtyReaderHost(const PtyReaderHost&) = delete;
  PtyReaderHost& operator=(const PtyReaderHost&) = delete;

  const std::string& SlaveName() const { return FSlaveName; }
  VirtualReader& Reader() { return *FReader; }
  // The reader goes away as an unplugged USB serial adapter does: the master side is closed.
  void Vanish();

 private:
  void Run();

  std::shared_ptr<VirtualReader> FReader;
  int FMaster = -1;
  int FSlaveHold = -1;
  int FWake[2] = {-1, -1};  // wakes the host thread for Vanish and the destructor
  std::string FSlaveName;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace zat::sim
