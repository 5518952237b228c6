// SPDX-License-Identifier: Apache-2.0
#include "settings/Utils.h"

#include "base/Paths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <cstdlib>
#include <string>

namespace zat {

namespace {

constexpr const char* kCommon = "COMMON";
constexpr const char* kInterface = "INTERFACE";

std::string fileOrDefault(const std::string& name) { return name.empty() ? SettingsFileName() : name; }

}  // namespace

std::string SettingsFileNameFor(const std::string& exePath, bool exeDirWritable, const std::string& xdgConfigHome,
                                const std::string& home) {
  if (exeDirWritable) return withExtension(exePath, ".set");
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules ask.
  const auto configHome = (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') ? xdgConfigHome : home + "/.config";
  return configHome + "/zatconfig/" + withExtension(fileNameOf(exePath), ".set");
}

std::string SettingsFileName() {
  std::string exe = platform::programPath();
  if (exe.empty()) exe = "zatconfig";  // no /proc: a name of our own in the config folder
  const bool writable = exe.find('/') != std::string::npos && platform::folderWritable(folderOf(exe));
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  auto name = SettingsFileNameFor(exe, writable, xdg != nullptr ? xdg : "", platform::homeFolder());
  // Failures show up when saving, as "Unable to write to ...".
  if (!writable) (void)platform::createFolders(folderOf(name));
  return name;
}

void LoadSettings(TSettings& settings, const std::string& sFileName) {
  const platform::TIniFile ini(fileOrDefault(sFileName));
  settings.SettingLanguage = ini.ReadInteger(kCommon, "LANGUAGE", 0);
  settings.SettingAutoSave = ini.ReadBool(kCommon, "AUTOSAVE", true);
  auto port = ini.ReadString(kInterface, "COM_PORT", "");
  std::erase(port, ' ');
  settings.SettingComPort = std::move(port);
}

void SaveSettings(const TSettings& settings, const std::string& sFileName) {
  // One replace for all keys: a save stopped half-way never leaves some keys old, some new.
  platform::TIniFile ini(fileOrDefault(sFileName));
  const platform::TIniValue values[] = {
      {kCommon, "LANGUAGE", std::to_string(settings.SettingLanguage)},
      {kCommon, "AUTOSAVE", settings.SettingAutoSave ? "1" : "0"},
      {kInterface, "COM_PORT", settings.SettingComPort},
  };
  ini.WriteValues(values);
}

}  // namespace zat
