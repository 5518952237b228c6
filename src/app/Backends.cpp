// SPDX-License-Identifier: Apache-2.0
#include "app/Backends.h"

#include "platform/D2xxLibftdi.h"
#include "platform/PcscReaders.h"
#include "platform/SerialTermios.h"
#include "reader/ReaderConfig.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"
#include "sim/SimDesktopReader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zat::app {

struct TBackends::Real {
  platform::LibftdiD2xx d2xx;
  platform::TermiosSerialPorts serial;
};

namespace {

// Readers for the demo's adapter, numbered from 1001; the adapter is unplugged while none is
// connected, as when the engineer pulls the adapter out with the reader.
class DemoReaderHand final : public TDemoReaders {
 public:
  explicit DemoReaderHand(sim::DemoRig& rig) : FRig(rig) {}
  std::string Plug() override {
    auto reader = std::make_shared<sim::VirtualReader>();
    auto ident = reader->Ident();
    const std::int32_t number = FNumber++;
    std::memcpy(ident.data() + 5, &number, sizeof number);  // little-endian, as the reader keeps it
    reader->SetIdent(ident);
    auto config = reader->Config();
    const std::string name = "demo unit " + std::to_string(number - 1000);
    std::fill(config.begin(), config.begin() + 20, 0);
    std::memcpy(config.data(), name.data(), std::min<std::size_t>(name.size(), 20));
    reader->SetConfig(config);
    FRig.bus.Unplug(0);
    FRig.bus.SetReader(0, reader);
    FRig.bus.Replug(0);
    FPlugged = true;
    TReaderConfig record;
    record.StoreIdent(reader->Ident());
    return record.SerialText();
  }
  void Pull() override {
    FRig.bus.Unplug(0);
    FRig.bus.SetReader(0, nullptr);
    FPlugged = false;
  }
  bool Plugged() const override { return FPlugged; }

 private:
  sim::DemoRig& FRig;
  std::int32_t FNumber = 1001;
  std::atomic<bool> FPlugged{true};  // the demo starts with its own reader connected
};

}  // namespace

struct TBackends::Simulated {
  sim::DemoRig rig;
  sim::NoSerialPorts serial;
};

TBackends::TBackends(TBackendOptions options) : FOptions(std::move(options)) {
  if (FOptions.demo) FSimulated = std::make_unique<Simulated>();
  else FReal = std::make_unique<Real>();
}

TBackends::~TBackends() = default;

platform::D2xx& TBackends::D2xx() {
  return FSimulated ? static_cast<platform::D2xx&>(FSimulated->rig.bus) : FReal->d2xx;
}

platform::SerialPorts& TBackends::Serial() {
  return FSimulated ? static_cast<platform::SerialPorts&>(FSimulated->serial) : FReal->serial;
}

TDtk40* TBackends::Desktop() {
  if (!FDesktopLoaded) {
    FDesktopLoaded = true;
    if (FSimulated) {
      FDesktop = std::make_unique<sim::SimDesktopReader>();
    } else {
      auto loaded = LoadDtk40(FOptions.desktopLibrary);
      FDesktop = std::move(loaded.Library);
      FDesktopError = std::move(loaded.Error);
    }
  }
  return FDesktop.get();
}

TDesktopReaderFamily* TBackends::Pcsc() {
  if (FSimulated) return nullptr;
  if (!FPcsc) FPcsc = std::make_unique<platform::PcscReaders>();
  return FPcsc.get();
}

TDemoCardTray* TBackends::DemoCards() {
  if (!FSimulated) return nullptr;
  if (!FTray) FTray = std::make_unique<sim::DemoCardTray>(static_cast<sim::SimDesktopReader&>(*Desktop()));
  return FTray.get();
}

TDemoReaders* TBackends::DemoReaders() {
  if (!FSimulated) return nullptr;
  if (!FDemoReaders) FDemoReaders = std::make_unique<DemoReaderHand>(FSimulated->rig);
  return FDemoReaders.get();
}

sim::DemoRig* TBackends::DemoRig() { return FSimulated ? &FSimulated->rig : nullptr; }

}  // namespace zat::app
