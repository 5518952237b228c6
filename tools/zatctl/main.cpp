// zatctl: the reader link from the command line.
#include "link/PortInterface.h"
#include "platform/Backends.h"
#include "reader/ReaderCommands.h"
#include "sim/Demo.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <grp.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace zat;

constexpr int LinkBaud = 115200;
// Exit codes of failures before any request: those of OpenInterface.
constexpr int ExitCannotOpen = OpenFailed;
constexpr int ExitNoSuchPort = OpenBadItem;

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
  if (ec == std::errc::device_or_resource_busy)
    return name + " is in use by another program";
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
                        : ": add your user to the group '" + grp + "' (usermod -aG " + grp +
                              " $USER) and log in again");
  }
  return "cannot open " + name + (ec ? ": " + ec.message() : std::string());
}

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

  // Lists the interfaces; false (with a message) when the list cannot be read.
  bool List() {
    try {
      FLink->Enumerate();
      return true;
    } catch (const std::exception& e) {
      fail(std::string("cannot list the interfaces: ") + e.what());
      return false;
    }
  }

  // Opens the chosen interface; the exit code on failure.
  std::optional<int> Open() {
    if (!List()) return ExitCannotOpen;
    const int index = Choose();
    if (index < 0) return ExitNoSuchPort;
    if (FOpt.trace) {
      FLink->SetTrace([](TraceKind kind, std::span<const std::uint8_t> frame) {
        static std::mutex m;
        std::lock_guard lk(m);
        const char* tag = kind == TraceKind::Written ? "> " : kind == TraceKind::ReplyGood ? "< " : "<! ";
        std::cerr << tag << hex(frame) << (kind == TraceKind::ReplyBad ? "  (bad CRC, dropped)" : "") << '\n';
      });
    }
    const int r = FLink->OpenInterface(index, LinkBaud);
    if (r == OpenOk) return std::nullopt;
    fail(openFailureText((*FLink)[index], FLink->LastOpenError()));
    return ExitCannotOpen;
  }

 private:
  int Choose() {
    TInterfList& l = *FLink;
    if (FOpt.port.empty()) {
      if (l.Count() == 0) fail("no interface found: plug in the USB adapter, or name a port with --port");
      return l.Count() > 0 ? 0 : -1;
    }
    const std::string& p = FOpt.port;
    if (!p.empty() && std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); })) {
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

void printReply(const TReaderPacket& p, int dlen) {
  std::cout << "reply: length " << p.Length() << ", command/status " << int(p.Command()) << " (0x" << std::hex
            << std::uppercase << int(p.Command()) << std::dec << "), parameter " << int(p.Param()) << '\n';
  const int n = std::max(0, std::min<int>(dlen - static_cast<int>(PacketHeaderSize), static_cast<int>(PacketDataSize)));
  for (int off = 0; off < n; off += 16) {
    const int k = std::min(16, n - off);
    std::printf("  %04X  %s\n", off, hex(p.Data().subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(k))).c_str());
  }
  std::fflush(stdout);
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

int runRaw(Session& s, int command, int param, const std::vector<std::string>& hexArgs, int timeoutMs) {
  const auto data = parseHex(hexArgs);
  if (!data) {
    fail("data bytes must be hexadecimal pairs, such as 0A FF 3e or 0aff3e");
    return ExitNoSuchPort;
  }
  if (data->size() > PacketDataSize) {
    fail("at most " + std::to_string(PacketDataSize) + " data bytes fit a packet");
    return ExitNoSuchPort;
  }
  if (auto code = s.Open()) return *code;
  TReaderPacket p;
  p.SetLength(static_cast<std::uint16_t>(data->size()));
  p.SetCommand(static_cast<std::uint8_t>(command));
  p.SetParam(static_cast<std::uint8_t>(param));
  std::copy(data->begin(), data->end(), p.Data().begin());
  int dlen = static_cast<int>(PacketHeaderSize + data->size());
  const int r = s.Link().Send(p.Bytes, dlen);
  s.Link().CloseInterface();
  if (r != ResultOk) {
    fail(resultText(r, timeoutMs));
    return r;
  }
  printReply(p, dlen);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zatctl: talk to a ZAT-xx card reader through its USB interface adapter or a serial port"};
  app.require_subcommand(1);
  Options o;
  app.add_flag("--demo", o.demo, "use a simulated adapter with a virtual reader behind it (no hardware)");
  app.add_option("--port", o.port, "interface: index or name from 'zatctl ports', or a serial device path")
;
  app.add_option("--timeout", o.timeout, "read time-out in ms (50 to 1000)")->check(CLI::Range(50, 1000));
  app.add_flag("--trace", o.trace, "print every frame written and collected, in hex, to standard error");

  app.add_subcommand("ports", "list the interfaces (USB adapters first, then serial ports)");
  auto* raw = app.add_subcommand("raw", "send one packet and print the reply; exit code = result code");
  int command = 0, param = 0;
  std::vector<std::string> hexArgs;
  raw->add_option("CMD", command, "command code (decimal or 0x..)")->required()->check(CLI::Range(0, 255));
  raw->add_option("--param", param, "parameter byte")->check(CLI::Range(0, 255));
  raw->add_option("HEX", hexArgs, "data bytes in hexadecimal");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  Session session(o);
  if (app.got_subcommand("ports")) return runPorts(session);
  return runRaw(session, command, param, hexArgs, o.timeout);
}
