// SPDX-License-Identifier: Apache-2.0
#include "app/Backends.h"

#include "platform/D2xxLibftdi.h"
#include "platform/PcscReaders.h"
#include "platform/SerialTermios.h"
#include "sim/Demo.h"
#include "sim/NoSerialPorts.h"
#include "sim/SimDesktopReader.h"

namespace zat::app {

struct TBackends::Real {
  platform::LibftdiD2xx d2xx;
  platform::TermiosSerialPorts serial;
};

// Exactly one of Real and Simulated exists, chosen by the constructor from the demo option, and
// each accessor below branches on FSimulated to pick between them.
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
    // FDesktopLoaded is set before loading, so a failed load is not retried: later calls return
    // null, and FDesktopError keeps the message.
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
  // The cast holds because, in the demo, Desktop() always creates a SimDesktopReader; calling it
  // here also loads the desktop reader if nothing has yet.
  if (!FTray) FTray = std::make_unique<sim::DemoCardTray>(static_cast<sim::SimDesktopReader&>(*Desktop()));
  return FTray.get();
}

TDemoReaders* TBackends::DemoReaders() {
  if (!FSimulated) return nullptr;
  if (!FDemoReaders) {
    // Readers numbered from 1001 and named "demo unit 1", "demo unit 2", ...
    auto hand = std::make_unique<sim::DemoReaderHand>(FSimulated->rig.bus, 1001);
    // The counter lives inside this single stored lambda and is pre-incremented, so successive
    // prepared readers get 1, 2, 3 and so on across the hand's whole life.
    hand->Prepare = [unit = 0](const std::shared_ptr<sim::VirtualReader>& r) mutable {
      r->SetName("demo unit " + std::to_string(++unit));
    };
    FDemoReaders = std::move(hand);
  }
  return FDemoReaders.get();
}

sim::DemoRig* TBackends::DemoRig() { return FSimulated ? &FSimulated->rig : nullptr; }

}  // namespace zat::app
