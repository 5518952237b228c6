// SPDX-License-Identifier: Apache-2.0
// zatctl read / production: the reader's configuration (or the one written at production) printed
// as text, as a configuration file or as the record's bytes.
#include "Session.h"
#include "base/StrngUtils.h"
#include "reader/ConfigFile.h"

#include <cstdio>
#include <sstream>

namespace zatctl {

namespace {

enum class Format { Text, Json, Raw };

struct ReadArgs {
  bool json = false;
  bool raw = false;
  std::string output;
  Format format() const { return json ? Format::Json : raw ? Format::Raw : Format::Text; }
};

void printRecord(std::ostream& out, Format format, const TReaderConfig& cfg, const TConfigEditor& editor) {
  switch (format) {
    case Format::Json: out << ConfigToJson(cfg, editor); break;
    case Format::Raw: hexRows(out, cfg.Bytes); break;
    case Format::Text: PrintConfig(out, cfg, editor); break;
  }
}

int runRead(Session& s, bool production, const ReadArgs& a) {
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  if (production) c.actions.actGetProductionConfigExecute();
  if (!c.actions.ReadReaderResult) return c.Finish();
  std::ostringstream text;
  printRecord(text, a.format(), c.actions.ReaderCfg, c.editor);
  const int code = c.Finish();
  if (code != ResultOk) return code;
  if (auto failed = WriteOutput(a.output, text.str())) return *failed;
  return 0;
}

}  // namespace

void PrintConfig(std::ostream& out, const TReaderConfig& cfg, const TConfigEditor& editor) {
  out << "Reader  " << cfg.IdentText() << "\n";
  const GroupDef* group = nullptr;
  for (const auto& f : ConfigFields()) {
    if (&GroupOf(f) != group) {
      group = &GroupOf(f);
      out << '\n' << (group->title.empty() ? std::string("Other") : WithoutMnemonic(group->title)) << '\n';
    }
    std::string value = FieldValueText(f, editor.Value(f));
    if (f.codec == Codec::Tenths) value += " (x 0.1 s)";
    char line[160];
    std::snprintf(line, sizeof line, "  %-28s %-16s %s%s\n", std::string(f.key).c_str(), value.c_str(),
                  f.caption.empty() ? "" : std::string(f.caption).c_str(), f.visible ? "" : " (hidden)");
    out << line;
  }
}

void AddReadCommands(CLI::App& app, Runner& runner) {
  auto a = std::make_shared<ReadArgs>();
  auto* read = app.add_subcommand("read", "read the reader's configuration and print every field");
  auto* production = app.add_subcommand("production", "read the configuration written at production");
  for (auto* sub : {read, production}) {
    auto* j = sub->add_flag("--json", a->json, "print as a configuration file (for 'zatctl write')");
    sub->add_flag("--raw", a->raw, "print the 120 record bytes in hex")->excludes(j);
    sub->add_option("-o,--output", a->output, "write to this file (replaced whole) instead of standard output");
  }
  read->callback([&runner, a] { runner = [a](Session& s) { return runRead(s, false, *a); }; });
  production->callback([&runner, a] { runner = [a](Session& s) { return runRead(s, true, *a); }; });
}

}  // namespace zatctl
