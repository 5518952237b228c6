// SPDX-License-Identifier: Apache-2.0
#include "settings/Utils.h"

#include "base/Paths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <cstdlib>

namespace zat {

namespace {

constexpr const char* kCommon = "COMMON";
constexpr const char* kInterface = "INTERFACE";
constexpr const char* kDesktop = "DESKTOP";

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
  settings.SettingDesktopReader = ini.ReadString(kDesktop, "READER", "");
}

void SaveSettings(const TSettings& settings, const std::string& sFileName) {
  platform::TIniFile ini(fileOrDefault(sFileName));
  ini.WriteInteger(kCommon, "LANGUAGE", settings.SettingLanguage);
  ini.WriteBool(kCommon, "AUTOSAVE", settings.SettingAutoSave);
  ini.WriteString(kInterface, "COM_PORT", settings.SettingComPort);
  // Files of programs that never chose a desktop reader stay as they were.
  if (!settings.SettingDesktopReader.empty()) ini.WriteString(kDesktop, "READER", settings.SettingDesktopReader);
}

}  // namespace zat
