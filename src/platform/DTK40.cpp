// SPDX-License-Identifier: Apache-2.0
#include "platform/DTK40.h"

#include <dlfcn.h>

#include <utility>

namespace zat {

namespace {

// Unloads the library when its owning handle is destroyed; a unique_ptr never calls its deleter
// for null, so a failed dlopen leaves nothing to close.
struct DlClose {
  void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, DlClose>;

// One raw pointer per C entry point, null until bind finds it. Only MfcReadBlock may stay null
// once LoadDtk40 hands the set to a TDtk40Library.
struct EntryPoints {
  dtk40abi::EnumerateFn Enumerate = nullptr;
  dtk40abi::GetFirstReaderFn GetFirstReader = nullptr;
  dtk40abi::OpenByNumFn OpenByNum = nullptr;
  dtk40abi::GetReaderSerialStrFn GetReaderSerialStr = nullptr;
  dtk40abi::CloseByNumFn CloseByNum = nullptr;
  dtk40abi::RfFieldControlFn RfFieldControl = nullptr;
  dtk40abi::ActivateCardA3ExFn ActivateCardA3Ex = nullptr;
  dtk40abi::MfcAuthenticateKeyFn MfcAuthenticateKey = nullptr;
  dtk40abi::MfcWriteBlockFn MfcWriteBlock = nullptr;
  dtk40abi::HaltAFn HaltA = nullptr;
  dtk40abi::MfcReadBlockFn MfcReadBlock = nullptr;  // optional
};

// Each override forwards to the bound pointer, passing the data() of the seam's fixed-size arrays
// as the buffers the library fills or reads.
class TDtk40Library final : public TDtk40 {
 public:
  TDtk40Library(LibraryHandle handle, const EntryPoints& fn) : FHandle(std::move(handle)), F(fn) {}

  std::uint16_t Enumerate() override { return F.Enumerate(); }
  DtkResult GetFirstReader(TDtkText& text) override {
    // The buffer size passed is 64, the size of TDtkText, which fits the library's 16-bit size
    // parameter.
    return F.GetFirstReader(text.data(), static_cast<std::uint16_t>(text.size()));
  }
  DtkResult OpenByNum(std::uint16_t reader) override { return F.OpenByNum(reader); }
  DtkResult GetReaderSerialStr(std::uint16_t reader, TDtkText& text) override {
    // No size is passed here; the library writes into the 64 bytes of text.
    const DtkResult r = F.GetReaderSerialStr(reader, text.data());
    text.back() = 0;  // a text that fills the buffer still ends inside it
    return r;
  }
  DtkResult CloseByNum(std::uint16_t reader) override { return F.CloseByNum(reader); }
  DtkResult RfFieldControl(std::uint8_t value) override { return F.RfFieldControl(value); }
  DtkResult ActivateCardA3Ex(TCardActivation& card) override {
    // Each activation field goes by address, so the library writes its answers straight into card.
    return F.ActivateCardA3Ex(&card.UidLength, card.Uid.data(), card.Atqa.data(), &card.Sak, &card.Extra);
  }
  DtkResult MfcAuthenticateKey(std::uint16_t block, std::uint8_t keyType, const TAuthUid& uid,
                               const TMfcKey& key) override {
    return F.MfcAuthenticateKey(block, keyType, uid.data(), key.data());
  }
  DtkResult MfcWriteBlock(std::uint16_t block, const TMfcBlock& data) override {
    return F.MfcWriteBlock(block, data.data());
  }
  DtkResult HaltA() override { return F.HaltA(); }
  bool HasMfcReadBlock() const override { return F.MfcReadBlock != nullptr; }
  DtkResult MfcReadBlock(std::uint16_t block, TMfcBlock& data) override {
    // Without the optional entry point this answers 1, a non-zero result, like the base class
    // default.
    return F.MfcReadBlock ? F.MfcReadBlock(block, data.data()) : DtkResult{1};
  }

 private:
  LibraryHandle FHandle;  // declared first: the entry points die before the library is unloaded
  EntryPoints F;
};

// Looks name up with dlsym. On failure it appends name to missing, comma-separated: "" then
// "HaltA" gives "HaltA", and a second name "X" gives "HaltA, X".
template <class Fn>
void bind(void* handle, const char* name, Fn& fn, std::string& missing) {
  if (void* p = dlsym(handle, name)) {
    fn = reinterpret_cast<Fn>(p);
    return;
  }
  missing += missing.empty() ? name : std::string(", ") + name;
}

}  // namespace

TDtk40Load LoadDtk40(const std::string& nameOrPath) {
  TDtk40Load out;
  // RTLD_NOW resolves the library's own undefined symbols at load, so a missing dependency fails
  // here and not at the first call; RTLD_LOCAL keeps its symbols out of later lookups.
  LibraryHandle handle(dlopen(nameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) {
    // dlerror may give null; the message is then only "cannot load " and the name.
    const char* why = dlerror();
    out.Error = "cannot load " + nameOrPath + (why ? std::string(": ") + why : std::string());
    return out;
  }
  EntryPoints fn;
  std::string missing;
  // Every required name is tried even after one fails, so Error lists all that are missing at
  // once.
  bind(handle.get(), "Enumerate", fn.Enumerate, missing);
  bind(handle.get(), "GetFirstReader", fn.GetFirstReader, missing);
  bind(handle.get(), "OpenByNum", fn.OpenByNum, missing);
  bind(handle.get(), "GetReaderSerialStr", fn.GetReaderSerialStr, missing);
  bind(handle.get(), "CloseByNum", fn.CloseByNum, missing);
  bind(handle.get(), "RfFieldControl", fn.RfFieldControl, missing);
  bind(handle.get(), "ActivateCardA3Ex", fn.ActivateCardA3Ex, missing);
  bind(handle.get(), "MfcAuthenticateKey", fn.MfcAuthenticateKey, missing);
  bind(handle.get(), "MfcWriteBlock", fn.MfcWriteBlock, missing);
  bind(handle.get(), "HaltA", fn.HaltA, missing);
  std::string optional;
  // Its misses are collected into a string that is then dropped, so a library without it still
  // loads, with the pointer left null.
  bind(handle.get(), "MfcReadBlock", fn.MfcReadBlock, optional);
  if (!missing.empty()) {
    // Returning here destroys handle, and the deleter unloads the library; out.Library stays
    // empty.
    out.Error = nameOrPath + " lacks " + missing;
    return out;
  }
  // The handle moves into the object, which keeps the library loaded as long as the pointers can
  // be called.
  out.Library = std::make_unique<TDtk40Library>(std::move(handle), fn);
  return out;
}

}  // namespace zat
