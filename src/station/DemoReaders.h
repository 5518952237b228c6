// SPDX-License-Identifier: Apache-2.0
#pragma once
// The demo's hand at the adapter: it connects a new reader (each one with a serial number of its
// own) and takes it away again, so that the station can be tried without hardware. Only the
// demo mode provides one; the station dialog offers its button when it is there.
#include <string>

namespace zat {

class TDemoReaders {
 public:
  virtual ~TDemoReaders() = default;
  // Connects a new reader in place of the one there (if any).
  virtual void Plug() = 0;
  virtual void Pull() = 0;
  virtual bool Plugged() const = 0;
};

}  // namespace zat
