// zatctl: the reader link and the configuration actions from the command line.
#include "link/PortInterface.h"
#include "platform/Backends.h"
#include "reader/ConfigActions.h"
#include "reader/ConfigFile.h"
#include "reader/ReaderCommands.h"
#include "sim/Demo.h"

#include <CLI/CLI.hpp>

#include <grp.h>
#include <sys/stat.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <variant>
#include <string>
#include <vector>

namespace {

using namespace zat;

// Exit codes besides the link's result codes (2 to 5) and the reader's status bytes.
constexpr int ExitReaderNotFound = 10;
constexpr int ExitBadFile = 11;
constexpr int ExitCannotOpen = 12;
constexpr int ExitNoSuchPort = 13;
constexpr int ExitUsage = 14;

struct Options {
  bool demo = false;
  std::string port;
  int timeout = DefaultReadTimeoutMs;
  bool trace = false;
};

std::string hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

void hexRows(std::ostream& out, std::span<const std::uint8_t> bytes) {
  char off[32];
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    std::snprintf(off, sizeof off, "  %04zX  ", i);
    out << off << hex(bytes.subspan(i, std::min<std::size_t>(16, bytes.size() - i))) << '\n';
  }
}

void fail(const std::string& message) { std::cerr << "zatctl: " << message << '\n'; }

// Who may open a device: its group, so that the message can name it.
std::string groupOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  const group* g = getgrgid(st.st_gid);
  return g ? g->gr_name : std::to_string(st.st_gid);
}

std::string openFailureText(const TInterfList::Item& item, std::error_code ec) {
  const std::string& name = item.Text;
  if (ec == std::errc::device_or_resource_busy) return name + " is in use by another program";
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::no_such_device)
    return name + " is gone (unplugged?)";
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
    if (item.Descriptor.IntType == LinkUsb)
      return "no permission to open " + name +
             ": install the udev rule for the adapter (a file /etc/udev/rules.d/60-zat-adapter.rules "
             "with the line SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", ATTRS{idProduct}==\"e3b1\", "
             "MODE=\"0660\", TAG+=\"uaccess\"), then plug the adapter in again";
    const std::string grp = groupOf(name);
    return "no permission to open " + name +
           (grp.empty() ? std::string(": ask for access to the device")
                        : ": add your user to the group '" + grp + "' (usermod -aG " + grp + " $USER) and log in again");
  }
  return "cannot open " + name + (ec ? ": " + ec.message() : std::string());
}

std::string resultText(int r, int timeoutMs) {
  switch (r) {
    case ResultNotOpen: return "no interface is open";
    case ResultBadLinkType: return "the interface cannot carry requests";
    case ResultWriteFailed: return "writing the request failed (adapter unplugged?)";
    case ResultTimeout: return "no reply from the reader within " + std::to_string(timeoutMs) + " ms";
    default: return "result code " + std::to_string(r);
  }
}

// What the main window would show, for a terminal: results are kept, messages printed.
struct ConsoleView final : TReaderView, TMessages {
  int lastResult = 0;
  int ShowResult(int code) override { return lastResult = code; }
  void ShowIdent(const std::string&) override {}
  void ShowPortState(bool) override {}
  void ShowMessage(const std::string& text) override { fail(text); }
};

// The link with the backends the options choose.
class Session {
 public:
  explicit Session(const Options& o) : FOpt(o) {
    if (o.demo) FRig = std::make_unique<sim::DemoRig>();
    platform::D2xx& d2xx = FRig ? static_cast<platform::D2xx&>(FRig->bus) : platform::SystemD2xx();
    FLink = std::make_unique<TInterfList>(d2xx, platform::SystemSerialPorts());
    FLink->SetReadTimeout(o.timeout);
  }

  TInterfList& Link() { return *FLink; }
  const Options& Opt() const { return FOpt; }

  bool List() {
    try {
      FLink->Enumerate();
      return true;
    } catch (const std::exception& e) {
      fail(std::string("cannot list the interfaces: ") + e.what());
      return false;
    }
  }

  // The chosen interface's index, or the exit code when there is none.
  std::variant<int, int> Choose() {
    if (!List()) return std::variant<int, int>(std::in_place_index<1>, ExitCannotOpen);
    const int i = Pick();
    if (i < 0) return std::variant<int, int>(std::in_place_index<1>, ExitNoSuchPort);
    if (FOpt.trace) {
      FLink->SetTrace([](TraceKind kind, std::span<const std::uint8_t> frame) {
        static std::mutex m;
        std::lock_guard lk(m);
        const char* tag = kind == TraceKind::Written ? "> " : kind == TraceKind::ReplyGood ? "< " : "<! ";
        std::cerr << tag << hex(frame) << (kind == TraceKind::ReplyBad ? "  (bad CRC, dropped)" : "") << '\n';
      });
    }
    return std::variant<int, int>(std::in_place_index<0>, i);
  }

  // Opens the chosen interface without looking for a reader; the exit code on failure.
  std::optional<int> OpenRaw() {
    const auto choice = Choose();
    if (choice.index() == 1) return std::get<1>(choice);
    const int index = std::get<0>(choice);
    if (FLink->OpenInterface(index, LinkBaudRate) == OpenOk) return std::nullopt;
    fail(openFailureText((*FLink)[index], FLink->LastOpenError()));
    return ExitCannotOpen;
  }

  // Opens the chosen interface as the main window does: reads the configuration, then checks the
  // identification. The exit code on failure.
  std::optional<int> OpenReader(TConfigActions& actions) {
    const auto choice = Choose();
    if (choice.index() == 1) return std::get<1>(choice);
    const int index = std::get<0>(choice);
    switch (actions.OpenReader(index)) {
      case TConfigActions::OpenOutcome::Opened: return std::nullopt;
      case TConfigActions::OpenOutcome::InterfaceFailed:
        fail(openFailureText((*FLink)[index], FLink->LastOpenError()));
        return ExitCannotOpen;
      case TConfigActions::OpenOutcome::ReaderNotFound:
        fail("no reader answers on " + (*FLink)[index].Text);
        return ExitReaderNotFound;
    }
    return ExitReaderNotFound;
  }

 private:
  int Pick() {
    TInterfList& l = *FLink;
    if (FOpt.port.empty()) {
      if (l.Count() == 0) fail("no interface found: plug in the USB adapter, or name a port with --port");
      return l.Count() > 0 ? 0 : -1;
    }
    const std::string& p = FOpt.port;
    if (std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); })) {
      int i = -1;
      std::from_chars(p.data(), p.data() + p.size(), i);
      if (i >= 0 && i < l.Count()) return i;
      fail("no interface with index " + p + " (see 'zatctl ports')");
      return -1;
    }
    if (const int i = l.IndexOf(p); i >= 0) return i;
    // A serial device that is not in the list, a pseudo-terminal for instance.
    struct stat st {};
    if (p.front() == '/' && stat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
      l.Add(p, TInterfaceDescriptor(LinkSerial, {}));
      return l.Count() - 1;
    }
    fail("unknown port '" + p + "' (see 'zatctl ports')");
    return -1;
  }

  Options FOpt;
  std::unique_ptr<sim::DemoRig> FRig;
  std::unique_ptr<TInterfList> FLink;
};

// Output to a file (-o) or standard output.
class Output {
 public:
  explicit Output(const std::string& file) {
    if (!file.empty()) {
      FFile.open(file, std::ios::binary | std::ios::trunc);
      if (!FFile) throw std::runtime_error("cannot write " + file);
    }
  }
  std::ostream& Stream() { return FFile.is_open() ? static_cast<std::ostream&>(FFile) : std::cout; }

 private:
  std::ofstream FFile;
};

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
  Options o;
  app.add_flag("--demo", o.demo, "use a simulated adapter with a virtual reader behind it (no hardware)");
  app.add_option("--port", o.port, "interface: index or name from 'zatctl ports', or a serial device path");
  app.add_option("--timeout", o.timeout, "read time-out in ms (50 to 1000)")->check(CLI::Range(50, 1000));
  app.add_flag("--trace", o.trace, "print every frame written and collected, in hex, to standard error");

  app.add_subcommand("ports", "list the interfaces (USB adapters first, then serial ports)");

  auto* raw = app.add_subcommand("raw", "send one packet and print the reply; exit code = result code");
  int command = 0, param = 0;
  std::vector<std::string> hexArgs;
  raw->add_option("CMD", command, "command code (decimal or 0x..)")->required()->check(CLI::Range(0, 255));
  raw->add_option("--param", param, "parameter byte")->check(CLI::Range(0, 255));
  raw->add_option("HEX", hexArgs, "data bytes in hexadecimal");

  bool json = false, rawRecord = false;
  std::string outFile;
  auto* read = app.add_subcommand("read", "read the reader's configuration and print every field");
  auto* production = app.add_subcommand("production", "read the configuration written at production");
  for (auto* sub : {read, production}) {
    auto* j = sub->add_flag("--json", json, "print as a configuration file (for 'zatctl write')");
    sub->add_flag("--raw", rawRecord, "print the 120 record bytes in hex")->excludes(j);
    sub->add_option("-o,--output", outFile, "write to this file instead of standard output");
  }
  app.add_subcommand("reset", "reset the reader to its default configuration");
  auto* write = app.add_subcommand("write", "write a configuration file (from 'zatctl read --json') to the reader");
  std::string inFile;
  write->add_option("FILE", inFile, "configuration file")->required();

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
    const Format format = json ? Format::Json : rawRecord ? Format::Raw : Format::Text;
    if (app.got_subcommand("ports")) return runPorts(session);
    if (app.got_subcommand("raw")) return runRaw(session, command, param, hexArgs);
    if (app.got_subcommand("read")) return runRead(session, false, format, outFile);
    if (app.got_subcommand("production")) return runRead(session, true, format, outFile);
    if (app.got_subcommand("reset")) return runReset(session);
    return runWrite(session, inFile);
  } catch (const std::exception& e) {
    fail(e.what());
    return ExitUsage;
  }
}
