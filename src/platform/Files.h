// SPDX-License-Identifier: Apache-2.0
#pragma once
// Files and folders: every call of the operating system's file interface that the program makes
// goes through here. Failures are reported as std::error_code (or thrown as std::system_error
// naming the file where a caller cannot go on without the data).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace zat::platform {

// The running program's full path; empty when the system does not tell.
const std::string& programPath();
// The user's home folder: $HOME, else the password database's entry.
std::string homeFolder();
// Whether this process may create files in the folder.
bool folderWritable(const std::string& folder);
// Creates the folder and its parents; the last one with the given mode.
std::error_code createFolders(const std::string& folder, unsigned mode = 0700);
bool fileExists(const std::string& path);
bool isCharacterDevice(const std::string& path);
// The group that owns a device node (its name, else its number); empty when it cannot be read.
std::string deviceGroupName(const std::string& path);

// The whole content of a regular file of at most maxSize bytes. Refuses what is not a regular file
// (a FIFO, a device: EINVAL; a folder: EISDIR) and a larger file (EFBIG) without reading it.
std::error_code readFileCapped(const std::string& path, std::uint64_t maxSize, std::string& content);
// Why a file could not be read, in words for a message that names the file in front of it
// ("larger than 1 MiB", "not a regular file (a FIFO or a device)", "is a folder", or the
// system's text).
std::string readErrorText(std::error_code ec, std::uint64_t maxSize);
// Replaces the file with data as one step: written to a temporary file in the same folder,
// flushed to the disk, then renamed over it. On any failure the old file is left as it was and no
// temporary file stays behind.
std::error_code writeFileReplacing(const std::string& path, std::string_view data);

// A file that only grows: lines are appended and each append reaches the disk before it returns,
// so a crash or kill loses nothing appended before. Created with the usual permissions when
// missing.
class TAppendFile {
 public:
  TAppendFile() = default;
  ~TAppendFile();
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  std::error_code Open(const std::string& path);
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  // Writes data whole at the end of the file and flushes it to the disk.
  std::error_code Append(std::string_view data);

 private:
  int FFd = -1;
};

// A regular file opened for reading only. Opening never blocks (a FIFO chosen by mistake is
// refused instead of waiting for a writer).
class TInputFile {
 public:
  TInputFile() = default;
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  // Opens path; refuses folders (EISDIR), anything but a regular file (EINVAL) and files larger
  // than maxSize (EFBIG). Closes a file opened before.
  std::error_code Open(const std::string& path, std::uint64_t maxSize);
  void Close();
  bool IsOpen() const { return FFd >= 0; }
  std::uint64_t Size() const { return FSize; }
  const std::string& Path() const { return FPath; }

  // Back to the first byte; reads until out is full or the file ends (returns the count). Both
  // throw std::system_error naming the file on an input/output error.
  void Rewind();
  std::size_t Read(std::span<std::uint8_t> out);
  // Reads from the given offset without moving the position; the same rules as Read.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out);

 private:
  template <class ReadOnce>
  std::size_t ReadFully(std::span<std::uint8_t> out, ReadOnce readOnce) const;

  int FFd = -1;
  std::uint64_t FSize = 0;
  std::string FPath;
};

}  // namespace zat::platform
