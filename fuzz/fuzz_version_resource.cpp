// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a version block, as a PE file and as an ELF file: the readers must never
// read outside the input (ASan sees it as its own allocation), never loop without end, and hand
// out only values that lie inside the data they were given.
#include "FuzzSupport.h"
#include "platform/PeResources.h"
#include "platform/VersionResource.h"
#include "version/VerInf.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using zat::fuzz::check;

using zat::TVersionInfo;
using zat::platform::TVersionNode;

void inside(std::span<const std::uint8_t> all, std::span<const std::uint8_t> part) {
  check(part.empty() || (part.data() >= all.data() && part.data() + part.size() <= all.data() + all.size()));
}

void walk(std::span<const std::uint8_t> all, const TVersionNode& node, int depth) {
  inside(all, node.value);
  inside(all, node.children);
  (void)zat::platform::versionText(node);
  if (depth == 8) return;
  for (const auto& child : zat::platform::versionChildren(node)) walk(all, child, depth + 1);
}

void touch(const TVersionInfo& vi) {
  check(vi.Valid() || vi.Data().empty());
  (void)vi.FixedFileInfo();
  (void)vi.FileLongVersion();
  (void)vi.ProductLongVersion();
  (void)vi.VersionLanguage();
  (void)vi.VersionCharSet();
  (void)vi.VersionNum();
  (void)vi.TranslationKey();
  for (const auto& s : {vi.Comments(), vi.CompanyName(), vi.FileDescription(), vi.FileVersion(), vi.InternalName(),
                        vi.LegalCopyright(), vi.LegalTrademarks(), vi.OriginalFilename(), vi.ProductVersion(),
                        vi.ProductName(), vi.SpecialBuild(), vi.PrivateBuild()})
    check(s.size() <= 3 * vi.Data().size() + 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);

  // As a version block.
  if (const auto root = zat::platform::readVersionNode(bytes)) walk(bytes, *root, 0);
  for (const auto path : {u"\\", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904E4\\ProductName"}) {
    if (const auto node = zat::platform::queryVersionValue(bytes, std::u16string_view(path))) {
      inside(bytes, node->value);
      inside(bytes, node->children);
    }
  }
  touch(TVersionInfo::fromVersionData(bytes));

  // As a PE file: its version resources.
  if (const auto module = zat::platform::TPeModule::fromBytes(bytes)) {
    for (const auto& r : module->versionResources()) {
      inside(module->bytes(), r.data);
      touch(TVersionInfo::fromVersionData({r.data.begin(), r.data.end()}));
    }
  }

  // As one of our ELF programs: the version section.
  if (const auto section = zat::platform::readElfSection(bytes, zat::platform::ElfVersionSection)) {
    check(section->size() <= size);
    touch(TVersionInfo::fromVersionData(*section));
  }
  return 0;
}
