// SPDX-License-Identifier: Apache-2.0
// zatctl raw: one packet sent, the reply printed.
#include "HexArgs.h"
#include "Session.h"
#include "reader/ReaderCommands.h"

#include <algorithm>
#include <iostream>

namespace zatctl {

namespace {

struct RawArgs {
  int command = 0;
  int param = 0;
  std::vector<std::string> hex;
};

int runRaw(Session& s, const RawArgs& a) {
  const auto data = parseHex(a.hex, PacketDataSize);
  if (!data) {
    fail("data bytes must be hexadecimal pairs, such as 0A FF 3e or 0aff3e");
    return ExitUsage;
  }
  if (data->size() > PacketDataSize) {
    fail("at most " + std::to_string(PacketDataSize) + " data bytes fit a packet");
    return ExitUsage;
  }
  if (auto code = s.OpenRaw()) return *code;
  TReaderPacket p;
  p.SetLength(static_cast<std::uint16_t>(data->size()));
  p.SetCommand(static_cast<std::uint8_t>(a.command));
  p.SetParam(static_cast<std::uint8_t>(a.param));
  std::copy(data->begin(), data->end(), p.Data().begin());
  int dlen = static_cast<int>(PacketHeaderSize + data->size());
  const int r = s.Link().Send(p.Bytes, dlen);
  s.Link().CloseInterface();
  if (r != ResultOk) {
    fail(resultText(r, s.Opt().timeout));
    return r;
  }
  std::cout << "reply: length " << p.Length() << ", command/status " << int(p.Command()) << " (0x" << std::hex
            << std::uppercase << int(p.Command()) << std::dec << "), parameter " << int(p.Param()) << '\n';
  const auto n =
      static_cast<std::size_t>(std::clamp(dlen - static_cast<int>(PacketHeaderSize), 0, int(PacketDataSize)));
  hexRows(std::cout, std::span<const std::uint8_t>(p.Data()).first(n));
  return 0;
}

}  // namespace

void AddRawCommand(CLI::App& app, Runner& runner) {
  auto a = std::make_shared<RawArgs>();
  auto* raw = app.add_subcommand("raw", "send one packet and print the reply; exit code = result code");
  raw->add_option("CMD", a->command, "command code (decimal or 0x..)")->required()->check(CLI::Range(0, 255));
  raw->add_option("--param", a->param, "parameter byte")->check(CLI::Range(0, 255));
  raw->add_option("HEX", a->hex, "data bytes in hexadecimal");
  raw->callback([&runner, a] { runner = [a](Session& s) { return runRaw(s, *a); }; });
}

}  // namespace zatctl
