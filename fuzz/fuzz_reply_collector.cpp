// SPDX-License-Identifier: Apache-2.0
// Arbitrary byte streams into the reply collector: it must stay inside its buffer whatever
// arrives, and every frame it accepts must carry a good CRC.
#include "link/CRC_8.h"
#include "link/FrameCodec.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zat::ReplyCollector c;
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = data[i];
    const auto e = c.Feed(b);
    if (c.BufPtr < 0 || c.BufPtr > static_cast<int>(zat::RxBufferSize)) std::abort();
    if (e == zat::ReplyCollector::Event::GoodFrame) {
      // The packet and the CRC byte dropped after it check out.
      const auto p = c.Packet();
      std::vector<std::uint8_t> withCrc(p.begin(), p.end());
      withCrc.push_back(c.RBuffer[p.size()]);
      if (zat::Crc8(withCrc) != 0) std::abort();
    }
  }
  return 0;
}
