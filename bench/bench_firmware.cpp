// SPDX-License-Identifier: Apache-2.0
// The firmware upload's speed over the simulated adapter: against the wire time of its frames at
// 115200 bit/s, and as throughput without wire emulation.
#include "SilentFirmwareView.h"
#include "firmware/BootLoader.h"
#include "link/FrameCodec.h"
#include "link/PortInterface.h"
#include "reader/ReaderCommands.h"
#include "sim/Demo.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include "sim/NoSerialPorts.h"

#include <fstream>
#include <random>
#include <stdexcept>

using namespace zat;
using zat::sim::NoSerialPorts;

namespace {

// The 256 KiB image is sent in blocks of FirmwareBlockSize bytes, so this size decides how many
// block frames wireBytes counts and the simulated reader stores.
constexpr std::size_t ImageSize = 256 * 1024;
// Used with 10 bits per byte on the wire, so one byte takes 10 / 115200 s, about 86.8 µs.
constexpr double Baud = 115200.0;

// A random image in a file of its own, removed at the end.
struct ImageFile {
  // The process id in the name keeps parallel runs apart, and the fixed seed 7 gives the same
  // image bytes on every run.
  ImageFile() {
    path = std::filesystem::temp_directory_path() / ("zat-bench-" + std::to_string(::getpid()) + ".kfw");
    std::mt19937 rng(7);
    bytes.resize(ImageSize);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The error_code overload keeps a missing or undeletable file from throwing inside a destructor.
  ~ImageFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// Returns only the length of the framed request; the frame buffer and CRC are scratch and dropped,
// so this only sizes what TBootLoader would put on the wire.
std::size_t requestFrame(std::uint8_t command, std::uint8_t param, std::span<const std::uint8_t> data) {
  TReaderPacket p;
  p.SetLength(static_cast<std::uint16_t>(data.size()));
  p.SetCommand(command);
  p.SetParam(param);
  std::copy(data.begin(), data.end(), p.Data().begin());
  std::array<std::uint8_t, TxBufferSize> frame{};
  std::uint8_t crc = 0;
  return FrameRequest(std::span(p.Bytes).first(PacketHeaderSize + data.size()), frame, crc);
}

// The reply packet carries the block number in its fourth byte, so its framed size can depend on
// param as well as on the header.
std::size_t replyFrame(std::uint8_t param) {
  const std::array<std::uint8_t, 4> packet = {0, 0, 0, param};  // status 0, no data
  return sim::FrameReply(packet).size();
}

// Bytes on the wire, both ways, for the upload of image under name.
std::size_t wireBytes(const std::string& name, const std::vector<std::uint8_t>& image) {
  // The name goes out with a terminating zero byte.
  std::vector<std::uint8_t> start(name.begin(), name.end());
  start.push_back(0);
  std::size_t n = requestFrame(cmd::BootStart, 0, start) + replyFrame(0);
  // The block number wraps to 8 bits: block 256 is sent with param 0. The last block is shorter
  // when the image size is not a multiple of FirmwareBlockSize.
  for (std::size_t off = 0, k = 0; off < image.size(); off += FirmwareBlockSize, ++k) {
    const auto len = std::min(FirmwareBlockSize, image.size() - off);
    const auto param = static_cast<std::uint8_t>(k & 0xFF);
    n += requestFrame(cmd::BootBlock, param, std::span(image).subspan(off, len)) + replyFrame(param);
  }
  return n + requestFrame(cmd::BootFinish, 0, {}) + replyFrame(0);
}

// Members are built in declaration order, so image, demo and serial exist before link, commands,
// file and loader take references to them.
struct Rig {
  explicit Rig(bool wire) : link(demo.bus, serial), commands(link), loader(commands, file, view) {
    demo.bus.SetWireEmulation(wire);
    link.Enumerate();
    if (link.OpenInterface(0, 115200) != OpenOk) throw std::runtime_error("cannot open the demo adapter");
    // A non-zero result from Open counts as failure.
    if (file.Open(image.path)) throw std::runtime_error("cannot open the image");
  }
  // Passes only if the loader reports success and the simulated reader stores exactly the bytes
  // written to the file.
  bool Upload() { return loader.actStartLoaderExecute().Succeeded() && demo.reader->Firmware().image == image.bytes; }
  ImageFile image;
  sim::DemoRig demo;
  NoSerialPorts serial;
  TInterfList link;
  TReaderCommands commands;
  TFirmwareFile file;
  zat::testing::SilentFirmwareView view;
  TBootLoader loader;
};

void BM_Upload256KiBAt115200(benchmark::State& state) {
  Rig rig(true);
  // Example: 270000 bytes both ways would give 270000 × 10 / 115200 ≈ 23.4 s.
  const double wireS = static_cast<double>(wireBytes(rig.file.BootName, rig.image.bytes)) * 10.0 / Baud;
  double measuredS = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!rig.Upload()) state.SkipWithError("upload failed");
    measuredS += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // With Iterations(1) this is the time of the one upload in each of the three repetitions.
  measuredS /= static_cast<double>(state.iterations());
  state.counters["wire_s"] = wireS;
  state.counters["measured_s"] = measuredS;
  state.counters["ratio"] = measuredS / wireS;
  // The limit is only reported next to ratio; nothing here fails when ratio exceeds it.
  state.counters["limit"] = 1.03;
}
BENCHMARK(BM_Upload256KiBAt115200)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

void BM_Upload256KiB(benchmark::State& state) {
  Rig rig(false);
  for (auto _ : state)
    if (!rig.Upload()) state.SkipWithError("upload failed");
  // Throughput counts the image bytes alone, not framing or replies.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ImageSize));
}
BENCHMARK(BM_Upload256KiB)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
