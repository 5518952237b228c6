// SPDX-License-Identifier: Apache-2.0
#pragma once
// The one switch between the machine's devices and the simulators, used by zatconfig and zatctl.
// A normal start gets the real backends; --demo gets simulated ones for every seam: the USB bus
// holds one adapter with a virtual reader behind it, no serial port is listed or opened, and a
// simulated desktop reader with a tray of cards stands in for the real ones (the DT-K40 library
// and PC/SC readers). This is the only
// product code that names simulator types.
#include "card/DemoCardTray.h"
#include "platform/D2xx.h"
#include "platform/DTK40.h"
#include "platform/DesktopReader.h"
#include "platform/Serial.h"
#include "station/DemoReaders.h"

#include <memory>
#include <string>

namespace zat::sim {
struct DemoRig;
}

namespace zat::app {

struct TBackendOptions {
  bool demo = false;
  // The desktop reader's driver library: a name for the loader's search, or a path.
  std::string desktopLibrary = Dtk40LibraryName;
};

class TBackends {
 public:
  explicit TBackends(TBackendOptions options);
  ~TBackends();
  TBackends(const TBackends&) = delete;
  TBackends& operator=(const TBackends&) = delete;

  bool Demo() const { return FOptions.demo; }
  platform::D2xx& D2xx();
  platform::SerialPorts& Serial();
  // The desktop card reader's library, loaded on first use; null when there is none
  // (DesktopError() then says why).
  TDtk40* Desktop();
  const std::string& DesktopError() const { return FDesktopError; }
  // The PC/SC readers; null in the demo, which keeps its simulated DT-K40 only.
  TDesktopReaderFamily* Pcsc();
  // The demo's card tray; null outside the demo.
  TDemoCardTray* DemoCards();
  // The demo's adapter and virtual reader; null outside the demo.
  sim::DemoRig* DemoRig();
  // The demo's hand that connects readers to its adapter one after the other; null outside the demo.
  TDemoReaders* DemoReaders();

 private:
  struct Real;
  struct Simulated;
  TBackendOptions FOptions;
  std::unique_ptr<Real> FReal;
  std::unique_ptr<Simulated> FSimulated;
  std::unique_ptr<TDtk40> FDesktop;
  std::unique_ptr<TDesktopReaderFamily> FPcsc;
  std::unique_ptr<TDemoCardTray> FTray;
  std::unique_ptr<TDemoReaders> FDemoReaders;
  bool FDesktopLoaded = false;
  std::string FDesktopError;
};

}  // namespace zat::app
