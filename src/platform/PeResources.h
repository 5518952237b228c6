// SPDX-License-Identifier: Apache-2.0
#pragma once
// Resource modules: a PE/COFF image (PE32 or PE32+) read as data, never executed, for its
// resources. The whole file is read into memory once and its resource directory is indexed
// once; lookups afterwards touch neither the file nor the directory again, and a file replaced
// on disk does not change a module already read.
//
// Every offset, size and count taken from the file is checked against the bytes that are
// there: a damaged or hostile file yields fewer resources or none, never a read outside it. The
// work is linear in the file's size: each directory table is read once at most, and a file whose
// tables ask for more (a loop, overlapping tables) or that was cut short is refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace zat::platform {

inline constexpr std::uint16_t RtRcData = 10;
inline constexpr std::uint16_t RtVersion = 16;

// A resource's name: a number, or a text (UTF-16, as stored).
struct TPeResourceName {
  bool isId = true;
  std::uint16_t id = 0;
  std::u16string text;
};

struct TPeResource {
  TPeResourceName name;
  std::uint16_t language = 0;
  std::span<const std::uint8_t> data;  // inside the module's bytes
};

enum class PeOpenError {
  None,
  CannotRead,    // missing or unreadable (the system's reason goes to `ioError`)
  NotRegular,    // a folder, a FIFO, a device: never read, so never waited on
  TooLarge,      // larger than MaxFileSize
  NotPe,         // no MZ/PE signature
  BadHeaders,    // headers that do not fit the file
  Truncated,     // the file ends before the data its section headers announce
  BadResources,  // resource tables that point back at each other or claim more entries than fit
};

// A short English reason for the error, for messages that name the file in front of it.
const char* describePeOpenError(PeOpenError error);

class TPeModule {
 public:
  // Files larger than this are refused: no resource module of ours comes near it.
  static constexpr std::size_t MaxFileSize = 64u << 20;

  // nullptr when the file cannot be read or is not a PE image; `error` says why, `ioError` the
  // system's reason when it could not be read.
  static std::unique_ptr<TPeModule> open(const std::string& fileName, PeOpenError* error = nullptr,
                                         std::error_code* ioError = nullptr);
  static std::unique_ptr<TPeModule> fromBytes(std::vector<std::uint8_t> bytes, PeOpenError* error = nullptr);

  TPeModule(const TPeModule&) = delete;
  TPeModule& operator=(const TPeModule&) = delete;

  bool isPe32Plus() const { return pe32Plus_; }
  std::uint16_t machine() const { return machine_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  // The RT_RCDATA resource with this string name, compared without regard to case; for a name
  // held more than once (in several languages, or repeated), the first in directory order.
  std::optional<std::span<const std::uint8_t>> findRcData(std::u16string_view name) const;
  std::optional<std::span<const std::uint8_t>> findRcData(std::string_view asciiName) const;
  // Every RT_RCDATA resource with a string name, in directory order (first language only).
  const std::vector<TPeResource>& rcDataResources() const { return rcData_; }
  // Every RT_VERSION resource, in directory order (first language of each name).
  const std::vector<TPeResource>& versionResources() const { return version_; }

 private:
  explicit TPeModule(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  PeOpenError parse();

  std::vector<std::uint8_t> bytes_;
  bool pe32Plus_ = false;
  std::uint16_t machine_ = 0;
  std::vector<TPeResource> rcData_;
  std::vector<TPeResource> version_;
  std::unordered_map<std::u16string, std::size_t> rcIndex_;  // upper-cased name -> rcData_
};

// The case folding of resource names: simple upper-case mapping of each UTF-16 code unit, as
// the system's resource lookup compares them.
std::u16string upperResourceName(std::u16string_view name);

}  // namespace zat::platform
