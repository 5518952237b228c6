// SPDX-License-Identifier: Apache-2.0
#include "Session.h"

#include "base/StrngUtils.h"
#include "platform/Files.h"
#include "reader/ConfigFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <mutex>

namespace zatctl {

std::string ExitCodeHelp() {
  return "Exit codes: 0 success; 1 (diff) the reader and the file differ; 2 to 6 the link's result codes "
         "(2 unusable link, 3 no open interface, 4 write failed, 5 no reply within the time-out, 6 the interface "
         "failed: adapter unplugged or port gone); "
         "10 no reader answers (card: no desktop reader); 11 a configuration or firmware file cannot be used; "
         "12 the interface cannot be opened; 13 no such interface, or none chosen; 14 bad arguments; "
         "15 an output file cannot be written; 16 the reader's bootloader refused a request; "
         "17 a card was not written; 18 the reader did not take what was written (the fields are named); "
         "19 (station) no RS-485 address left.";
}

void hexRows(std::ostream& out, std::span<const std::uint8_t> bytes) {
  char off[32];
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    std::snprintf(off, sizeof off, "  %04zX  ", i);
    out << off << HexBytes(bytes.subspan(i, std::min<std::size_t>(16, bytes.size() - i))) << '\n';
  }
}

void fail(const std::string& message) { std::cerr << "zatctl: " << message << std::endl; }

std::string resultText(int code, int timeoutMs) { return ResultDescription(code, timeoutMs); }

namespace {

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
    const std::string grp = platform::deviceGroupName(name);
    return "no permission to open " + name +
           (grp.empty()
                ? std::string(": ask for access to the device")
                : ": add your user to the group '" + grp + "' (usermod -aG " + grp + " $USER) and log in again");
  }
  return "cannot open " + name + (ec ? ": " + ec.message() : std::string());
}

}  // namespace

Session::Session(const Options& o)
    : FOpt(o),
      FBackends({.demo = o.demo, .desktopLibrary = o.library}),
      FLink(std::make_unique<TInterfList>(FBackends.D2xx(), FBackends.Serial())) {
  FLink->SetReadTimeout(o.timeout);
}

Session::~Session() = default;

bool Session::List() {
  try {
    FLink->Enumerate();
    return true;
  } catch (const std::exception& e) {
    fail(std::string("cannot list the interfaces: ") + e.what());
    return false;
  }
}

std::optional<int> Session::Choose(int& index) {
  if (!List()) return ExitCannotOpen;
  if (auto code = Pick(index)) return code;
  if (FOpt.trace) {
    FLink->SetTrace([](TraceKind kind, std::span<const std::uint8_t> frame) {
      static std::mutex m;
      std::lock_guard lk(m);
      std::cerr << TraceLine(kind, frame) << '\n';
    });
  }
  return std::nullopt;
}

std::optional<int> Session::Pick(int& index) {
  TInterfList& l = *FLink;
  if (FOpt.port.empty()) {
    // The only adapter is the obvious choice; a serial port never is (the first one is often
    // the machine's console).
    int adapters = 0;
    for (int i = 0; i < l.Count(); ++i)
      if (l[i].Descriptor.IntType == LinkUsb) ++adapters, index = i;
    if (adapters == 1) return std::nullopt;
    if (l.Count() == 0) {
      fail("no interface found: plug in the USB adapter, or name a serial port with --port");
    } else {
      fail(adapters == 0 ? "no USB adapter found; choose an interface with --port:"
                         : "more than one USB adapter; choose one with --port:");
      for (int i = 0; i < l.Count(); ++i) std::cerr << "  " << i << "  " << l[i].Text << '\n';
    }
    return ExitNoSuchPort;
  }
  const std::string& p = FOpt.port;
  if (std::all_of(p.begin(), p.end(), [](unsigned char c) { return c >= '0' && c <= '9'; })) {
    int i = -1;
    const auto r = std::from_chars(p.data(), p.data() + p.size(), i);
    if (r.ec == std::errc() && i >= 0 && i < l.Count()) {
      index = i;
      return std::nullopt;
    }
    fail("no interface with index " + p + " (see 'zatctl ports')");
    return ExitNoSuchPort;
  }
  if (const int i = l.IndexOf(p); i >= 0) {
    index = i;
    return std::nullopt;
  }
  // A serial device that is not in the list, a pseudo-terminal for instance; never in the demo,
  // which opens nothing of the machine's.
  if (!FOpt.demo && p.front() == '/' && platform::isCharacterDevice(p)) {
    l.Add(p, TInterfaceDescriptor(LinkSerial, {}));
    index = l.Count() - 1;
    return std::nullopt;
  }
  fail("unknown port '" + p + "' (see 'zatctl ports')");
  return ExitNoSuchPort;
}

std::optional<int> Session::OpenRaw() {
  int index = -1;
  if (auto code = Choose(index)) return code;
  if (FLink->OpenInterface(index, LinkBaudRate) == OpenOk) return std::nullopt;
  fail(openFailureText((*FLink)[index], FLink->LastOpenError()));
  return ExitCannotOpen;
}

std::optional<int> Session::OpenReader(TConfigActions& actions) {
  int index = -1;
  if (auto code = Choose(index)) return code;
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

int ConfigCommand::Finish() {
  s.Link().CloseInterface();
  if (view.lastResult != ResultOk) fail(resultText(view.lastResult, s.Opt().timeout));
  return view.lastResult;
}

std::optional<int> ReadConfigFile(const std::string& file, ConfigFileData& data) {
  const auto loaded = LoadConfigFile(file);
  if (!loaded.data) {
    for (const auto& e : loaded.errors) fail(file + ": " + e);
    return ExitBadFile;
  }
  data = *loaded.data;
  return std::nullopt;
}

std::optional<int> WriteOutput(const std::string& file, const std::string& text) {
  if (file.empty()) {
    std::cout << text << std::flush;
    if (!std::cout) {
      fail("cannot write to standard output");
      return ExitCannotWrite;
    }
    return std::nullopt;
  }
  if (const auto ec = platform::writeFileReplacing(file, text)) {
    fail("cannot write " + file + ": " + ec.message());
    return ExitCannotWrite;
  }
  return std::nullopt;
}

}  // namespace zatctl
