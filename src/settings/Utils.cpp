// SPDX-License-Identifier: Apache-2.0
#include "settings/Utils.h"

#include "base/Paths.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zat {

namespace {

constexpr const char* kCommon = "COMMON";
constexpr const char* kInterface = "INTERFACE";
constexpr const char* kRecent = "RECENT";

// Loading keeps the stored order; a name given twice counts once.
void AddRecentFileAtEnd(TSettings& settings, std::string file) {
  auto& list = settings.RecentFiles;
  if (std::find(list.begin(), list.end(), file) == list.end() && list.size() < MaxRecentFiles)
    list.push_back(std::move(file));
}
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
  settings.RecentFiles.clear();
  for (std::size_t i = 1; i <= MaxRecentFiles; ++i) {
    auto file = ini.ReadString(kRecent, "File" + std::to_string(i), "");
    if (!file.empty()) AddRecentFileAtEnd(settings, std::move(file));
  }
  settings.SettingDesktopReader = ini.ReadString(kDesktop, "READER", "");
}

void SaveSettings(const TSettings& settings, const std::string& sFileName) {
  // One replace for all keys: a save stopped half-way never leaves some keys old, some new.
  platform::TIniFile ini(fileOrDefault(sFileName));
  std::vector<platform::TIniValue> values = {
      {kCommon, "LANGUAGE", std::to_string(settings.SettingLanguage)},
      {kCommon, "AUTOSAVE", settings.SettingAutoSave ? "1" : "0"},
      {kInterface, "COM_PORT", settings.SettingComPort},
  };
  // A file that never had a recent list does not get an empty one.
  for (std::size_t i = 1; i <= MaxRecentFiles; ++i) {
    const std::string key = "File" + std::to_string(i);
    if (i <= settings.RecentFiles.size()) values.push_back({kRecent, key, settings.RecentFiles[i - 1]});
    else if (!ini.ReadString(kRecent, key, "").empty()) values.push_back({kRecent, key, ""});
  }
  // Files of programs that never chose a desktop reader stay as they were.
  if (!settings.SettingDesktopReader.empty()) values.push_back({kDesktop, "READER", settings.SettingDesktopReader});
  ini.WriteValues(values);
}

void AddRecentFile(TSettings& settings, const std::string& file) {
  auto& list = settings.RecentFiles;
  std::erase(list, file);
  list.insert(list.begin(), file);
  if (list.size() > MaxRecentFiles) list.resize(MaxRecentFiles);
}

}  // namespace zat
