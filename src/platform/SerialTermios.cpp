// SPDX-License-Identifier: Apache-2.0
#include "platform/SerialTermios.h"

// The kernel's termios2 (needed for rates without a Bxxx constant, such as 14400) clashes with
// glibc's <termios.h>, so this file speaks to the tty through ioctl and <asm/termbits.h> only.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <utility>

namespace zat::platform {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int toFd(SerialHandle handle) {
  return handle == 0 || handle > static_cast<SerialHandle>(INT_MAX) + 1 ? -1 : static_cast<int>(handle - 1);
}

std::error_code openError(int err) {
  switch (err) {
    case EACCES:
    case EPERM: return std::make_error_code(std::errc::permission_denied);
    case EWOULDBLOCK:  // flock: another copy of us holds the port
    case EBUSY:        // open: another program holds it with TIOCEXCL
      return std::make_error_code(std::errc::device_or_resource_busy);
    default: return {err, std::generic_category()};
  }
}

// The Bxxx constant for a rate, or BOTHER when there is none.
tcflag_t speedBits(std::uint32_t baud) {
  static constexpr std::pair<std::uint32_t, tcflag_t> kRates[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
      {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
      {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
      {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
  };
  for (const auto& [rate, bits] : kRates) {
    if (rate == baud) return bits;
  }
  return BOTHER;
}

// Raw 8N1 at the given rate, keeping hardware flow control and IXOFF as the port had them.
// Best effort: a pty, for one, ignores parts of this, and that must not fail the open.
void applyLineSettings(int fd, std::uint32_t baud) {
  termios2 t{};
  if (::ioctl(fd, TCGETS2, &t) != 0) return;
  // IXON goes too: it would swallow 0x11/0x13 bytes of the binary frames, and Linux turns it on
  // for every fresh port.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY | IUCLC |
                                      INPCK | IGNPAR);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  t.c_cflag |= CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (baud != 0) {                                        // 0 would mean "hang up": leave the rate alone instead
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);  // no input rate bits: same as output
    t.c_cflag |= speedBits(baud);
    t.c_ispeed = baud;
    t.c_ospeed = baud;
  }
  (void)::ioctl(fd, TCSETS2, &t);
}

// Milliseconds left until deadline, at least 0.
int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

// sysfs' "type" of a serial_core port is 0 when no UART answered at that address; the 8250
// driver registers such phantom ttyS ports by the dozen.
bool isPhantomUart(const fs::path& entry) {
  std::ifstream in(entry / "type");
  int type = -1;
  return in >> type && type == 0;
}

}  // namespace

TermiosSerialPorts::TermiosSerialPorts() : TermiosSerialPorts("/sys/class/tty", "/dev") {}

TermiosSerialPorts::TermiosSerialPorts(std::string sysfsRoot, std::string deviceDir)
    : sysfsRoot_(std::move(sysfsRoot)), deviceDir_(std::move(deviceDir)) {}

std::vector<std::string> TermiosSerialPorts::DeviceNames() {
  std::error_code ec;
  fs::directory_iterator it(sysfsRoot_, ec);
  if (ec) throw std::system_error(ec, "cannot list the serial devices in " + sysfsRoot_);
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw std::system_error(ec, "cannot list the serial devices in " + sysfsRoot_);
    const fs::path entry = it->path();
    std::error_code existsEc;
    // Only ttys bound to a driver are ports; virtual consoles and the like have none.
    if (!fs::exists(entry / "device" / "driver", existsEc) || isPhantomUart(entry)) continue;
    names.push_back((fs::path(deviceDir_) / entry.filename()).string());
  }
  return names;
}

SerialHandle TermiosSerialPorts::Open(const std::string& name, std::uint32_t baud, std::error_code& ec) {
  ec.clear();
  const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ec = openError(errno);
    return 0;
  }
  auto fail = [&](std::error_code err) -> SerialHandle {
    ::close(fd);
    ec = err;
    return 0;
  };
  if (::isatty(fd) == 0) { return fail(std::make_error_code(std::errc::inappropriate_io_control_operation)); }
  // flock before TIOCEXCL, so an open that loses the race leaves the tty's flags alone.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(openError(errno));
  if (::ioctl(fd, TIOCEXCL) != 0) return fail(openError(errno));
  applyLineSettings(fd, baud);
  return static_cast<SerialHandle>(fd) + 1;
}

void TermiosSerialPorts::Close(SerialHandle handle) {
  const int fd = toFd(handle);
  if (fd < 0) return;
  // A pty's slave outlives its last close while the master is open, and so would TIOCEXCL:
  // clear it, or nobody but root could open the port again.
  (void)::ioctl(fd, TIOCNXCL);
  ::close(fd);
}

bool TermiosSerialPorts::Write(SerialHandle handle, const std::uint8_t* buf, std::uint32_t n, std::uint32_t& written) {
  written = 0;
  const int fd = toFd(handle);
  if (fd < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(100 + std::uint64_t{n});
  while (written < n) {
    const ssize_t w = ::write(fd, buf + written, n - written);
    if (w > 0) {
      written += static_cast<std::uint32_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Output buffer full: wait until it drains or the time is up.
    pollfd p{fd, POLLOUT, 0};
    const int left = msLeft(deadline);
    if (left == 0) return false;
    const int r = ::poll(&p, 1, left);
    if (r < 0 && errno != EINTR) return false;
    if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

int TermiosSerialPorts::Read(SerialHandle handle, std::uint8_t* buf, std::uint32_t n) {
  const int fd = toFd(handle);
  if (fd < 0) return -1;
  if (n == 0) return 0;
  const std::size_t want = std::min<std::uint32_t>(n, INT_MAX);
  for (;;) {
    const ssize_t r = ::read(fd, buf, want);
    if (r > 0) return static_cast<int>(r);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // With VMIN=0 an empty port and a hung-up one both read 0 bytes; only poll tells them apart.
    pollfd p{fd, POLLIN, 0};
    const int pr = ::poll(&p, 1, 0);
    return pr < 0 || (pr > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) ? -1 : 0;
  }
}

WaitResult TermiosSerialPorts::WaitReadable(SerialHandle handle, int timeoutMs) {
  const int fd = toFd(handle);
  if (fd < 0) return WaitResult::Failed;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, msLeft(deadline));
    if (r < 0) {
      if (errno == EINTR) continue;
      return WaitResult::Failed;
    }
    if (r == 0) return WaitResult::TimedOut;
    // A vanished port must not pass for a quiet one.
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WaitResult::Failed;
    if ((p.revents & POLLIN) != 0) return WaitResult::Readable;
    return WaitResult::TimedOut;
  }
}

}  // namespace zat::platform
