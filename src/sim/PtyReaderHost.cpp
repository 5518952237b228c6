// SPDX-License-Identifier: Apache-2.0
#include "sim/PtyReaderHost.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

namespace zat::sim {

PtyReaderHost::PtyReaderHost(std::shared_ptr<VirtualReader> reader) : FReader(std::move(reader)) {
  FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
    throw std::system_error(errno, std::generic_category(), "pseudo-terminal");
  std::array<char, 128> name{};
  if (ptsname_r(FMaster, name.data(), name.size()) != 0)
    throw std::system_error(errno, std::generic_category(), "ptsname");
  FSlaveName = name.data();
  // Holding the slave side open keeps the master from reporting a hang-up until the link opens it.
  FSlaveHold = open(FSlaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  // Raw from the start, so nothing the host sends is echoed or translated before the link
  // opens the slave side and sets its own line settings.
  termios tio{};
  if (tcgetattr(FMaster, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(FMaster, TCSANOW, &tio);
  }
  if (pipe2(FWake, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
  FThread = std::thread([this] { Run(); });
}

PtyReaderHost::~PtyReaderHost() {
  FStop = true;
  const char b = 0;
  [[maybe_unused]] auto r = write(FWake[1], &b, 1);
  FThread.join();
  if (FMaster >= 0) close(FMaster);
  if (FSlaveHold >= 0) close(FSlaveHold);
  close(FWake[0]);
  close(FWake[1]);
}

void PtyReaderHost::Vanish() {
  const char b = 1;
  [[maybe_unused]] auto r = write(FWake[1], &b, 1);
}

void PtyReaderHost::Run() {
  std::array<std::uint8_t, 4096> buf;
  while (!FStop) {
    pollfd fds[2] = {{FMaster, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    const int nfds = FMaster >= 0 ? 2 : 1;
    pollfd* set = FMaster >= 0 ? fds : fds + 1;
    if (poll(set, static_cast<nfds_t>(nfds), 200) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents & POLLIN) {
      char b = 0;
      if (read(FWake[0], &b, 1) == 1 && b == 1 && FMaster >= 0) {
        close(FMaster);
        FMaster = -1;
        if (FSlaveHold >= 0) close(FSlaveHold);
        FSlaveHold = -1;
      }
      continue;
    }
    if (FMaster < 0) continue;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(FMaster, buf.data(), buf.size());
      if (n <= 0) continue;
      for (auto& tx : FReader->Receive(std::span(buf.data(), static_cast<std::size_t>(n)))) {
        // A delayed reply waits, but a vanish or stop during the wait comes first.
        if (tx.delay.count() > 0) {
          pollfd wake{FWake[0], POLLIN, 0};
          const auto ms = std::chrono::ceil<std::chrono::milliseconds>(tx.delay).count();
          if (poll(&wake, 1, static_cast<int>(ms)) > 0) break;
        }
        std::size_t off = 0;
        while (off < tx.bytes.size()) {
          const ssize_t w = write(FMaster, tx.bytes.data() + off, tx.bytes.size() - off);
          if (w < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
          }
          off += static_cast<std::size_t>(w);
        }
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // No slave open yet (or it was closed): wait instead of spinning on the hang-up.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

}  // namespace zat::sim
