// SPDX-License-Identifier: Apache-2.0
// Soak: in one process, open/close cycles of each interface kind (the simulated adapter, a
// pseudo-terminal, the virtual chip on the real USB stack) and firmware uploads through the
// chip must leave the open files, the threads and the resident memory where they started.
// Prints the figures; exits 1 when one did not come back.
//   usb_soak [CYCLES [UPLOADS]]      (10000 and 100 by default)
#include "Preload.h"
#include "SilentFirmwareView.h"
#include "VirtualChip.h"
#include "firmware/BootLoader.h"
#include "link/PortInterface.h"
#include "platform/D2xxLibftdi.h"
#include "platform/SerialTermios.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"
#include "sim/PtyReaderHost.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace zat;
namespace fs = std::filesystem;

struct Figures {
  long files = 0;
  long threads = 0;
  long rssKb = 0;
};

long statusField(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  long value = 0;
  while (status >> name) {
    if (name == key) {
      status >> value;
      return value;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

Figures now() {
  Figures f;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++f.files;
  f.threads = statusField("Threads:");
  f.rssKb = statusField("VmRSS:");
  return f;
}

// Resident memory may move by a few pages of the allocator's; more than this is a leak.
constexpr long RssSlackKb = 1024;
bool allBack = true;

// Runs a few cycles first so that what is made once (libusb's context, pools) exists before the
// figures are taken.
void phase(const char* name, int cycles, const std::function<bool()>& cycle) {
  for (int i = 0; i < 20; ++i)
    if (!cycle()) {
      std::printf("%-34s FAILED in warm-up cycle %d\n", name, i);
      allBack = false;
      return;
    }
  const Figures before = now();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < cycles; ++i) {
    if (!cycle()) {
      std::printf("%-34s FAILED in cycle %d\n", name, i);
      allBack = false;
      return;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const Figures after = now();
  const bool back =
      after.files == before.files && after.threads == before.threads && after.rssKb - before.rssKb <= RssSlackKb;
  allBack = allBack && back;
  if (after.files != before.files) {
    // What is open now, for the hunt.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      std::printf("  fd %s -> %s\n", e.path().filename().c_str(), fs::read_symlink(e.path(), ec).c_str());
    }
  }
  std::printf("%-34s %6d cycles %8.1f s  files %ld -> %ld  threads %ld -> %ld  RSS %ld -> %ld kB  %s\n", name, cycles,
              seconds, before.files, after.files, before.threads, after.threads, before.rssKb, after.rssKb,
              back ? "ok" : "NOT BACK");
}

bool openClose(TInterfList& link, int index) {
  if (link.OpenInterface(index, 115200) != OpenOk) return false;
  return link.CloseInterface() == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!usbtest::RunUnderPreload(argv)) return 2;
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int uploads = argc > 2 ? std::atoi(argv[2]) : 100;
  std::printf("start: files %ld, threads %ld, RSS %ld kB\n", now().files, now().threads, now().rssKb);

  {
    sim::DemoRig rig;
    sim::NoSerialPorts serial;
    TInterfList link(rig.bus, serial);
    link.Enumerate();
    phase("simulated adapter open/close", cycles, [&] { return openClose(link, 0); });
  }
  {
    sim::PtyReaderHost host(std::make_shared<sim::VirtualReader>());
    sim::SimD2xxBus noAdapters;
    noAdapters.FailListing(true);
    const auto sysfs = fs::temp_directory_path() / ("zat-soak-" + std::to_string(::getpid()));
    fs::create_directories(sysfs);
    platform::TermiosSerialPorts serial(sysfs.string(), "/dev");
    TInterfList link(noAdapters, serial);
    link.Enumerate();
    // umockdev's preload keeps a socket for every open of a name under /dev (a leak of the test
    // tool, not ours: without the preload the same cycles leave the files as they were). The
    // port is opened through a link of ours, which the preload does not look at.
    const auto port = sysfs / "ttySOAK";
    fs::create_symlink(host.SlaveName(), port);
    link.Add(port.string(), TInterfaceDescriptor(LinkSerial, {}));
    phase("pseudo-terminal open/close", cycles, [&] { return openClose(link, link.Count() - 1); });
    fs::remove_all(sysfs);
  }
  {
    usbtest::UsbTestbed bed;
    auto reader = std::make_shared<sim::VirtualReader>();
    usbtest::ChipOptions options;
    options.serial = sim::DemoAdapterSerial;
    usbtest::VirtualChip chip(bed, 2, options, reader);
    platform::LibftdiD2xx d2xx;
    sim::NoSerialPorts serial;
    TInterfList link(d2xx, serial);
    link.Enumerate();
    phase("virtual chip open/close", cycles, [&] { return openClose(link, 0); });

    // Uploads: a block of code and a block of 0xFF padding (a 1031-byte frame) each.
    const auto dir = fs::temp_directory_path() / ("zat-soak-fw-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<char> image(1024, '\xFF');
    for (int i = 0; i < 512; ++i) image[static_cast<std::size_t>(i)] = static_cast<char>(i * 7);
    std::ofstream(dir / "fw.kfw", std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    zat::testing::SilentFirmwareView view;
    TFirmwareFile file;
    if (!actOpenFileExecute(file, view, std::optional(dir / "fw.kfw"))) return 1;
    TReaderCommands commands(link);
    if (link.OpenInterface(0, 115200) != OpenOk) return 1;
    phase("firmware upload through the chip", uploads, [&] {
      TBootLoader loader(commands, file, view);
      return loader.actStartLoaderExecute().Succeeded();
    });
    link.CloseInterface();
    fs::remove_all(dir);
  }
  std::printf("end: files %ld, threads %ld, RSS %ld kB\n", now().files, now().threads, now().rssKb);
  std::printf(allBack ? "soak: everything came back\n" : "soak: something did not come back\n");
  return allBack ? 0 : 1;
}
