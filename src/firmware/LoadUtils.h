// SPDX-License-Identifier: Apache-2.0
#pragma once
// The firmware file: chosen in the firmware dialog, opened read-only, measured, and read back in
// 512-byte blocks for every upload. The file is an opaque run of bytes; its name (directory
// removed, extension kept) is the firmware's identity for the bootloader.
#include "base/Messages.h"
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace zat {

inline constexpr std::size_t FirmwareBlockSize = 512;
// A larger file is no firmware of the reader (its images take a few hundred KiB): refused before
// an upload that could only fail after minutes.
inline constexpr std::uint64_t FirmwareMaxSize = 16u << 20;
inline constexpr std::size_t BootNameMax = 32;

// The last path component as single-byte text: ASCII as itself, other characters of the UTF-8
// name through Windows code page 1252, '?' for a character that code page lacks and for a
// malformed part of the name; cut to its first 32 bytes.
std::string MakeBootName(const std::filesystem::path& path);

class TFirmwareFile {
 public:
  // Opens the file for reading only and measures it. On failure nothing stays chosen
  // (FileOpened false, SourceName and BootName empty) and the reason is returned. Only regular
  // files of at most FirmwareMaxSize bytes are accepted.
  std::error_code Open(const std::filesystem::path& path);
  // Closes the file; the fields stay as they are.
  void Close();
  bool IsOpen() const { return FFile.IsOpen(); }

  // Back to the first byte. Reading: up to 512 bytes into block, 0 at the end of the file.
  // Both throw std::system_error (naming the file) on an input/output error.
  void Rewind();
  std::size_t ReadBlock(std::span<std::uint8_t, FirmwareBlockSize> block);

  std::string SourceName;   // full path; empty when no file is chosen
  std::string BootName;     // single-byte name sent to the bootloader; empty when none
  bool FileOpened = false;  // a file is open and ready for upload
  std::uint32_t SizeOfFile = 0;
  std::int32_t BlocksCount = 0;  // whole blocks: the progress bar's maximum
  std::int32_t LastBlock = 0;    // trailing short block at opening; during an upload, bytes last read

 private:
  platform::TInputFile FFile;
};

// What the firmware dialog shows while a file is chosen; message boxes come through TMessages.
class TFirmwareView : public TMessages {
 public:
  virtual void ShowStatusText(const std::string& text) = 0;  // status panel 0
  virtual void ShowInputFile(const std::string& path) = 0;   // the input-file field
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetProgressMax(int maximum) = 0;
  // A message box that reports a failure; a plain message box unless the view tells them apart.
  virtual void ShowError(const std::string& text) { ShowMessage(text); }
};

// The file dialog: the chosen path, or nothing when the user cancelled.
using FirmwareFileChooser = std::function<std::optional<std::filesystem::path>()>;

// Chooses, opens and measures a firmware file. Any file open before is closed before the chooser
// runs. Cancelling leaves no file chosen, so an upload can never go out without a name. Returns
// FileOpened.
bool actOpenFileExecute(TFirmwareFile& file, TFirmwareView& view, const FirmwareFileChooser& choose);
// The same with the dialog's answer already known.
bool actOpenFileExecute(TFirmwareFile& file, TFirmwareView& view, const std::optional<std::filesystem::path>& chosen);

}  // namespace zat
