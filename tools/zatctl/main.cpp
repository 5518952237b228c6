// zatctl: the reader link and the configuration actions from the command line.
#include "app/VerInf.h"
#include "Commands.h"
#include "Session.h"
#include "reader/ConfigFile.h"
#include "reader/ReaderCommands.h"

#include <CLI/CLI.hpp>

#include <sstream>

namespace {

using namespace zatctl;

int runPorts(Session& s) {
  if (!s.List()) return ExitCannotOpen;
  TInterfList& l = s.Link();
  if (l.Count() == 0) std::cout << "no interfaces\n";
  for (int i = 0; i < l.Count(); ++i)
    std::cout << i << "  " << l[i].Text << (l[i].Descriptor.IntType == LinkUsb ? "  (USB adapter)" : "") << '\n';
  return 0;
}

std::optional<std::vector<std::uint8_t>> parseHex(const std::vector<std::string>& args) {
  std::vector<std::uint8_t> out;
  for (const auto& arg : args) {
    std::string digits;
    for (char c : arg)
      if (c != ':' && c != ',' && c != '-') digits += c;
    if (digits.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
      unsigned v = 0;
      auto [ptr, ec] = std::from_chars(digits.data() + i, digits.data() + i + 2, v, 16);
      if (ec != std::errc() || ptr != digits.data() + i + 2) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(v));
    }
  }
  return out;
}

int runRaw(Session& s, int command, int param, const std::vector<std::string>& hexArgs) {
  const auto data = parseHex(hexArgs);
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
  p.SetCommand(static_cast<std::uint8_t>(command));
  p.SetParam(static_cast<std::uint8_t>(param));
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
  const auto n = static_cast<std::size_t>(std::clamp(dlen - static_cast<int>(PacketHeaderSize), 0, int(PacketDataSize)));
  hexRows(std::cout, std::span<const std::uint8_t>(p.Data()).first(n));
  return 0;
}

void printConfig(std::ostream& out, const TReaderConfig& cfg, const TConfigEditor& editor) {
  out << "Reader  " << cfg.IdentText() << "\n";
  std::string_view group = "-";
  for (const auto& f : ConfigFields()) {
    if (f.group != group) {
      group = f.group;
      out << '\n' << (group.empty() ? std::string_view("Other") : group) << '\n';
    }
    std::string value = FieldValueText(f, editor.Value(f));
    if (f.codec == Codec::Tenths) value += " (x 0.1 s)";
    char line[160];
    std::snprintf(line, sizeof line, "  %-28s %-16s %s%s\n", std::string(f.key).c_str(), value.c_str(),
                  f.caption.empty() ? "" : std::string(f.caption).c_str(), f.visible ? "" : " (hidden)");
    out << line;
  }
}

enum class Format { Text, Json, Raw };

void printRecord(std::ostream& out, Format format, const TReaderConfig& cfg, const TConfigEditor& editor) {
  switch (format) {
    case Format::Json: out << ConfigToJson(cfg, editor); break;
    case Format::Raw: hexRows(out, cfg.Bytes); break;
    case Format::Text: printConfig(out, cfg, editor); break;
  }
}

struct ConfigCommand {
  Session& s;
  ConsoleView view;
  TConfigEditor editor;
  TConfigActions actions;
  explicit ConfigCommand(Session& session) : s(session), actions(session.Link(), editor, view, view) {}

  // The last result as the exit code, with its text.
  int Finish() {
    s.Link().CloseInterface();
    if (view.lastResult != ResultOk) fail(resultText(view.lastResult, s.Opt().timeout));
    return view.lastResult;
  }
};

int runRead(Session& s, bool production, Format format, const std::string& outFile) {
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  if (production) c.actions.actGetProductionConfigExecute();
  if (!c.actions.ReadReaderResult) return c.Finish();
  Output out(outFile);
  printRecord(out.Stream(), format, c.actions.ReaderCfg, c.editor);
  return c.Finish();
}

int runReset(Session& s) {
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  c.actions.actResetToDefaultConfigExecute();
  if (c.actions.ReadReaderResult) {
    std::cout << "Reset to the reader's default configuration:\n";
    printConfig(std::cout, c.actions.ReaderCfg, c.editor);
  }
  return c.Finish();
}

int runWrite(Session& s, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fail("cannot read " + file);
    return ExitBadFile;
  }
  std::stringstream text;
  text << in.rdbuf();
  const auto parsed = ConfigFromJson(text.str());
  if (!parsed.data) {
    for (const auto& e : parsed.errors) fail(file + ": " + e);
    fail(file + ": not written: the file has " + std::to_string(parsed.errors.size()) + " error(s)");
    return ExitBadFile;
  }
  ConfigCommand c(s);
  if (auto code = s.OpenReader(c.actions)) return *code;
  ApplyConfigFile(*parsed.data, c.actions.ReaderCfg, c.editor);
  c.actions.actSetCommonConfigExecute();
  if (c.view.lastResult == ResultOk) std::cout << "Configuration written to " << c.actions.ReaderCfg.IdentText() << '\n';
  return c.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zatctl: configure a ZAT-xx card reader through its USB interface adapter or a serial port"};
  app.require_subcommand(1);
  // The version of the programs' own version information, which this program carries too.
  app.set_version_flag("--version", "zatctl " + zat::OwnVersionInfo().FileVersion());
  Options o;
  app.add_flag("--demo", o.demo, "use a simulated adapter with a virtual reader behind it (no hardware)");
  app.add_option("--port", o.port, "interface: index or name from 'zatctl ports', or a serial device path");
  app.add_option("--timeout", o.timeout, "read time-out in ms (50 to 1000)")->check(CLI::Range(50, 1000));
  app.add_flag("--trace", o.trace, "print every frame written and collected, in hex, to standard error");

  Runner runner;
  app.add_subcommand("ports", "list the interfaces (USB adapters first, then serial ports)")
      ->callback([&] { runner = runPorts; });

  auto* raw = app.add_subcommand("raw", "send one packet and print the reply; exit code = result code");
  int command = 0, param = 0;
  std::vector<std::string> hexArgs;
  raw->add_option("CMD", command, "command code (decimal or 0x..)")->required()->check(CLI::Range(0, 255));
  raw->add_option("--param", param, "parameter byte")->check(CLI::Range(0, 255));
  raw->add_option("HEX", hexArgs, "data bytes in hexadecimal");
  raw->callback([&] { runner = [&](Session& s) { return runRaw(s, command, param, hexArgs); }; });

  bool json = false, rawRecord = false;
  std::string outFile;
  auto format = [&] { return json ? Format::Json : rawRecord ? Format::Raw : Format::Text; };
  auto* read = app.add_subcommand("read", "read the reader's configuration and print every field");
  auto* production = app.add_subcommand("production", "read the configuration written at production");
  for (auto* sub : {read, production}) {
    auto* j = sub->add_flag("--json", json, "print as a configuration file (for 'zatctl write')");
    sub->add_flag("--raw", rawRecord, "print the 120 record bytes in hex")->excludes(j);
    sub->add_option("-o,--output", outFile, "write to this file instead of standard output");
  }
  read->callback([&] { runner = [&](Session& s) { return runRead(s, false, format(), outFile); }; });
  production->callback([&] { runner = [&](Session& s) { return runRead(s, true, format(), outFile); }; });
  app.add_subcommand("reset", "reset the reader to its default configuration")->callback([&] { runner = runReset; });
  auto* write = app.add_subcommand("write", "write a configuration file (from 'zatctl read --json') to the reader");
  std::string inFile;
  write->add_option("FILE", inFile, "configuration file")->required();
  write->callback([&] { runner = [&](Session& s) { return runWrite(s, inFile); }; });
  AddCommands(app, runner);

  app.footer(
      "Exit codes: 0 success; 2..5 the link's result codes (2 unusable link, 3 not open, 4 write failed, "
      "5 no reply); 10 no reader found; 11 invalid configuration file; 12 interface cannot be opened; "
      "13 no such interface; 14 bad arguments.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  try {
    Session session(o);
    return runner(session);
  } catch (const std::exception& e) {
    fail(e.what());
    return ExitUsage;
  }
}
