// SPDX-License-Identifier: Apache-2.0
// The settings file: what LoadSettings makes of a file, what SaveSettings leaves in it (compared
// whole, so any damage to the rest shows), its failures, and where the file lives.
#include "settings/Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileHelpers.h"
#include "platform/IniFile.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zat {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using zat::testing::getFile;
using zat::testing::putFile;

// Each test gets its own empty folder under the gtest temp directory, and file_ names a settings
// file in it that does not exist until a test writes it. s_ starts scrambled.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template lives in a std::string whose
    // buffer it may rewrite. On failure the ASSERT ends SetUp before dir_ is set.
    std::string tmpl = ::testing::TempDir() + "zat_settings_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/zat.set";
    scramble();
  }
  // The folder's mode goes back to 0700 first, because one test leaves it at 0555, and remove_all
  // could not delete entries from it otherwise.
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Values no file below holds, so a setting LoadSettings leaves alone shows.
  void scramble() {
    s_.SettingLanguage = 4711;
    s_.SettingAutoSave = false;
    s_.SettingComPort = "stale";
  }
  // The table cases of one test share this object, which is why each case scrambles it again
  // before loading.
  TSettings s_;
  // Returns the bare names, without the folder, of everything directly in dir_. The save tests use
  // it to show that no temporary file or other entry was left behind.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string dir_;
  std::string file_;
};

TEST_F(SettingsTest, LoadsAndSavesTheTable) {
  // Traced from the table: LANGUAGE=0x419 loads as 1049 and is written back in decimal, and
  // LANGUAGE=abc loads as 0. AUTOSAVE=2 and AUTOSAVE=yes load as true and are written as 1. A
  // missing key is inserted at the end of its own section, before the blank line that ends it. In
  // the CRLF case the spaces around LANGUAGE are dropped, AUTOSAVE is added with CRLF, and the
  // quoted "COM 4" comes back as COM4. Lower-case headers keep their case, while the keys are
  // written in upper case.
  const struct {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file
    std::int32_t language;
    bool autoSave;
    const char* comPort;
    // This is the whole expected file. It is a std::string rather than a C string so that cases
    // built with the s suffix keep their embedded NUL bytes.
    std::string after;
  } cases[] = {
      {"first run", std::nullopt, 0, true, "", "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n"},
      {"hex language", "[COMMON]\nLANGUAGE=0x419\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=COM1\n", 1049, true, "COM1",
       "[COMMON]\nLANGUAGE=1049\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=COM1\n"},
      {"bad language", "[COMMON]\nLANGUAGE=abc\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n", 0, true, "",
       "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n"},
      {"autosave 2", "[COMMON]\nLANGUAGE=1\nAUTOSAVE=2\n[INTERFACE]\nCOM_PORT=\n", 1, true, "",
       "[COMMON]\nLANGUAGE=1\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n"},
      {"autosave yes", "[COMMON]\nLANGUAGE=1\nAUTOSAVE=yes\n[INTERFACE]\nCOM_PORT=\n", 1, true, "",
       "[COMMON]\nLANGUAGE=1\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n"},
      {"autosave off", "[COMMON]\nLANGUAGE=1\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT=\n", 1, false, "",
       "[COMMON]\nLANGUAGE=1\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT=\n"},
      {"spaces leave the port", "[COMMON]\nLANGUAGE=1\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT= COM 3 \n", 1, false, "COM3",
       "[COMMON]\nLANGUAGE=1\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT=COM3\n"},
      {"names in other case", "[common]\nlanguage=1049\nautosave=0\n[Interface]\ncom_port=/dev/ttyUSB0", 1049, false,
       "/dev/ttyUSB0", "[common]\nLANGUAGE=1049\nAUTOSAVE=0\n[Interface]\nCOM_PORT=/dev/ttyUSB0"},
      {"everything else survives",
       "; zat\r\n[WINDOW]\r\nLEFT=10\r\n\r\n[COMMON]\r\n; id\r\n LANGUAGE = 7 \r\nUNKNOWN=x\r\n"
       "odd line\r\n\0\xff\r\n\r\n[INTERFACE]\r\nCOM_PORT=\"COM 4\""s,
       7, true, "COM4",
       "; zat\r\n[WINDOW]\r\nLEFT=10\r\n\r\n[COMMON]\r\n; id\r\nLANGUAGE=7\r\nUNKNOWN=x\r\n"
       "odd line\r\n\0\xff\r\nAUTOSAVE=1\r\n\r\n[INTERFACE]\r\nCOM_PORT=COM4"s},
      {"missing section added", "[COMMON]\nLANGUAGE=3\nAUTOSAVE=0\n", 3, false, "",
       "[COMMON]\nLANGUAGE=3\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT=\n"},
      {"missing key inserted in its section", "[COMMON]\nAUTOSAVE=0\n\n[INTERFACE]\nCOM_PORT=COM9\n", 0, false, "COM9",
       "[COMMON]\nAUTOSAVE=0\nLANGUAGE=0\n\n[INTERFACE]\nCOM_PORT=COM9\n"},
      {"garbage", "\xff\xfe\0garbage\n[[[\n===\n;"s, 0, true, "",
       "\xff\xfe\0garbage\n[[[\n===\n;\n[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing first means a case without a file really starts without one, whatever the previous
    // case saved. A missing file makes fs::remove return false, not throw.
    fs::remove(file_);
    if (c.before) putFile(file_, *c.before);
    // Scrambling happens after the file is written and before loading, so every field checked
    // below must have come from LoadSettings.
    scramble();
    LoadSettings(s_, file_);
    EXPECT_EQ(s_.SettingLanguage, c.language);
    EXPECT_EQ(s_.SettingAutoSave, c.autoSave);
    EXPECT_EQ(s_.SettingComPort, c.comPort);
    SaveSettings(s_, file_);
    // The full text is compared, so any change to lines the save has no reason to touch fails the
    // case.
    EXPECT_EQ(getFile(file_), c.after);
    // What was saved loads back the same.
    scramble();
    LoadSettings(s_, file_);
    EXPECT_EQ(s_.SettingLanguage, c.language);
    EXPECT_EQ(s_.SettingAutoSave, c.autoSave);
    EXPECT_EQ(s_.SettingComPort, c.comPort);
  }
}

// The chosen desktop reader: a name with its spaces, written only once one was chosen.
TEST_F(SettingsTest, DesktopReaderChoiceIsKept) {
  // Per case, loaded is what LoadSettings must yield from before, chosen is set before saving, and
  // after is the whole file. With a choice, a [DESKTOP] section holding READER is appended. With
  // an empty choice and no section before, no section is written.
  const struct {
    const char* name;
    std::string before;
    const char* loaded;
    const char* chosen;
    std::string after;
  } cases[] = {
      {"never chosen: no section", "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n", "", "",
       "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n"},
      {"chosen now", "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n", "", "ACS ACR122U 00 00",
       "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n[DESKTOP]\nREADER=ACS ACR122U 00 00\n"},
      {"chosen before, another now",
       "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n[DESKTOP]\nREADER=DT-K40 No.8107204321\n",
       "DT-K40 No.8107204321", "ACS ACR122U 01 00",
       "[COMMON]\nLANGUAGE=0\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=\n[DESKTOP]\nREADER=ACS ACR122U 01 00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    putFile(file_, c.before);
    TSettings s;
    // The field is seeded with "stale", so the first case, whose file has no [DESKTOP] section,
    // shows that loading clears it to an empty string.
    s.SettingDesktopReader = "stale";
    LoadSettings(s, file_);
    EXPECT_EQ(s.SettingDesktopReader, c.loaded);
    s.SettingDesktopReader = c.chosen;
    SaveSettings(s, file_);
    EXPECT_EQ(getFile(file_), c.after);
    // A fresh object ensures the value read back cannot be a leftover of s. The inner spaces of
    // the name must survive the round trip.
    TSettings again;
    LoadSettings(again, file_);
    EXPECT_EQ(again.SettingDesktopReader, c.chosen);
  }
}

// With the folder at mode 0555 no entry can be created in it. The save must throw runtime_error
// with exactly this message and leave neither the settings file nor a temporary file behind.
TEST_F(SettingsTest, SaveIntoAFolderWeCannotWriteFailsCleanly) {
  // Root is not held back by permission bits, so the chmod would not make the save fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any folder";
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  try {
    SaveSettings(s_, file_);
    ADD_FAILURE() << "the save did not fail";
  } catch (const std::runtime_error& e) { EXPECT_EQ(std::string(e.what()), "Unable to write to " + file_); }
  EXPECT_TRUE(entries().empty());
}

// Only the file is read-only here, and its folder stays writable, so the test shows that the
// file's own mode is honoured: the save throws, the old text stays, and no other entry is left in
// the folder.
TEST_F(SettingsTest, SaveToAReadOnlyFileFailsAndLeavesIt) {
  const std::string before = "[COMMON]\nLANGUAGE=1\n";
  putFile(file_, before);
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  s_.SettingLanguage = 2;
  try {
    SaveSettings(s_, file_);
    ADD_FAILURE() << "the save did not fail";
  } catch (const std::runtime_error& e) { EXPECT_EQ(std::string(e.what()), "Unable to write to " + file_); }
  EXPECT_EQ(getFile(file_), before);
  EXPECT_EQ(entries(), std::vector<std::string>{"zat.set"});
}

TEST_F(SettingsTest, HugeGarbageFileLoadsAndSaves) {
  // 50 MB of random bytes with our section in the middle, closed by a header of its own.
  constexpr std::size_t half = 25u << 20;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937_64 rng(20240517);
  // Builds n / 8 random 64-bit words and views them as bytes. half is a multiple of 8, so each
  // call yields exactly half bytes.
  auto garbage = [&rng](std::size_t n) {
    std::vector<std::uint64_t> words(n / 8);
    for (auto& w : words) w = rng();
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 8);
  };
  // The newline before the header puts [COMMON] at the start of a line, whatever the last random
  // byte was.
  const auto head = garbage(half) + "\n[COMMON]\n";
  // [x] ends the COMMON section, so anything the save adds to COMMON must land before it.
  const auto tail = "[x]\n" + garbage(half) + "\r\n";
  putFile(file_, head + "LANGUAGE=0x20\n" + tail);

  LoadSettings(s_, file_);
  EXPECT_EQ(s_.SettingLanguage, 32);
  EXPECT_TRUE(s_.SettingAutoSave);
  EXPECT_EQ(s_.SettingComPort, "");
  SaveSettings(s_, file_);
  // Expected: 0x20 is written back as decimal 32, AUTOSAVE=1 is inserted after it and before [x],
  // and the INTERFACE section is appended after the final CRLF, with all random bytes unchanged.
  const auto expected = head + "LANGUAGE=32\nAUTOSAVE=1\r\n" + tail + "[INTERFACE]\r\nCOM_PORT=\r\n";
  const auto after = getFile(file_);
  // Sizes are compared first and a bare boolean after, so a mismatch gives a short message instead
  // of gtest printing two 50 MiB strings.
  EXPECT_EQ(after.size(), expected.size());
  EXPECT_TRUE(after == expected) << "the file changed outside the written lines";
}

TEST_F(SettingsTest, OneSaveReplacesTheFileOnce) {
  // Watched from the folder: every change of the settings file by name. A save that replaced the
  // file once per key would show a rename for each of them.
  putFile(file_, "[COMMON]\nLANGUAGE=1\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT=a\n");
  // The descriptor is non-blocking, so the read loop below ends when the queued events are used up
  // instead of waiting for more.
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Watching the folder rather than the file gives each event the entry's name. IN_MOVED_TO on
  // zat.set means something was renamed onto it. IN_CLOSE_WRITE means zat.set itself was opened
  // for writing and closed.
  ASSERT_GE(::inotify_add_watch(fd, dir_.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE), 0);
  // All three settings differ from the file, so each key has to change.
  s_.SettingLanguage = 2;
  s_.SettingAutoSave = true;
  s_.SettingComPort = "b";
  SaveSettings(s_, file_);

  int renamedOnto = 0;
  int writtenInPlace = 0;
  // The buffer is aligned for inotify_event because records are read by casting it.
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    for (char* p = buf; p < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      // len is 0 for events about the watched folder itself. Otherwise name holds the entry's
      // name, padded with NULs.
      const std::string name = e->len ? e->name : "";
      if (name == "zat.set" && (e->mask & IN_MOVED_TO)) ++renamedOnto;
      if (name == "zat.set" && (e->mask & IN_CLOSE_WRITE)) ++writtenInPlace;
      // Each record is the fixed header followed by len bytes of name, so this steps to the next
      // one.
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(fd);
  // Three changed keys must produce one rename onto the name and no write in place.
  EXPECT_EQ(renamedOnto, 1);
  EXPECT_EQ(writtenInPlace, 0);
  EXPECT_EQ(getFile(file_), "[COMMON]\nLANGUAGE=2\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=b\n");
  // The temporary file the rename came from is gone.
  EXPECT_EQ(entries(), std::vector<std::string>{"zat.set"});
}

TEST_F(SettingsTest, ASaveKilledAtAnyPointLeavesTheOldOrTheNewFile) {
  // A child saves over and over, alternating two settings; it is killed after a delay that grows
  // by small steps, so the kill lands at every stage of a save somewhere along the way. After
  // each kill the file must be one of the two whole files.
  const std::string a = "[COMMON]\nLANGUAGE=1\nAUTOSAVE=0\n[INTERFACE]\nCOM_PORT=first\n";
  const std::string b = "[COMMON]\nLANGUAGE=22\nAUTOSAVE=1\n[INTERFACE]\nCOM_PORT=second\n";
  TSettings sa;
  sa.SettingLanguage = 1;
  sa.SettingAutoSave = false;
  sa.SettingComPort = "first";
  TSettings sb;
  sb.SettingLanguage = 22;
  sb.SettingAutoSave = true;
  sb.SettingComPort = "second";
  putFile(file_, a);
  // The delay is 200 + 97 * run microseconds: 200 in run 0 and 5923 in run 59.
  for (int run = 0; run < 60; ++run) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never leaves this loop. It saves sb when i is even and sa when odd, so both texts
    // appear in the file until it is killed.
    if (child == 0) {
      for (int i = 0;; ++i) SaveSettings(i % 2 ? sa : sb, file_);
    }
    ::usleep(static_cast<useconds_t>(200 + 97 * run));
    ::kill(child, SIGKILL);
    int status = 0;
    // Reaping the child makes sure it is dead and no longer writing before the file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto now = getFile(file_);
    // The ASSERT stops the loop at the first file that is neither whole text, and reports the run.
    ASSERT_TRUE(now == a || now == b) << "after a kill at run " << run << " the file holds:\n" << now;
  }
  // The next save removes what the killed ones left behind.
  SaveSettings(sa, file_);
  EXPECT_EQ(getFile(file_), a);
  // The temporaries left by the killed children, whose pids are dead, are gone, as is the one of
  // this save.
  EXPECT_EQ(entries(), std::vector<std::string>{"zat.set"});
}

TEST_F(SettingsTest, ASaveRemovesOnlyStaleTemporaryFilesOfOurs) {
  // A pid above the kernel's limit belongs to no process; our own pid is a save in progress.
  const std::string own = std::to_string(::getpid());
  // Each case says whether a name must survive one save. Read from the table: a name is removed
  // only if it has the form zat.set.tmp, then a pid of no live process, a dash and a decimal
  // number. An empty pid or counter, a trailing letter, another base name, a leading dot or
  // another suffix keeps the file.
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {"zat.set.tmp99999999-0", false},   {"zat.set.tmp99999999-17", false},
      {"zat.set.tmp" + own + "-3", true}, {"zat.set.tmp1-0", true},  // init is alive
      {"zat.set.tmp99999999-", true},     {"zat.set.tmp-0", true},
      {"zat.set.tmp99999999-0x", true},   {"zat.set.bak", true},
      {"other.set.tmp99999999-0", true},  {".zat.set.tmp99999999-0", true},
  };
  // Each file holds "x", and one save is enough for the check.
  for (const auto& c : cases) putFile(dir_ + "/" + c.name, "x");
  SaveSettings(s_, file_);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir_ + "/" + c.name), c.stays) << c.name;
}

// Three kinds of entry sit at the settings path that are not a regular file of a usable size.
// LoadSettings must treat each as no file. SaveSettings must refuse each with the path in the
// message, followed by the reason in the size case.
TEST_F(SettingsTest, FilesThatAreNoSettingsFileAreRefusedByName) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  } cases[] = {
      {"larger than the cap",
       [](const std::string& f) {
         putFile(f, "[COMMON]\nLANGUAGE=5\n");
         // Extending with zero bytes makes the file exactly one byte larger than MaxFileSize.
         fs::resize_file(f, platform::TIniFile::MaxFileSize + 1);
       },
       ": larger than 64 MiB"},
      {"a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, ""},
      {"a folder", [](const std::string& f) { fs::create_directory(f); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all is used because the previous case may have left a folder at this path.
    fs::remove_all(file_);
    c.make(file_);
    scramble();
    LoadSettings(s_, file_);  // read as no file: the defaults, and no wait on a FIFO
    // 0 is the default language and differs from the scrambled value.
    EXPECT_EQ(s_.SettingLanguage, 0);
    try {
      SaveSettings(s_, file_);
      ADD_FAILURE() << "the save did not fail";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to write to " + file_ + c.reason);
    }
  }
}

TEST(SettingsFileNameFor, ChoosesBesideTheProgramOrTheConfigFolder) {
  const struct {
    const char* exe;
    bool writable;
    const char* xdg;
    const char* expected;
  } cases[] = {
      {"/opt/zat/bin/zatconfig", true, "/x", "/opt/zat/bin/zatconfig.set"},
      {"/opt/zat/bin/zat.exe", true, "/x", "/opt/zat/bin/zat.set"},
      {"/opt/a.b/prog", true, "/x", "/opt/a.b/prog.set"},
      {"a.b/prog.exe", true, "/x", "a.b/prog.set"},
      {"/opt/zat/bin/.zat", true, "/x", "/opt/zat/bin/.zat.set"},
      {"/opt/zat/bin/zatconfig", false, "/home/u/cfg", "/home/u/cfg/zatconfig/zatconfig.set"},
      {"/opt/a.b/prog.exe", false, "/x", "/x/zatconfig/prog.set"},
      {"/opt/zat/bin/zatconfig", false, "", "/home/u/.config/zatconfig/zatconfig.set"},
      {"/opt/zat/bin/zatconfig", false, "relative", "/home/u/.config/zatconfig/zatconfig.set"},
  };
  for (const auto& c : cases) {
    // Home is passed as /home/u so the fallback paths in the table are fixed.
    EXPECT_EQ(SettingsFileNameFor(c.exe, c.writable, c.xdg, "/home/u"), c.expected)
        << c.exe << " writable=" << c.writable << " xdg=" << c.xdg;
  }
}

TEST_F(SettingsTest, SettingsFileNameFollowsTheRunningProgram) {
  // The old value is copied into a string before setenv, which may overwrite the storage that
  // getenv's pointer refers to.
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::optional<std::string> saved = oldXdg ? std::optional<std::string>(oldXdg) : std::nullopt;
  ASSERT_EQ(::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1), 0);
  // XDG_CONFIG_HOME points at the test folder so a fallback name lands there. The old value is
  // restored right after the call.
  const auto name = SettingsFileName();
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }

  // /proc/self/exe names this test binary, whose base name gives test_settings.set.
  const auto exeDir = fs::read_symlink("/proc/self/exe").parent_path().string();
  // Which place is expected depends on whether this user may write the binary's folder, matching
  // the writable flag of SettingsFileNameFor.
  if (::access(exeDir.c_str(), W_OK) == 0) {
    EXPECT_EQ(name, exeDir + "/test_settings.set");
  } else {
    // In the fallback, the call must also have created the zatconfig folder, with mode 0700.
    EXPECT_EQ(name, dir_ + "/zatconfig/test_settings.set");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/zatconfig").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

}  // namespace
}  // namespace zat
