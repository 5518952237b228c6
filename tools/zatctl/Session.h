#pragma once
// What every zatctl command shares: options, exit codes, the link session with its backends,
// and printing helpers.
#include "link/PortInterface.h"
#include "platform/Backends.h"
#include "reader/ConfigActions.h"
#include "sim/Demo.h"

#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zatctl {

using namespace zat;

// Exit codes besides the link's result codes (2 to 5) and the reader's status bytes.
inline constexpr int ExitReaderNotFound = 10;
inline constexpr int ExitBadFile = 11;
inline constexpr int ExitCannotOpen = 12;
inline constexpr int ExitNoSuchPort = 13;
inline constexpr int ExitUsage = 14;

struct Options {
  bool demo = false;
  std::string port;
  int timeout = DefaultReadTimeoutMs;
  bool trace = false;
};

inline std::string hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

inline void hexRows(std::ostream& out, std::span<const std::uint8_t> bytes) {
  char off[32];
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    std::snprintf(off, sizeof off, "  %04zX  ", i);
    out << off << hex(bytes.subspan(i, std::min<std::size_t>(16, bytes.size() - i))) << '\n';
  }
}

inline void fail(const std::string& message) { std::cerr << "zatctl: " << message << '\n'; }

// Who may open a device: its group, so that the message can name it.
inline std::string groupOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  const group* g = getgrgid(st.st_gid);
  return g ? g->gr_name : std::to_string(st.st_gid);
}

inline std::string openFailureText(const TInterfList::Item& item, std::error_code ec) {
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

inline std::string resultText(int r, int timeoutMs) {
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

  // The chosen interface's index; -1 with the exit code in exitCode when there is none.
  int Choose(int& exitCode) {
    if (!List()) {
      exitCode = ExitCannotOpen;
      return -1;
    }
    const int i = Pick();
    if (i < 0) {
      exitCode = ExitNoSuchPort;
      return -1;
    }
    if (FOpt.trace) {
      FLink->SetTrace([](TraceKind kind, std::span<const std::uint8_t> frame) {
        static std::mutex m;
        std::lock_guard lk(m);
        const char* tag = kind == TraceKind::Written ? "> " : kind == TraceKind::ReplyGood ? "< " : "<! ";
        std::cerr << tag << hex(frame) << (kind == TraceKind::ReplyBad ? "  (bad CRC, dropped)" : "") << '\n';
      });
    }
    return i;
  }

  // Opens the chosen interface without looking for a reader; the exit code on failure.
  std::optional<int> OpenRaw() {
    int exitCode = 0;
    const int index = Choose(exitCode);
    if (index < 0) return exitCode;
    if (FLink->OpenInterface(index, LinkBaudRate) == OpenOk) return std::nullopt;
    fail(openFailureText((*FLink)[index], FLink->LastOpenError()));
    return ExitCannotOpen;
  }

  // Opens the chosen interface as the main window does: reads the configuration, then checks the
  // identification. The exit code on failure.
  std::optional<int> OpenReader(TConfigActions& actions) {
    int exitCode = 0;
    const int index = Choose(exitCode);
    if (index < 0) return exitCode;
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


// The work of the subcommand that was chosen, run once the session exists.
using Runner = std::function<int(Session&)>;

}  // namespace zatctl
