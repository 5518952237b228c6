// SPDX-License-Identifier: Apache-2.0
// zatctl ports: the interfaces with their index.
#include "Session.h"

#include <iostream>

namespace zatctl {

namespace {

int runPorts(Session& s) {
  if (!s.List()) return ExitCannotOpen;
  TInterfList& l = s.Link();
  if (l.Count() == 0) std::cout << "no interfaces\n";
  for (int i = 0; i < l.Count(); ++i)
    std::cout << i << "  " << l[i].Text << (l[i].Descriptor.IntType == LinkUsb ? "  (USB adapter)" : "") << '\n';
  return 0;
}

}  // namespace

void AddPortsCommand(CLI::App& app, Runner& runner) {
  app.add_subcommand("ports", "list the interfaces (USB adapters first, then serial ports)")->callback([&runner] {
    runner = runPorts;
  });
}

}  // namespace zatctl
