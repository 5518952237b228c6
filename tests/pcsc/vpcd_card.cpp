// SPDX-License-Identifier: Apache-2.0
// A virtual MIFARE Classic 1K card laid on a vpcd reader for the command-line tests:
//   vpcd_card PORT blank|written|foreign|other NUMBER LIFTFILE
// prints "ready" once vpcd took the card, takes it away when LIFTFILE appears, then prints
// blocks 8 to 11 in hex, one line each (nothing for a card that is not MIFARE).
#include "sim/VpcdCard.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  using namespace zat::sim;
  if (argc != 5) {
    std::fprintf(stderr, "usage: vpcd_card PORT blank|written|foreign|other NUMBER LIFTFILE\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
  const std::string kind = argv[2];
  const auto number = static_cast<std::uint32_t>(std::stoul(argv[3], nullptr, 0));
  std::shared_ptr<MifareClassic1K> card;
  if (kind != "other")
    card = MakeDemoCard(kind == "written"   ? DemoCardKind::Technological
                        : kind == "foreign" ? DemoCardKind::ForeignKeys
                                            : DemoCardKind::Blank,
                        number);
  VpcdCard reader(port);
  if (!reader.Insert(card, card ? MifareClassic1KAtr : ProcessorCardAtr)) {
    std::fprintf(stderr, "vpcd does not listen on port %u\n", port);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (!std::filesystem::exists(argv[4])) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  reader.Remove();
  if (!card) return 0;
  for (int b = 8; b <= 11; ++b) {
    for (std::uint8_t v : card->Block(b)) std::printf("%02X", v);
    std::printf("\n");
  }
  return 0;
}
