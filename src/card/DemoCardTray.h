// SPDX-License-Identifier: Apache-2.0
#pragma once
// The demo's hand over its simulated desktop reader: it lays simulated cards on the reader and
// takes them away again. Only the demo mode provides one; the card dialog offers its buttons when
// it is there, and nothing else of the product needs to know what lies behind it.
namespace zat {

enum class TDemoCard {
  Blank,    // transport keys: written as a new technological card
  Written,  // a technological card written before: re-written through key B
  Foreign,  // other keys in the card's sector: refused and left as it was
};

class TDemoCardTray {
 public:
  virtual ~TDemoCardTray() = default;
  // Lays a card of this kind (each with a UID of its own) in place of the one lying there.
  virtual void Lay(TDemoCard kind) = 0;
  virtual void Lift() = 0;
};

}  // namespace zat
