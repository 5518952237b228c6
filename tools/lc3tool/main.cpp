// SPDX-License-Identifier: Apache-2.0
// lc3tool: builds the language file from the translators' sources, prints one back in source
// form, and checks keys against the program's windows.
#include "ComponentList.h"
#include "LcBuild.h"
#include "LcCheck.h"
#include "LcSource.h"
#include "base/TextConv.h"
#include "version/VerInf.h"

#include "i18n/LcUnitXE.h"
#include "platform/Files.h"
#include "platform/Locale.h"
#include "platform/PeResources.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <iterator>
#include <optional>

#ifndef ZAT_VERSION
#define ZAT_VERSION "0.0.0"
#endif

namespace {

using namespace zat;
using namespace zat::lc3;

constexpr int ExitOk = 0;
constexpr int ExitFindings = 1;  // check: some keys address nothing
constexpr int ExitError = 2;     // unreadable input, syntax errors, cannot write

// Messages go to standard error, so the dump and check output on standard output can be redirected
// on its own.
void printAll(const std::vector<std::string>& lines, const char* prefix = "") {
  for (const auto& l : lines) std::cerr << prefix << l << '\n';
}

// Opened without waiting: a FIFO named by mistake is refused by the reader that follows.
bool isLanguageFile(const std::string& path) {
  // A file counts as a language file when it opens within the program's size cap and begins with
  // "MZ", the mark of a PE image; any failure, including a thrown system_error, makes it read as a
  // source, whose reader then reports the problem.
  platform::TInputFile in;
  std::array<std::uint8_t, 2> magic{};
  try {
    return !in.Open(path, platform::TPeModule::MaxFileSize) && in.Read(magic) == 2 && magic[0] == 'M' &&
           magic[1] == 'Z';
  } catch (const std::system_error&) { return false; }
}

int runBuild(const std::vector<std::string>& sources, const std::string& output) {
  std::vector<SourceLanguage> languages;
  std::vector<std::string> errors;
  // Every source is parsed even after an error, so all syntax errors are printed at once;
  // resources are built only when parsing was clean.
  for (const auto& s : sources) parseSourceFile(s, languages, errors);
  std::vector<RcData> resources;
  std::vector<std::string> warnings;
  if (errors.empty()) buildResources(languages, resources, errors, warnings);
  if (!errors.empty()) {
    printAll(errors, "error: ");
    return ExitError;
  }
  // Warnings are printed only when the build goes on; when there are errors, only the errors are
  // shown.
  printAll(warnings, "warning: ");
  const auto image = writeResourceModule(resources);
  // The limit is the one the program applies when it reads the file; both figures in the message
  // are shifted down to whole MiB.
  if (image.size() > platform::TPeModule::MaxFileSize) {
    std::cerr << "error: the language file would take " << (image.size() >> 20) << " MiB; the program reads at most "
              << (platform::TPeModule::MaxFileSize >> 20) << " MiB\n";
    return ExitError;
  }
  // Replaced as one step: a failed write leaves the old language file as it was.
  if (const auto ec = platform::writeFileReplacing(
          output, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()))) {
    std::cerr << "error: cannot write " << output << " (" << ec.message() << ")\n";
    return ExitError;
  }
  return ExitOk;
}

int runDump(const std::string& path, std::optional<std::uint32_t> only) {
  std::string error;
  const auto f = openLanguageFile(path, error);
  if (!f) {
    std::cerr << "error: " << error << '\n';
    return ExitError;
  }
  const auto& h = f->header();
  // The count printed is the number of positions actually present, which the next line compares
  // with the count the header claims.
  std::cout << "# " << path << ": " << h.aLCID.size() << " language(s)\n";
  if (h.rHeader.iLCIDCount > static_cast<std::int32_t>(h.aLCID.size()))
    std::cout << "# the header names " << h.rHeader.iLCIDCount << " languages but holds only " << h.aLCID.size()
              << '\n';
  if (f->messagesHaveLeadEntry()) std::cout << "# message texts carry a lead entry (option bit 0)\n";

  auto ids = f->messageIds();
  // Sorting makes each language list its messages in ascending identifier order, whatever order
  // messageIds returns.
  std::sort(ids.begin(), ids.end());
  const auto classes = f->classNames();
  bool found = false;
  for (std::size_t p = 0; p < h.aLCID.size(); ++p) {
    const auto lcid = h.aLCID[p];
    if (only && *only != lcid) continue;
    // This is the first position holding the LCID. A repeat at a later position is printed with a
    // note, or skipped when --language is given, so -l shows the texts the program would use.
    const auto first = std::find(h.aLCID.begin(), h.aLCID.end(), lcid) - h.aLCID.begin();
    if (only && static_cast<std::size_t>(first) != p) continue;
    found = true;
    std::cout << "\nlanguage " << lcid;
    if (const auto name = platform::englishLanguageName(lcid); !name.empty()) std::cout << "   # " << name;
    std::cout << '\n';
    if (static_cast<std::size_t>(first) != p)
      std::cout << "# repeats the language at position " << first << ", which the program uses instead\n";
    const int pos = static_cast<int>(p);
    bool header = false;
    for (const auto id : ids) {
      // Identifiers with no text at this position are skipped, and the [messages] header is
      // printed only before the first text found.
      const auto text = f->messageText(id, f->messageEntryIndex(pos));
      if (!text) continue;
      if (!header) std::cout << "\n[messages]\n";
      header = true;
      std::cout << id << " = " << formatText(*text) << '\n';
    }
    for (const auto& cls : classes) {
      const auto entries = f->classEntries(cls, pos);
      if (!entries) continue;
      bool any = false;
      for (const auto& e : *entries) {
        // Entries without a text are skipped, so a class whose entries all lack text prints no
        // header.
        if (!e.text) continue;
        if (!any) std::cout << "\n[class " << classNameOf(*f, cls) << "]\n";
        any = true;
        std::cout << utf16ToUtf8(e.key) << " = " << formatText(*e.text) << '\n';
      }
    }
  }
  // found stays false only when --language named an LCID that is at no position.
  if (only && !found) {
    std::cerr << "error: " << path << " has no language " << *only << '\n';
    return ExitError;
  }
  return ExitOk;
}

int runCheck(const std::vector<std::string>& inputs, const std::string& listFile) {
  ComponentList list;
  std::vector<std::string> errors;
  // Errors from the component list and from every input are collected together, so one run reports
  // all of them before any key is checked.
  parseComponentListFile(listFile, list, errors);
  CheckInput keys;
  for (const auto& in : inputs) {
    if (isLanguageFile(in)) {
      collectFromLanguageFile(in, keys, errors);
    } else {
      std::vector<SourceLanguage> langs;
      // A source with syntax errors adds no keys; its errors alone end the run with ExitError.
      if (parseSourceFile(in, langs, errors)) collectFromSources(langs, keys);
    }
  }
  if (!errors.empty()) {
    printAll(errors, "error: ");
    return ExitError;
  }
  const auto findings = checkKeys(list, keys);
  // Findings go to standard output and their count to standard error; any finding makes the exit
  // code 1.
  for (const auto& f : findings) std::cout << f << '\n';
  if (!findings.empty()) std::cerr << findings.size() << " finding(s)\n";
  return findings.empty() ? ExitOk : ExitFindings;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lc3tool: the language file of zatconfig, built from translators' sources"};
  // The version of the programs' own version information, which this program carries too.
  app.set_version_flag("--version", "lc3tool " + zat::OwnVersionInfo().FileVersion());
  // Exactly one subcommand must be given, which is why main treats anything that is neither build
  // nor dump as check.
  app.require_subcommand(1);
  app.footer(
      "Exit codes: 0 success; 1 (check) some keys address nothing; 2 an input cannot be used (missing, not a "
      "regular file, too large, truncated, damaged, syntax errors, counts beyond the limits), bad arguments, or the "
      "output cannot be written.");

  std::vector<std::string> buildSources;
  std::string output;
  auto* build = app.add_subcommand("build", "Write a language file from sources (one or more languages each)");
  build->add_option("SOURCE", buildSources, "Source files, UTF-8")->required()->check(CLI::ExistingFile);
  build->add_option("-o,--output", output, "The language file to write (.lc3)")->required();

  std::string dumpFile;
  std::optional<std::uint32_t> dumpLanguage;
  auto* dump = app.add_subcommand("dump", "Print a language file in source form");
  dump->add_option("FILE", dumpFile, "Language file (.lc3)")->required();
  dump->add_option("-l,--language", dumpLanguage, "Only this language (LCID)");

  std::vector<std::string> checkInputs;
  std::string components;
  auto* check =
      app.add_subcommand("check", "Report keys that address no component or property of the program's windows");
  check->add_option("INPUT", checkInputs, "Language files (.lc3) or sources")->required()->check(CLI::ExistingFile);
  check->add_option("--components", components, "Description of the program's windows, components and properties")
      ->required()
      ->check(CLI::ExistingFile);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints the help, the version or the error and returns 0 for --help and --version;
    // any other code becomes ExitError.
    const int rc = app.exit(e);
    return rc == 0 ? ExitOk : ExitError;
  }
  if (*build) return runBuild(buildSources, output);
  if (*dump) return runDump(dumpFile, dumpLanguage);
  return runCheck(checkInputs, components);
}
