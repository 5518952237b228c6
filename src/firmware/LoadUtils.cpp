// SPDX-License-Identifier: Apache-2.0
#include "firmware/LoadUtils.h"

#include "base/TextConv.h"
#include "base/TxtConst.h"

#include <cerrno>
#include <limits>

namespace zat {

namespace {
// Linux has no system ANSI code page; the bootloaders we know expect Western European names.
constexpr std::uint32_t BootNameCodePage = 1252;
}  // namespace

std::string MakeBootName(const std::filesystem::path& path) {
  // Only the file name is converted, then cut by bytes. After the single-byte conversion each
  // character is one byte, so cutting never splits a character.
  std::string name = utf8ToAnsi(path.filename().string(), BootNameCodePage);
  if (name.size() > BootNameMax) name.resize(BootNameMax);
  return name;
}

std::error_code TFirmwareFile::Open(const std::filesystem::path& path) {
  FileOpened = false;
  SourceName = path.string();
  // On failure the path just stored is cleared again, together with BootName, so no half-chosen
  // file remains.
  if (const auto ec = FFile.Open(SourceName, FirmwareMaxSize)) {
    SourceName.clear();
    BootName.clear();
    return ec;
  }
  BootName = MakeBootName(path);
  SizeOfFile = static_cast<std::uint32_t>(FFile.Size());
  // A 1300-byte file gives BlocksCount 2 and LastBlock 276. The size limit passed to FFile.Open
  // keeps the size within 32 bits.
  BlocksCount = static_cast<std::int32_t>(SizeOfFile / FirmwareBlockSize);
  LastBlock = static_cast<std::int32_t>(SizeOfFile % FirmwareBlockSize);
  FileOpened = true;
  return {};
}

void TFirmwareFile::Close() { FFile.Close(); }

void TFirmwareFile::Rewind() { FFile.Rewind(); }

std::size_t TFirmwareFile::ReadBlock(std::span<std::uint8_t, FirmwareBlockSize> block) { return FFile.Read(block); }

bool actOpenFileExecute(TFirmwareFile& file, TFirmwareView& view, const FirmwareFileChooser& choose) {
  // The previous file is dropped before the chooser runs, so a cancelled choice cannot leave it
  // usable.
  if (file.FileOpened) {
    file.Close();
    file.SourceName.clear();
    file.BootName.clear();
    view.ShowStatusText(file.SourceName);
  }
  view.SetProgressPosition(0);
  const auto chosen = choose();
  if (!chosen) {
    file.Close();
    file.FileOpened = false;
    file.SourceName.clear();
    file.BootName.clear();
    view.ShowStatusText(file.SourceName);
    view.ShowInputFile(file.SourceName);
    return false;
  }
  const std::string path = chosen->string();
  view.ShowInputFile(path);
  view.ShowStatusText(path);
  if (const auto ec = file.Open(*chosen)) {
    // The field and the status panel keep showing the path that failed; the message says why.
    view.ShowError(ResString(txt::ErrorOpenInputFile) + path + " (" + platform::readErrorText(ec, FirmwareMaxSize) +
                   ")");
    return false;
  }
  view.ShowInputFile(file.SourceName);
  // The progress bar's maximum counts whole blocks only.
  view.SetProgressMax(file.BlocksCount);
  return true;
}

bool actOpenFileExecute(TFirmwareFile& file, TFirmwareView& view, const std::optional<std::filesystem::path>& chosen) {
  // The lambda captures chosen by reference; the chooser is called before this function returns.
  return actOpenFileExecute(file, view, [&] { return chosen; });
}

}  // namespace zat
