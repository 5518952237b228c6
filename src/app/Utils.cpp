#include "app/Utils.h"

#include "platform/IniFile.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zat {

std::int32_t SettingLanguage = 0;
bool SettingAutoSave = true;
std::string SettingComPort;

namespace {

constexpr const char* kCommon = "COMMON";
constexpr const char* kInterface = "INTERFACE";

std::string fileOrDefault(const std::string& name) { return name.empty() ? SettingsFileName() : name; }

// "dir/name.ext" -> "dir/name": only the last path component has an extension, and a leading
// dot ("dir/.hidden") does not start one.
std::string withoutExtension(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return path;
  return path.substr(0, dot);
}

std::string exePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string homeDir() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace

std::string SettingsFileNameFor(const std::string& exePath, bool exeDirWritable,
                                const std::string& xdgConfigHome, const std::string& home) {
  if (exeDirWritable) return withoutExtension(exePath) + ".set";
  const auto slash = exePath.rfind('/');
  const auto baseName = withoutExtension(slash == std::string::npos ? exePath : exePath.substr(slash + 1));
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules ask.
  const auto configHome =
      (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') ? xdgConfigHome : home + "/.config";
  return configHome + "/zatconfig/" + baseName + ".set";
}

std::string SettingsFileName() {
  auto exe = exePath();
  if (exe.empty()) exe = "zatconfig";  // no /proc: a name of our own in the config folder
  const auto slash = exe.rfind('/');
  const bool writable = slash != std::string::npos &&
                        ::access(slash == 0 ? "/" : exe.substr(0, slash).c_str(), W_OK) == 0;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  auto name = SettingsFileNameFor(exe, writable, xdg != nullptr ? xdg : "", homeDir());
  if (!writable) {
    // Failures show up when saving, as "Unable to write to ...".
    const auto folder = std::filesystem::path(name).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    ::mkdir(folder.c_str(), 0700);
  }
  return name;
}

void LoadSettings(const std::string& sFileName) {
  const platform::TIniFile ini(fileOrDefault(sFileName));
  SettingLanguage = ini.ReadInteger(kCommon, "LANGUAGE", 0);
  SettingAutoSave = ini.ReadBool(kCommon, "AUTOSAVE", true);
  auto port = ini.ReadString(kInterface, "COM_PORT", "");
  std::erase(port, ' ');
  SettingComPort = std::move(port);
}

void SaveSettings(const std::string& sFileName) {
  platform::TIniFile ini(fileOrDefault(sFileName));
  ini.WriteInteger(kCommon, "LANGUAGE", SettingLanguage);
  ini.WriteBool(kCommon, "AUTOSAVE", SettingAutoSave);
  ini.WriteString(kInterface, "COM_PORT", SettingComPort);
}

}  // namespace zat
