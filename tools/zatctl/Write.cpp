// SPDX-License-Identifier: Apache-2.0
// zatctl write: a configuration file written to the reader.
#include "Session.h"
#include "reader/ConfigFile.h"

#include <iostream>

namespace zatctl {

namespace {

int runWrite(Session& s, const std::string& file) {
  ConfigFileData data;
  if (auto code = ReadConfigFile(file, data)) {
    fail(file + ": not written");
    return *code;
  }
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  ApplyConfigFile(data, c.actions.ReaderCfg, c.editor);
  c.actions.actSetCommonConfigExecute();
  if (c.view.lastResult == ResultOk)
    std::cout << "Configuration written to " << c.actions.ReaderCfg.IdentText() << '\n';
  return c.Finish();
}

}  // namespace

void AddWriteCommand(CLI::App& app, Runner& runner) {
  auto file = std::make_shared<std::string>();
  auto* write = app.add_subcommand("write", "write a configuration file (from 'zatctl read --json') to the reader");
  write->add_option("FILE", *file, "configuration file")->required();
  write->callback([&runner, file] { runner = [file](Session& s) { return runWrite(s, *file); }; });
}

}  // namespace zatctl
