// SPDX-License-Identifier: Apache-2.0
// zatctl reset: the reader back to its default configuration, which is then printed.
#include "Session.h"

#include <iostream>

namespace zatctl {

namespace {

int runReset(Session& s) {
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  c.actions.actResetToDefaultConfigExecute();
  if (c.actions.ReadReaderResult) {
    std::cout << "Reset to the reader's default configuration:\n";
    PrintConfig(std::cout, c.actions.ReaderCfg, c.editor);
  }
  return c.Finish();
}

}  // namespace

void AddResetCommand(CLI::App& app, Runner& runner) {
  app.add_subcommand("reset", "reset the reader to its default configuration")->callback([&runner] {
    runner = runReset;
  });
}

}  // namespace zatctl
