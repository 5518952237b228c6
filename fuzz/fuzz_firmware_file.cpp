// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a firmware file and its name. The first byte gives the name's length, the
// name follows, the rest is the file's content. The name the bootloader gets is at most 32 bytes,
// depends on the last path component only, keeps ASCII as it is and every other character as
// itself or '?'. The file reads back in 512-byte blocks whose run is the content, the same after a
// rewind, and every block and the name frame into a request that unescapes to the packet and a
// good CRC.
#include "FuzzSupport.h"
#include "base/TextConv.h"
#include "firmware/LoadUtils.h"
#include "link/CRC_8.h"
#include "link/FrameCodec.h"
#include "reader/ReaderCommands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zat::fuzz::check;

const zat::fuzz::ScratchFile scratch("fuzz_firmware_file", ".bin");

// The code points of valid UTF-8, or nothing.
std::optional<std::vector<char32_t>> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    if (n == 9 || n >= s.size() - i) return std::nullopt;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (cb & 0x3F);
    }
    const char32_t min = n == 1 ? 0x80 : n == 2 ? 0x800 : n == 3 ? 0x10000 : 0;
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += n + 1;
  }
  return out;
}

void checkBootName(std::string_view name) {
  const std::string boot = zat::MakeBootName(std::string(name));
  check(boot.size() <= zat::BootNameMax);
  if (name.empty() || name.find('/') != std::string_view::npos) return;
  // Only the last component counts.
  check(zat::MakeBootName("some/folder/" + std::string(name)) == boot);
  if (name == "." || name == "..") return;
  const auto points = codePoints(name);
  if (!points) return;
  check(boot.size() == std::min(points->size(), zat::BootNameMax));
  for (std::size_t i = 0; i < boot.size(); ++i) {
    const char32_t c = (*points)[i];
    const auto b = static_cast<unsigned char>(boot[i]);
    if (c < 0x80) {
      check(b == c);
    } else if (b != '?') {
      // A character the code page has comes back as itself.
      const auto back = codePoints(zat::ansiToUtf8(boot.substr(i, 1), 1252));
      check(back && back->size() == 1 && (*back)[0] == c);
    }
  }
}

// The packet framed, then unescaped again: the same packet and a CRC that checks out.
void checkFrame(std::span<const std::uint8_t> packet) {
  std::array<std::uint8_t, zat::TxBufferSize> frame{};
  std::uint8_t crc = 0;
  const std::size_t n = zat::FrameRequest(packet, frame, crc);
  check(n >= 3 && n <= frame.size());
  check(frame[0] == zat::RequestStart && frame[n - 1] == zat::RequestEnd);
  std::vector<std::uint8_t> plain;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // Inside the frame, no byte above the escape: none can pass for a start or an end.
    check(frame[i] <= zat::FrameEscape);
    if (frame[i] == zat::FrameEscape) {
      check(i + 2 < n && frame[i + 1] <= 0x0F);
      plain.push_back(static_cast<std::uint8_t>(0xF0 | frame[++i]));
    } else {
      plain.push_back(frame[i]);
    }
  }
  check(plain.size() == packet.size() + 1);
  check(std::equal(packet.begin(), packet.end(), plain.begin()));
  check(plain.back() == crc && zat::Crc8(plain) == 0);
}

void checkBlocks(zat::TFirmwareFile& file, std::string_view content) {
  std::string run;
  std::array<std::uint8_t, zat::FirmwareBlockSize> block{};
  for (int b = 0;; ++b) {
    const std::size_t n = file.ReadBlock(block);
    if (n == 0) break;
    check(n <= block.size());
    // Only the last block is short.
    check(run.size() % zat::FirmwareBlockSize == 0);
    run.append(reinterpret_cast<const char*>(block.data()), n);
    zat::TReaderPacket p;
    p.SetLength(static_cast<std::uint16_t>(n));
    p.SetCommand(zat::cmd::BootBlock);
    p.SetParam(static_cast<std::uint8_t>(b & 0xFF));
    std::copy_n(block.begin(), n, p.Data().begin());
    checkFrame(std::span<const std::uint8_t>(p.Bytes).first(zat::PacketHeaderSize + n));
  }
  check(run == content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t nameLength = std::min<std::size_t>(data[0], size - 1);
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, nameLength);
  const std::string_view content(reinterpret_cast<const char*>(data) + 1 + nameLength, size - 1 - nameLength);
  checkBootName(name);

  scratch.write(content);
  zat::TFirmwareFile file;
  check(!file.Open(scratch.path()));
  check(file.FileOpened && file.SourceName == scratch.path());
  check(file.SizeOfFile == content.size());
  check(static_cast<std::size_t>(file.BlocksCount) == content.size() / zat::FirmwareBlockSize);
  check(static_cast<std::size_t>(file.LastBlock) == content.size() % zat::FirmwareBlockSize);
  checkBlocks(file, content);
  file.Rewind();
  checkBlocks(file, content);
  file.Close();

  // The start request carries the name and its zero byte.
  const std::string boot = zat::MakeBootName(std::string(name));
  zat::TReaderPacket p;
  p.SetLength(static_cast<std::uint16_t>(boot.size() + 1));
  p.SetCommand(zat::cmd::BootStart);
  std::copy(boot.begin(), boot.end(), p.Data().begin());
  checkFrame(std::span<const std::uint8_t>(p.Bytes).first(zat::PacketHeaderSize + boot.size() + 1));

  scratch.remove();
  return 0;
}
