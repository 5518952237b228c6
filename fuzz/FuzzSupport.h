// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every fuzz target needs: a broken invariant ends the run where libFuzzer records the
// input, and targets that go through the file readers get one scratch file per process.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace zat::fuzz {

inline void check(bool ok) {
  if (!ok) std::abort();
}

// A file of the target's own, on a RAM disk where there is one; libFuzzer ends without running
// atexit handlers, so the target removes it after each input.
class ScratchFile {
 public:
  ScratchFile(std::string_view target, std::string_view extension) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir =
        tmp != nullptr && *tmp != '\0' ? tmp : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    FPath = dir + "/" + std::string(target) + "-" + std::to_string(::getpid()) + std::string(extension);
  }
  const std::string& path() const { return FPath; }
  void write(std::string_view content) const {
    std::ofstream out(FPath, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    check(out.good());
  }
  void remove() const { std::remove(FPath.c_str()); }

 private:
  std::string FPath;
};

}  // namespace zat::fuzz
