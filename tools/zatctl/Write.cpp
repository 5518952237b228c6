// SPDX-License-Identifier: Apache-2.0
// zatctl write: a configuration file written to the reader.
#include "Session.h"
#include "reader/ConfigFile.h"

#include <iostream>

namespace zatctl {

namespace {

int runWrite(Session& s, const std::string& file, bool withName) {
  ConfigFileData data;
  if (auto code = ReadConfigFile(file, data)) {
    fail(file + ": not written");
    return *code;
  }
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  ApplyConfigFile(data, c.actions.ReaderCfg, c.editor, withName ? TFileRecord::WithName : TFileRecord::FieldsOnly);
  c.actions.actSetCommonConfigExecute();
  if (c.view.lastResult == ResultOk)
    std::cout << "Configuration written to " << c.actions.ReaderCfg.IdentText() << '\n';
  return c.Finish();
}

}  // namespace

void AddWriteCommand(CLI::App& app, Runner& runner) {
  struct WriteArgs {
    std::string file;
    bool withName = false;
  };
  auto a = std::make_shared<WriteArgs>();
  auto* write = app.add_subcommand("write",
                                   "write a configuration file's fields (from 'zatctl read --json') to the reader; "
                                   "the reader keeps its name and the bytes zatctl does not know");
  write->add_option("FILE", a->file, "configuration file")->required();
  write->add_flag("--with-name", a->withName, "give the reader the file's name too (cloning)");
  write->callback([&runner, a] { runner = [a](Session& s) { return runWrite(s, a->file, a->withName); }; });
}

}  // namespace zatctl
