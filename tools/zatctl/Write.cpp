// SPDX-License-Identifier: Apache-2.0
// zatctl write: a configuration file written to the reader, then read back and compared.
#include "Session.h"
#include "base/StrngUtils.h"
#include "reader/ConfigFile.h"

#include <iostream>

namespace zatctl {

namespace {

// Handles the write subcommand: AddWriteCommand fills a shared WriteArgs and, once parsed, stores
// a runner that calls runWrite. runWrite loads the configuration file, and on failure reports it
// as not written and returns the loader's code. Otherwise it opens the reader and applies the
// file's fields to the reader's configuration, including the file's name only under --with-name.
// The common configuration is then written, with read-back unless --no-verify. Fields the reader
// acknowledged but did not take end the run with ExitNotTaken after Finish. The success line is
// printed only for ResultOk, and Finish's code is returned.
struct WriteArgs {
  std::string file;
  bool withName = false;
  bool noVerify = false;
};

int runWrite(Session& s, const WriteArgs& a) {
  ConfigFileData data;
  if (auto code = ReadConfigFile(a.file, data)) {
    fail(a.file + ": not written");
    return *code;
  }
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  ApplyConfigFile(data, c.actions.ReaderCfg, c.editor, a.withName ? TFileRecord::WithName : TFileRecord::FieldsOnly);
  c.actions.VerifyWrites = !a.noVerify;
  c.actions.actSetCommonConfigExecute();
  const TActionReport& r = c.actions.LastReport;
  if (!r.notTaken.empty()) {
    c.Finish();
    fail("the reader " + r.reader + " acknowledged the write but did not take: " + Join(r.notTaken, ", "));
    return ExitNotTaken;
  }
  if (r.code == ResultOk)
    std::cout << "Configuration written to " << r.reader << (r.verified ? ", verified" : "") << '\n';
  return c.Finish();
}

}  // namespace

void AddWriteCommand(CLI::App& app, Runner& runner) {
  auto a = std::make_shared<WriteArgs>();
  auto* write = app.add_subcommand("write",
                                   "write a configuration file's fields (from 'zatctl read --json') to the reader, "
                                   "then read it back and compare; the reader keeps its name and the bytes zatctl "
                                   "does not know");
  write->add_option("FILE", a->file, "configuration file")->required();
  write->add_flag("--with-name", a->withName, "give the reader the file's name too (cloning)");
  write->add_flag("--no-verify", a->noVerify, "do not read the configuration back after writing it");
  write->callback([&runner, a] { runner = [a](Session& s) { return runWrite(s, *a); }; });
}

}  // namespace zatctl
