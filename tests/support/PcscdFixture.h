// SPDX-License-Identifier: Apache-2.0
#pragma once
// pcscd of our own for the PC/SC tests and the benchmark: started in the foreground on a reader
// configuration of ours (two vpcd readers "ZAT Test PCD 00 00" and "... 00 01" on ports
// 40000 and 40001), stopped at the end. pcscd's socket is fixed (/run/pcscd), so one at a time:
// ctest runs these tests under one resource lock.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <PCSC/winscard.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace zat::test {

inline constexpr std::uint16_t VpcdPort = 40000;
inline const std::string Reader0 = "ZAT Test PCD 00 00";
inline const std::string Reader1 = "ZAT Test PCD 00 01";

class Pcscd {
 public:
  Pcscd() = default;
  ~Pcscd() { Stop(); }
  Pcscd(const Pcscd&) = delete;
  Pcscd& operator=(const Pcscd&) = delete;

  // Empty when it runs with both readers listed; otherwise why it could not start.
  std::string Start() {
    const char* daemon = "/usr/sbin/pcscd";
    if (access(daemon, X_OK) != 0) return "pcscd is not installed (scripts/setup.sh installs it)";
    if (access("/usr/lib/pcsc/drivers/serial/libifdvpcd.so", R_OK) != 0)
      return "the vpcd driver is not installed (vsmartcard-vpcd; scripts/setup.sh installs it)";
    if (geteuid() != 0) return "pcscd needs root to create /run/pcscd";
    if (AnotherRuns()) return "another pcscd runs (/run/pcscd/pcscd.pid): stop it to run these tests";
    FDir = std::filesystem::temp_directory_path() / ("zat-pcscd-" + std::to_string(getpid()));
    std::filesystem::create_directories(FDir / "conf");
    std::ofstream(FDir / "conf" / "vpcd") << "FRIENDLYNAME \"ZAT Test PCD\"\nDEVICENAME /dev/null:0x9C40\n"
                                             "LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID 0x9C40\n";
    const std::string conf = (FDir / "conf").string();
    const std::string log = (FDir / "pcscd.log").string();
    FPid = fork();
    if (FPid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execl(daemon, daemon, "--foreground", "--config", conf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (FPid < 0) return "fork failed";
    for (int i = 0; i < 100; ++i) {
      if (ListsBothReaders()) return {};
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        return "pcscd ended at its start (see " + log + ")";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Stop();
    return "pcscd did not list its readers within 5 s (see " + log + ")";
  }

  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    int status = 0;
    waitpid(FPid, &status, 0);
    FPid = -1;
  }
  bool Running() const { return FPid > 0; }

  // Waits until the reader shows no card (a new card must not connect before pcscd saw the
  // old one go) or shows one.
  static bool WaitForCard(const std::string& reader, bool present, int timeoutMs = 5000) {
    SCARDCONTEXT ctx = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return false;
    SCARD_READERSTATE rs{};
    rs.szReader = reader.c_str();
    rs.dwCurrentState = SCARD_STATE_UNAWARE;
    bool ok = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
      const LONG r = SCardGetStatusChange(ctx, 100, &rs, 1);
      if (r != SCARD_S_SUCCESS && r != SCARD_E_TIMEOUT) break;
      rs.dwCurrentState = rs.dwEventState & ~static_cast<DWORD>(SCARD_STATE_CHANGED);
      const bool has = (rs.dwEventState & SCARD_STATE_PRESENT) != 0;
      if (has == present) {
        ok = true;
        break;
      }
    }
    SCardReleaseContext(ctx);
    return ok;
  }

 private:
  // A pid file of a pcscd that is gone (killed before it could clean up) is removed with its
  // socket; one of a live process means another service is there.
  static bool AnotherRuns() {
    std::ifstream file("/run/pcscd/pcscd.pid");
    if (!file) return false;
    long pid = 0;
    if (file >> pid && pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) return true;
    std::filesystem::remove("/run/pcscd/pcscd.pid");
    std::filesystem::remove("/run/pcscd/pcscd.comm");
    return false;
  }

  static bool ListsBothReaders() {
    SCARDCONTEXT ctx = 0;
    if (SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &ctx) != SCARD_S_SUCCESS) return false;
    char names[512];
    DWORD size = sizeof names;
    const bool ok = SCardListReaders(ctx, nullptr, names, &size) == SCARD_S_SUCCESS &&
                    std::string(names, size).find(Reader1) != std::string::npos;
    SCardReleaseContext(ctx);
    return ok;
  }

  std::filesystem::path FDir;
  pid_t FPid = -1;
};

}  // namespace zat::test
