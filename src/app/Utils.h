#pragma once
#include <cstdint>
#include <string>

namespace zat {

// The program's settings, as loaded from and saved to the settings file.
extern std::int32_t SettingLanguage;  // COMMON/LANGUAGE, default 0
extern bool SettingAutoSave;          // COMMON/AUTOSAVE, default true
extern std::string SettingComPort;    // INTERFACE/COM_PORT, default empty

// An empty name means SettingsFileName(). Loading never fails: what is missing or unreadable
// takes its default. Saving throws std::runtime_error("Unable to write to <file>") and stops
// at the first value it cannot write.
void LoadSettings(const std::string& sFileName = {});
void SaveSettings(const std::string& sFileName = {});

// Beside the program as <program>.set when we may write its folder, otherwise
// <config home>/zatconfig/<program>.set (the zatconfig folder is created on the way).
std::string SettingsFileName();
// The choice itself: xdgConfigHome wins over home + "/.config" when it is an absolute path.
std::string SettingsFileNameFor(const std::string& exePath, bool exeDirWritable,
                                const std::string& xdgConfigHome, const std::string& home);

}  // namespace zat
