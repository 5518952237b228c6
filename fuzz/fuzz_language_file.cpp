// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a language file: the PE reader and the language-file reader must never read
// outside the input (ASan sees every byte of it as its own allocation), never loop without end,
// and hand out only spans inside the module; every language offered must translate a window and
// answer message lookups without failing.
#include "FuzzSupport.h"
#include "i18n/LcComponentTree.h"
#include "i18n/LcUnitXE.h"
#include "platform/PeResources.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using zat::fuzz::check;

void inside(const zat::platform::TPeModule& m, std::span<const std::uint8_t> s) {
  const auto all = m.bytes();
  check(s.data() >= all.data() && s.data() + s.size() <= all.data() + all.size());
}

// A window with the property kinds that paths can meet.
std::unique_ptr<zat::TLcMemComponent> makeWindow(const std::string& cls) {
  auto f = std::make_unique<zat::TLcMemComponent>("frmMain", std::vector<std::string>{cls, "TForm", "TComponent"});
  f->addText("Caption", u"c");
  auto& sbr = f->addComponent("sbrStatus", {"TStatusBar", "TComponent"});
  sbr.addCollection("Panels", 2).at(1).addText("Text", u"t");
  sbr.addObject("Font").addText("Name", u"n");
  sbr.addNullObject("Nothing");
  auto& cbx = f->addComponent("cbxInterfaces", {"TComboBox", "TComponent"});
  cbx.addStrings("Items", {u"a", u"b"});
  cbx.addText("Text", u"ro", false);
  cbx.addOther("Tag");
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  const auto module = zat::platform::TPeModule::fromBytes(bytes);
  if (module) {
    for (const auto& r : module->rcDataResources()) inside(*module, r.data);
    for (const auto& r : module->versionResources()) inside(*module, r.data);
  }

  zat::TLcf lcf;
  auto count = [](std::int32_t, void* ud) -> std::int32_t {
    ++*static_cast<int*>(ud);
    return 1;
  };
  int calls = 0;
  const auto r = lcf.loadLibFromMemory(std::move(bytes), 0, count, nullptr, &calls);
  if (r < 0) return 0;
  const auto* file = lcf.file();
  check(file != nullptr && calls == static_cast<int>(file->header().aLCID.size()));

  std::vector<std::string> classes = file->classNames();
  classes.push_back("TfrmMain");
  for (std::size_t p = 0; p < file->header().aLCID.size() && p < 4; ++p) {
    const auto lcid = file->header().aLCID[p];
    if (lcid == 0) continue;
    zat::TLcf one;
    if (one.loadLibFromMemory(std::vector<std::uint8_t>(data, data + size), lcid, nullptr, nullptr, nullptr) != 1)
      std::abort();
    for (const auto id : file->messageIds()) (void)one.GetResString(static_cast<int>(id));
    (void)one.GetResString(65139);
    for (std::size_t c = 0; c < classes.size() && c < 8; ++c) {
      auto window = makeWindow(classes[c]);
      (void)one.TranslateComponent(*window, lcid);
      if (const auto entries = file->classEntries(classes[c], static_cast<int>(p))) {
        for (const auto& e : *entries) {
          const auto key = zat::splitLcKey(e.key);
          (void)zat::lcResolveKey(*window, key.sCompName, key.sPropName);
        }
      }
    }
  }
  return 0;
}
