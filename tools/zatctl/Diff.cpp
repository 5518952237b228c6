// SPDX-License-Identifier: Apache-2.0
// zatctl diff: the fields in which the reader's configuration and a configuration file differ.
#include "Session.h"
#include "reader/ConfigFile.h"

#include <iostream>
#include <sstream>

namespace zatctl {

namespace {

int runDiff(Session& s, const std::string& file) {
  ConfigFileData data;
  if (auto code = ReadConfigFile(file, data)) return *code;
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  std::ostringstream out;
  const auto different = c.editor.DifferentFrom(data.values);
  for (const FieldDef* f : different)
    out << f->key << '\t' << FieldValueText(*f, c.editor.Value(*f)) << '\t'
        << FieldValueText(*f, data.values[static_cast<std::size_t>(FieldIndex(*f))]) << '\n';
  if (const int code = c.Finish(); code != ResultOk) return code;
  if (auto failed = WriteOutput("", out.str())) return *failed;
  return different.empty() ? 0 : ExitDifferent;
}

}  // namespace

void AddDiffCommand(CLI::App& app, Runner& runner) {
  auto file = std::make_shared<std::string>();
  auto* diff = app.add_subcommand("diff",
                                  "compare the reader's configuration with a configuration file: one line per field "
                                  "that differs (key, reader's value, file's value, separated by tabs); exit code 0 "
                                  "when none differs, 1 when some do");
  diff->add_option("FILE", *file, "configuration file")->required();
  diff->callback([&runner, file] { runner = [file](Session& s) { return runDiff(s, *file); }; });
}

}  // namespace zatctl
