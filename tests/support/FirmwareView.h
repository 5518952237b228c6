// SPDX-License-Identifier: Apache-2.0
#pragma once
// A firmware dialog that records what the user would see, and firmware files in a folder of
// their own that goes away after the test.
#include "firmware/BootLoader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace zat::testing {

struct RecordingFirmwareView final : TBootLoaderView {
  std::vector<std::string> messages;  // every message box, in order
  std::vector<std::string> errors;    // those that report a failure
  std::vector<std::string> statusTexts;
  std::vector<std::string> inputFiles;
  std::vector<int> positions;
  std::vector<int> maxima;
  std::vector<std::string> results;
  std::vector<bool> buttons;
  std::vector<int> pauses;
  int beeps = 0;
  std::function<void()> onProcessMessages;  // runs between blocks

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override {
    errors.push_back(text);
    messages.push_back(text);
  }
  void ShowStatusText(const std::string& text) override { statusTexts.push_back(text); }
  void ShowInputFile(const std::string& path) override { inputFiles.push_back(path); }
  void SetProgressPosition(int position) override { positions.push_back(position); }
  void SetProgressMax(int maximum) override { maxima.push_back(maximum); }
  void ShowResultText(const std::string& text) override { results.push_back(text); }
  void SetButtonsEnabled(bool enabled) override { buttons.push_back(enabled); }
  void ProcessMessages() override {
    if (onProcessMessages) onProcessMessages();
  }
  void Beep() override { ++beeps; }
  void Pause(int ms) override { pauses.push_back(ms); }
};

// The bytes 0..255 over and over, shifted per block: every value the framing escapes occurs,
// and no two blocks are alike.
inline std::vector<std::uint8_t> firmwareBytes(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 512);
  return v;
}

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};
    FPath = std::filesystem::temp_directory_path() /
            ("zat-fw-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(FPath);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const auto p = FPath / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// The access modes of this process's descriptors open on path (O_RDONLY, O_WRONLY, O_RDWR).
inline std::vector<int> openModes(const std::filesystem::path& path) {
  std::vector<int> modes;
  const auto target = std::filesystem::canonical(path);
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink(e.path(), ec);
    if (ec || link != target) continue;
    std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
    std::string key;
    while (info >> key) {
      if (key == "flags:") {
        std::string octal;
        info >> octal;
        modes.push_back(static_cast<int>(std::stoul(octal, nullptr, 8)) & O_ACCMODE);
        break;
      }
    }
  }
  return modes;
}

}  // namespace zat::testing
