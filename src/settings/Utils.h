// SPDX-License-Identifier: Apache-2.0
#pragma once
// The settings file: an INI file with the values the program keeps between runs. One TSettings
// object holds them for a run; whoever needs a value is given the object.
//
// Loading never fails: what is missing or unreadable takes its default. Saving throws
// std::runtime_error("Unable to write to <file>").
#include <cstdint>
#include <string>
#include <vector>

namespace zat {

struct TSettings {
  std::int32_t SettingLanguage = 0;  // COMMON/LANGUAGE: LCID of the chosen language, 0 none
  bool SettingAutoSave = true;       // COMMON/AUTOSAVE: carried through for other tools
  std::string SettingComPort;        // INTERFACE/COM_PORT: carried through, spaces removed
  std::string SettingDesktopReader;  // DESKTOP/READER: the chosen desktop reader's name, empty the first
  // RECENT/File1..File6: configuration files opened or saved, the latest first.
  std::vector<std::string> RecentFiles;
};

inline constexpr std::size_t MaxRecentFiles = 6;
// Puts file at the head of the list (once) and keeps at most MaxRecentFiles.
void AddRecentFile(TSettings& settings, const std::string& file);

// An empty name means SettingsFileName().
void LoadSettings(TSettings& settings, const std::string& sFileName = {});
void SaveSettings(const TSettings& settings, const std::string& sFileName = {});

// Beside the program as <program>.set when we may write its folder, otherwise
// <config home>/zatconfig/<program>.set (the zatconfig folder is created on the way).
std::string SettingsFileName();
// The choice itself: xdgConfigHome wins over home + "/.config" when it is an absolute path.
std::string SettingsFileNameFor(const std::string& exePath, bool exeDirWritable, const std::string& xdgConfigHome,
                                const std::string& home);

}  // namespace zat
