// SPDX-License-Identifier: Apache-2.0
// The termios backend over real pseudo-terminals: the test holds the master, the backend opens
// the slave. A pty's termios ioctls on the master act on the slave, so the master shows what
// Open set.
#include "platform/SerialTermios.h"

#include <asm/termbits.h>  // termios2; glibc's <termios.h> cannot be included beside it
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <thread>
#include <vector>

namespace zat::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// iota fills 0 to 255 once each, so any translation of a byte (CR to NL, stripping bit 7,
// swallowing control characters) shows up as a mismatch.
Bytes allByteValues() {
  Bytes b(256);
  std::iota(b.begin(), b.end(), std::uint8_t{0});
  return b;
}

// Counts the process's open descriptors by listing /proc/self/fd; tests compare the count before
// and after an open to catch a leaked descriptor.
std::size_t openFdCount() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// TCGETS2 reads the termios2 form, which carries numeric c_ispeed and c_ospeed for rates that have
// no B constant.
termios2 getTermios(int fd) {
  termios2 t{};
  EXPECT_EQ(::ioctl(fd, TCGETS2, &t), 0);
  return t;
}

// ASSERT_EQ in a void helper ends only the helper; the calling test goes on.
void setTermios(int fd, const termios2& t) { ASSERT_EQ(::ioctl(fd, TCSETS2, &t), 0); }

class PtyTest : public ::testing::Test {
 protected:
  // O_NOCTTY keeps the pty from becoming the test's controlling terminal; grantpt and unlockpt
  // must both succeed before the slave named by ptsname_r can be opened.
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    char name[128];
    ASSERT_EQ(::ptsname_r(master_, name, sizeof name), 0);
    slavePath_ = name;
  }
  // Handle 0 means the test left nothing open through the backend, so Close is skipped.
  void TearDown() override {
    if (handle_ != 0) ports_.Close(handle_);
    closeMaster();
  }

  // The handle is kept in handle_ so TearDown closes it even when an assertion ends the test
  // early.
  SerialHandle openSlave(std::uint32_t baud = 9600) {
    std::error_code ec;
    handle_ = ports_.Open(slavePath_, baud, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_NE(handle_, 0u);
    return handle_;
  }

  // Setting master_ to -1 keeps a master closed by the test from being closed again in TearDown.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  // Reads n bytes from the master, or fewer when they do not come within a second.
  Bytes readMaster(std::size_t n) {
    Bytes got;
    while (got.size() < n) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) break;
      std::uint8_t buf[4096];
      // Asking for no more than is still missing keeps the result at n bytes at most.
      const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

  // Reads n bytes through the backend the way its callers do: wait, then take what is there.
  Bytes readSlave(std::size_t n) {
    Bytes got;
    while (got.size() < n) {
      // TimedOut and Failed both end the loop, so a dead or silent port yields a short result
      // instead of a hang.
      if (ports_.WaitReadable(handle_, 1000) != WaitResult::Readable) break;
      std::uint8_t buf[4096];
      const auto want = static_cast<std::uint32_t>(std::min(sizeof buf, n - got.size()));
      const int r = ports_.Read(handle_, buf, want);
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }

  TermiosSerialPorts ports_;
  int master_ = -1;
  std::string slavePath_;
  SerialHandle handle_ = 0;
};

TEST_F(PtyTest, AllByteValuesPassUntouchedBothWays) {
  const SerialHandle h = openSlave();
  const Bytes data = allByteValues();

  std::uint32_t written = 0;
  ASSERT_TRUE(ports_.Write(h, data.data(), static_cast<std::uint32_t>(data.size()), written));
  EXPECT_EQ(written, data.size());
  EXPECT_EQ(readMaster(data.size()), data);

  ASSERT_EQ(::write(master_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  EXPECT_EQ(readSlave(data.size()), data);
  // Nothing may be echoed back to the other side.
  pollfd p{master_, POLLIN, 0};
  // A 50 ms poll that returns 0 means the master has nothing to read: nothing was echoed.
  EXPECT_EQ(::poll(&p, 1, 50), 0);
}

TEST_F(PtyTest, WriteLargerThanThePtyBufferWhileTheOtherSideDrains) {
  const SerialHandle h = openSlave();
  // 256 KiB is more than a pty buffers, so Write can only finish by writing again as the reader
  // thread drains.
  Bytes data(256 * 1024);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts each 251-byte stretch (at i
    // = 251 the byte is 1758 mod 256 = 222, not 1757 mod 256 = 221), so a block lost or repeated
    // at a buffer boundary changes the data.
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);  // no period the size of a buffer
  }

  Bytes got;
  // The reader starts before Write, which cannot finish until the master side drains.
  std::thread reader([&] { got = readMaster(data.size()); });
  std::uint32_t written = 0;
  const bool ok = ports_.Write(h, data.data(), static_cast<std::uint32_t>(data.size()), written);
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(written, data.size());
  // EXPECT_TRUE instead of EXPECT_EQ avoids printing two 256 KiB vectors on failure; the message
  // gives the sizes.
  EXPECT_TRUE(got == data) << "received " << got.size() << " of " << data.size() << " bytes";
}

TEST_F(PtyTest, ReadReturnsAtOnceAndWaitTimesOutUntilBytesArrive) {
  const SerialHandle h = openSlave();
  std::uint8_t buf[16];
  // With nothing waiting, Read returns 0 at once rather than blocking, in line with VMIN 0 and
  // VTIME 0 checked further down.
  EXPECT_EQ(ports_.Read(h, buf, sizeof buf), 0);
  EXPECT_EQ(ports_.WaitReadable(h, 30), WaitResult::TimedOut);

  std::thread writer([&] {
    // The delay lets WaitReadable already be waiting when the byte arrives; 5000 ms leaves ample
    // margin.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint8_t b = 0x5A;
    EXPECT_EQ(::write(master_, &b, 1), 1);
  });
  EXPECT_EQ(ports_.WaitReadable(h, 5000), WaitResult::Readable);
  writer.join();
  ASSERT_EQ(ports_.Read(h, buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], 0x5A);
  EXPECT_EQ(ports_.Read(h, buf, sizeof buf), 0);
}

TEST_F(PtyTest, HangUpIsAFailureNotSilence) {
  const SerialHandle h = openSlave();
  // Closing the master hangs up the slave the backend holds.
  closeMaster();
  EXPECT_EQ(ports_.WaitReadable(h, 2000), WaitResult::Failed);
  std::uint8_t buf[16];
  EXPECT_EQ(ports_.Read(h, buf, sizeof buf), -1);
  // written starts at 99 so the test shows Write sets it to 0 on failure.
  std::uint32_t written = 99;
  EXPECT_FALSE(ports_.Write(h, buf, sizeof buf, written));
  EXPECT_EQ(written, 0u);
}

TEST_F(PtyTest, PortIsHeldExclusivelyUntilClosed) {
  const SerialHandle first = openSlave();
  const std::size_t fds = openFdCount();

  std::error_code ec;
  // A second Open of the same path through the same object fails with EBUSY and returns handle 0.
  EXPECT_EQ(ports_.Open(slavePath_, 9600, ec), 0u);
  EXPECT_EQ(ec, std::errc::device_or_resource_busy) << ec.message();
  EXPECT_EQ(openFdCount(), fds) << "a failed open left a descriptor behind";
  if (::geteuid() != 0) {  // TIOCEXCL keeps out other programs, except root
    const int fd = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, EBUSY);
    if (fd >= 0) ::close(fd);
  }

  ports_.Close(first);
  // After Close the path opens again; the handle goes into handle_ so TearDown closes it.
  handle_ = ports_.Open(slavePath_, 9600, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_NE(handle_, 0u);
}

// Line settings, with the port set up beforehand the way another program might have left it.
struct LineCase {
  std::uint32_t baud;
  // The expected CBAUD bits: a B constant for standard rates, BOTHER where none exists, as for
  // 14400.
  tcflag_t speedBits;
  bool crtscts;
  bool ixoff;
};

class PtyLineSettingsTest : public PtyTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PtyLineSettingsTest, RawEightNoneOneKeepingFlowControl) {
  const LineCase c = GetParam();
  // The port starts out cooked, with echo, signals, two stop bits and no CLOCAL, VMIN 1 and VTIME
  // 5, so Open must undo each one.
  termios2 before = getTermios(master_);
  before.c_iflag |= ICRNL | IXON | ISTRIP | INLCR;
  before.c_oflag |= OPOST | ONLCR;
  before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  before.c_cflag |= CSTOPB;
  before.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  before.c_cc[VMIN] = 1;
  before.c_cc[VTIME] = 5;
  // Flow control is cleared and then set from the case, so the result shows Open keeps whatever
  // setting it finds.
  before.c_cflag &= ~CRTSCTS;
  before.c_iflag &= ~static_cast<tcflag_t>(IXOFF);
  if (c.crtscts) before.c_cflag |= CRTSCTS;
  if (c.ixoff) before.c_iflag |= IXOFF;
  setTermios(master_, before);

  openSlave(c.baud);
  const termios2 t = getTermios(master_);
  // CS8 and no parity are not checked: a pty forces them whatever the caller asks.
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP | INLCR), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts);
  EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixoff);
  // The numeric speeds must match the requested rate as well as the CBAUD bits, which covers
  // BOTHER rates.
  EXPECT_EQ(t.c_cflag & CBAUD, c.speedBits);
  EXPECT_EQ(t.c_ospeed, c.baud);
  EXPECT_EQ(t.c_ispeed, c.baud);
}

// Names each instance after its rate, for example
// Rates/PtyLineSettingsTest.RawEightNoneOneKeepingFlowControl/14400.
INSTANTIATE_TEST_SUITE_P(Rates, PtyLineSettingsTest,
                         ::testing::Values(LineCase{9600, B9600, false, false}, LineCase{14400, BOTHER, true, false},
                                           LineCase{19200, B19200, false, true}, LineCase{115200, B115200, true, true}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

// Opens that must fail, and leave nothing open behind.
class OpenFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/zat-serial-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void expectOpenFails(const std::string& path, std::errc want) {
    // A fresh object per call keeps the check apart from any other port state.
    TermiosSerialPorts ports;
    const std::size_t fds = openFdCount();
    std::error_code ec;
    EXPECT_EQ(ports.Open(path, 9600, ec), 0u);
    EXPECT_EQ(ec, want) << path << ": " << ec.message();
    EXPECT_EQ(openFdCount(), fds) << path;
  }

  fs::path dir_;
};

TEST_F(OpenFailureTest, MissingPathOrNotATty) {
  expectOpenFails((dir_ / "ttyNone").string(), std::errc::no_such_file_or_directory);
  std::ofstream(dir_ / "plain") << "not a tty";
  // A regular file opens but fails the tty check with ENOTTY, and the descriptor opened for it
  // must be closed too.
  expectOpenFails((dir_ / "plain").string(), std::errc::inappropriate_io_control_operation);
}

TEST_F(OpenFailureTest, PermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open anything";
  const fs::path p = dir_ / "locked";
  std::ofstream(p) << "x";
  // No permissions at all, so open fails with EACCES for anyone but root.
  fs::permissions(p, fs::perms::none);
  expectOpenFails(p.string(), std::errc::permission_denied);
}

// DeviceNames over a fake sysfs class folder.
class DeviceNamesTest : public OpenFailureTest {
 protected:
  // A tty entry: no device folder, a device folder without a driver, or a driver that is a
  // folder or (as in real sysfs) a symlink to one.
  enum class Driver { NoDeviceDir, DeviceOnly, Folder, Symlink };
  // The type file, when given, is written beside the device folder; the Symlink case points
  // device/driver at a shared drivers/serial folder.
  void addTty(const std::string& name, Driver driver, const char* uartType = nullptr) {
    const fs::path e = dir_ / "class" / name;
    fs::create_directories(e);
    if (uartType != nullptr) std::ofstream(e / "type") << uartType << "\n";
    if (driver == Driver::NoDeviceDir) return;
    fs::create_directories(e / "device");
    if (driver == Driver::Folder) fs::create_directories(e / "device" / "driver");
    if (driver == Driver::Symlink) {
      fs::create_directories(dir_ / "drivers" / "serial");
      fs::create_directory_symlink(dir_ / "drivers" / "serial", e / "device" / "driver");
    }
  }
};

// Only entries with a driver are listed, and a UART type of 0 drops an entry even with a driver;
// ttyUSB0 has no type file and stays.
TEST_F(DeviceNamesTest, ListsTtysWithADriverOnly) {
  addTty("ttyS0", Driver::Symlink, "4");
  addTty("ttyS1", Driver::Symlink, "0");  // no UART behind it
  addTty("ttyUSB0", Driver::Folder);
  addTty("tty1", Driver::NoDeviceDir);
  addTty("console", Driver::DeviceOnly);

  // The first argument is the sysfs class root, the second the device folder prefixed to each
  // returned name.
  TermiosSerialPorts ports((dir_ / "class").string(), "/devdir");
  auto names = ports.DeviceNames();
  // Sorted because directory order is unspecified.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"/devdir/ttyS0", "/devdir/ttyUSB0"}));
}

TEST_F(DeviceNamesTest, UnreadableRootThrowsNamingIt) {
  const std::string root = (dir_ / "absent").string();
  TermiosSerialPorts ports(root, "/dev");
  try {
    ports.DeviceNames();
    FAIL() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    // The exception text must name the root so the failing path can be seen.
    EXPECT_NE(std::string(e.what()).find(root), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zat::platform
