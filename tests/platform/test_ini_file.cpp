// SPDX-License-Identifier: Apache-2.0
// The profile file: what it reads, that a write changes only the written line, and that a write
// it cannot make is reported without damaging the file or leaving litter behind.
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "FileHelpers.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zat::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using zat::testing::getFile;
using zat::testing::putFile;

// Shows control and high bytes so a failing comparison can be read.
std::string visible(const std::string& s) {
  // Digits for the two-nibble escape, so byte 0xff prints as "\xff" and a NUL as "\x00".
  static const char* hex = "0123456789abcdef";
  std::string out;
  // Walking the bytes as unsigned char keeps bytes from 0x80 up above 0x7f, so they are escaped
  // instead of counting as negative and slipping past both tests.
  for (const unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Each test gets a fresh directory of its own from mkdtemp; the profile is not created here, so a
// test that writes nothing starts with a missing file.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "zat_ini_XXXXXX";
    // mkdtemp fills the XXXXXX in the buffer itself, which is why it gets tmpl.data() and dir_ is
    // taken from tmpl only afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    file_ = dir_ + "/profile.ini";
  }
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The names in the test directory, used to check that a write, failed or not, leaves no
  // temporary or backup file next to the profile.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }
  // The effective user id 0 passes permission checks, so the tests that rely on a refusal skip
  // then.
  static bool isRoot() { return ::geteuid() == 0; }

  std::string dir_;
  std::string file_;
};

// Passes only if WriteString throws std::runtime_error with exactly "Unable to write to " plus the
// file name; returning normally is a failure, and another exception type escapes and fails the
// test.
void expectWriteFails(TIniFile& ini) {
  try {
    ini.WriteString("S", "K", "v");
    ADD_FAILURE() << "the write did not fail";
  } catch (const std::runtime_error& e) { EXPECT_EQ(std::string(e.what()), "Unable to write to " + ini.FileName()); }
}

TEST_F(IniFileTest, ReadsValuesTheWayTheProfileFunctionsDo) {
  const struct {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"blanks around the value go", "[S]\nK =  v w \t\n", "S", "K", "v w"},
      {"double quotes go", "[S]\nK=\" v \"\n", "S", "K", " v "},
      {"single quotes go", "[S]\nK= 'x' \n", "S", "K", "x"},
      {"unmatched quotes stay", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
      {"a lone quote stays", "[S]\nK=\"\n", "S", "K", "\""},
      {"names ignore case and blanks", "[ sEcT ]\n\tkEy\t= 1\n", "SECT", "KEY", "1"},
      {"the first '=' splits", "[S]\nK=a=b\n", "S", "K", "a=b"},
      {"CRLF is not part of the value", "[S]\r\nK=v\r\n", "S", "K", "v"},
      {"nor a CR ending the file", "[S]\nK=v\r", "S", "K", "v"},
      {"an empty value is a value", "[S]\nK=\n", "S", "K", ""},
      {"first of duplicate keys", "[S]\nK=1\nk=2\n", "S", "K", "1"},
      {"first of duplicate sections", "[S]\nK=1\n[s]\nK=2\n", "S", "K", "1"},
      {"comments are skipped", "[S]\n;K=1\n  ; K=2\nK=3\n", "S", "K", "3"},
      {"lines without '=' are skipped", "[S]\nK\nK=4\n", "S", "K", "4"},
      {"text after ']' is ignored", "[S] ; note\nK=5\n", "S", "K", "5"},
      {"a header without ']' runs to the line end", "[S \nK=6\n", "S", "K", "6"},
      {"bytes are bytes", "\xff\0[S]\0\n[S]\n\0=x\nK=\0a\xff\n"s, "S", "K", "\0a\xff"s},
      {"keys before any section belong to none", "K=top\n[S]\nX=1\n", "S", "K", "def"},
      {"only the first duplicate section counts", "[S]\nA=1\n[T]\n[S]\nK=2\n", "S", "K", "def"},
      {"a key of another section", "[T]\nK=1\n[S]\n", "S", "K", "def"},
      {"an empty file", "", "S", "K", "def"},
  };
  // The same path is overwritten for each case and read by a new TIniFile; both sides go through
  // visible so a mismatch with NUL or CR bytes prints legibly.
  for (const auto& c : cases) {
    putFile(file_, c.content);
    const TIniFile ini(file_);
    EXPECT_EQ(visible(ini.ReadString(c.section, c.key, "def")), visible(c.expected)) << c.name;
  }
}

// Worked numbers: "0x419" is 4*256 + 1*16 + 9 = 1049. Hex takes any 32-bit pattern and wraps it
// into int32, so 0xFFFFFFFF is -1 and 0x80000000 is INT32_MIN, while a decimal out of range, a
// signed hex or trailing text gives the default.
TEST_F(IniFileTest, ReadsIntegersStrictly) {
  constexpr std::int32_t def = -7;
  const struct {
    const char* value;
    std::int32_t expected;
  } cases[] = {
      // clang-format off
      {"0", 0}, {"42", 42}, {"+5", 5}, {"-12", -12}, {"007", 7}, {" 13 ", 13}, {"\"14\"", 14},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"0x419", 1049}, {"0XfF", 255},
      {"0x000000010", 16}, {"0xFFFFFFFF", -1}, {"0x80000000", INT32_MIN},
      // clang-format on
      // Everything below is not a number as far as the profile is concerned.
      // clang-format off
      {"2147483648", def}, {"-2147483649", def}, {"99999999999999999999", def},
      {"0x100000000", def}, {"0x", def}, {"0xg", def}, {"-0x1", def}, {"1 2", def}, {"", def},
      {"abc", def}, {"12abc", def}, {"+", def}, {"--1", def}, {"1.5", def},
      // clang-format on
  };
  for (const auto& c : cases) {
    // The std::string literal makes the concatenation with the raw char pointer valid.
    putFile(file_, "[S]\nK="s + c.value + "\n");
    EXPECT_EQ(TIniFile(file_).ReadInteger("S", "K", def), c.expected) << '"' << c.value << '"';
  }
}

// A value read as a non-zero integer is true and 0 (also as "0x0") is false; only where no integer
// can be read ("yes" or a missing key) do the two defaults give different answers.
TEST_F(IniFileTest, ReadsBooleansAsIntegers) {
  const struct {
    const char* content;
    bool withDefFalse;
    bool withDefTrue;
  } cases[] = {
      {"[S]\nK=2\n", true, true},     {"[S]\nK=-1\n", true, true},   {"[S]\nK=0\n", false, false},
      {"[S]\nK=0x0\n", false, false}, {"[S]\nK=yes\n", false, true}, {"[S]\n", false, true},
  };
  for (const auto& c : cases) {
    putFile(file_, c.content);
    const TIniFile ini(file_);
    EXPECT_EQ(ini.ReadBool("S", "K", false), c.withDefFalse) << visible(c.content);
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.withDefTrue) << visible(c.content);
  }
}

// A replaced line takes the caller's spelling of the key and loses the old blanks, so "  k = old "
// written as "K" becomes "K=v"; new lines follow the file's own break, CRLF or LF.
TEST_F(IniFileTest, WriteChangesOnlyTheWrittenLine) {
  const struct {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::string after;
  } cases[] = {
      // The key exists: its line is replaced, its line break kept.
      {"replace in CRLF", "; c\r\n[S]\r\nx=1\r\n  k = old \r\ny=2", "S", "K", "; c\r\n[S]\r\nx=1\r\nK=v\r\ny=2"},
      {"replace the last line without break", "[S]\nk=1", "s", "K", "[S]\nK=v"},
      {"replace keeps a final CR", "[S]\nK=1\r", "S", "K", "[S]\nK=v\r"},
      {"replace in the first duplicate section", "[S]\nK=1\n[S]\nK=1\n", "S", "K", "[S]\nK=v\n[S]\nK=1\n"},
      {"replace the first duplicate key", "[S]\nk=1\nk=1\n", "S", "K", "[S]\nK=v\nk=1\n"},
      {"replace among odd bytes", "\0\xff=\n[S]\n\xfe\0\nK=\0old\n\xff"s, "S", "K", "\0\xff=\n[S]\n\xfe\0\nK=v\n\xff"s},
      // The section exists, the key not: a new line after its last non-blank line.
      {"insert before blank lines", "[S]\nA=1\n; tail\n\n \t\n[T]\nB=2\n", "S", "K",
       "[S]\nA=1\n; tail\nK=v\n\n \t\n[T]\nB=2\n"},
      {"insert into an empty section", "[S]\n[T]\n", "S", "K", "[S]\nK=v\n[T]\n"},
      {"insert in CRLF", "[S]\r\nA=1\r\n\r\n[T]\r\n", "S", "K", "[S]\r\nA=1\r\nK=v\r\n\r\n[T]\r\n"},
      {"insert into the last section", "[S]\nA=1\n\n\n", "S", "K", "[S]\nA=1\nK=v\n\n\n"},
      {"insert at an end without break", "[S]\nA=1", "S", "K", "[S]\nA=1\nK=v\n"},
      {"insert after a header ending the file", "[S]", "S", "K", "[S]\nK=v\n"},
      {"insert into the first duplicate section", "[S]\nA=1\n[S]\nK=1\n", "S", "K", "[S]\nA=1\nK=v\n[S]\nK=1\n"},
      {"a key before any section is not the key", "K=1\n[S]\n", "S", "K", "K=1\n[S]\nK=v\n"},
      // No such section: appended.
      {"append a section", "[T]\nB=2\n", "S", "K", "[T]\nB=2\n[S]\nK=v\n"},
      {"append after a last line without break", "[T]\nB=2", "S", "K", "[T]\nB=2\n[S]\nK=v\n"},
      {"append in CRLF", "[T]\r\nB=2", "S", "K", "[T]\r\nB=2\r\n[S]\r\nK=v\r\n"},
      {"append finishes a final CR", "[T]\r\nB=2\r", "S", "K", "[T]\r\nB=2\r\n[S]\r\nK=v\r\n"},
      {"append to an empty file", "", "S", "K", "[S]\nK=v\n"},
  };
  // Each case writes "v", compares the whole file byte for byte, then reads the value back through
  // the same object.
  for (const auto& c : cases) {
    putFile(file_, c.before);
    TIniFile ini(file_);
    ini.WriteString(c.section, c.key, "v");
    EXPECT_EQ(visible(getFile(file_)), visible(c.after)) << c.name;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), "v") << c.name;
  }
  // After all the cases only the profile itself is in the folder, so no write leaves a temporary
  // file behind.
  EXPECT_EQ(entries(), std::vector<std::string>{"profile.ini"});
}

// Line breaks inside a value become spaces, one per CR and one per LF, so "a\nb\r\nc" is stored as
// "a b  c"; booleans are written as 1 and 0 and INT32_MIN reads back unchanged.
TEST_F(IniFileTest, WritesIntegersBooleansAndKeepsValuesOnOneLine) {
  TIniFile ini(file_);
  ini.WriteInteger("S", "I", INT32_MIN);
  ini.WriteBool("S", "B", true);
  ini.WriteBool("S", "C", false);
  ini.WriteString("S", "T", "a\nb\r\nc");
  EXPECT_EQ(getFile(file_), "[S]\nI=-2147483648\nB=1\nC=0\nT=a b  c\n");
  EXPECT_EQ(ini.ReadInteger("S", "I", 0), INT32_MIN);
}

// A missing file reads as empty, giving every default, and the first write creates it with LF
// breaks.
TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsCreatedByAWrite) {
  TIniFile ini(file_);
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("S", "K", 3), 3);
  ini.WriteString("S", "K", "v");
  EXPECT_EQ(getFile(file_), "[S]\nK=v\n");
}

// No content is cached between calls: a section added by another writer is read and kept, and B
// goes after A inside [S], ahead of the new [X].
TEST_F(IniFileTest, EveryCallSeesTheFileAsItIsNow) {
  TIniFile ini(file_);
  ini.WriteString("S", "A", "1");
  putFile(file_, getFile(file_) + "[X]\nY=other program\n");
  EXPECT_EQ(ini.ReadString("X", "Y", ""), "other program");
  ini.WriteString("S", "B", "2");
  EXPECT_EQ(getFile(file_), "[S]\nA=1\nB=2\n[X]\nY=other program\n");
}

// The mask 07777 drops the file-type bits from st_mode, leaving the permission bits to compare
// with 0640.
TEST_F(IniFileTest, WriteKeepsPermissionBits) {
  putFile(file_, "[S]\nK=1\n");
  ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
  TIniFile(file_).WriteString("S", "K", "2");
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(getFile(file_), "[S]\nK=2\n");
}

// The link is relative, so it resolves inside dir_; after the write it is still a link and the new
// value is in its target.
TEST_F(IniFileTest, WriteThroughASymlinkUpdatesItsTarget) {
  const auto target = dir_ + "/real.ini";
  putFile(target, "[S]\nK=1\n");
  fs::create_symlink("real.ini", file_);
  TIniFile(file_).WriteString("S", "K", "2");
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(getFile(target), "[S]\nK=2\n");
}

TEST_F(IniFileTest, ReadOnlyFileIsNotReplaced) {
  // No write permission means read-only, for root too, as the read-only mark does on Windows.
  putFile(file_, "[S]\nK=1\n");
  // Mode 0444 leaves nobody a write bit, including root, and the file must stay as it was.
  ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
  TIniFile ini(file_);
  expectWriteFails(ini);
  EXPECT_EQ(getFile(file_), "[S]\nK=1\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"profile.ini"});
}

// A read of a directory gives the default and a write fails, without anything else appearing
// beside it.
TEST_F(IniFileTest, DirectoryInPlaceOfTheFileFails) {
  ASSERT_TRUE(fs::create_directory(file_));
  TIniFile ini(file_);
  EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
  expectWriteFails(ini);
  EXPECT_EQ(entries(), std::vector<std::string>{"profile.ini"});
}

TEST_F(IniFileTest, NewFileInAFolderWeCannotWriteFails) {
  if (isRoot()) GTEST_SKIP() << "root writes any folder";
  // With the folder at 0555 and no file yet, nothing can be created, and the check below shows not
  // even a partial file is.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  TIniFile ini(file_);
  expectWriteFails(ini);
  EXPECT_TRUE(entries().empty());
}

// The file is writable though its folder is not, so it is changed in place; the short value "2"
// replacing a longer one must leave no old tail after the new end.
TEST_F(IniFileTest, WritableFileInAFolderWeCannotWriteIsWrittenInPlace) {
  if (isRoot()) GTEST_SKIP() << "root writes any folder";
  putFile(file_, "[S]\nK=a long old value\n");
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  TIniFile(file_).WriteString("S", "K", "2");
  EXPECT_EQ(getFile(file_), "[S]\nK=2\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"profile.ini"});
}

// At mode 0200 the content cannot be read, so the read gives the default, and the write must fail
// rather than build a new file from an empty profile.
TEST_F(IniFileTest, FileWeCannotReadIsNotRebuiltFromNothing) {
  if (isRoot()) GTEST_SKIP() << "root reads any file";
  putFile(file_, "[T]\nkeep=me\n");
  ASSERT_EQ(::chmod(file_.c_str(), 0200), 0);
  TIniFile ini(file_);
  EXPECT_EQ(ini.ReadString("T", "keep", "def"), "def");
  expectWriteFails(ini);
  // Read permission is given back only to check that the old content survived.
  ASSERT_EQ(::chmod(file_.c_str(), 0600), 0);
  EXPECT_EQ(getFile(file_), "[T]\nkeep=me\n");
}

}  // namespace
}  // namespace zat::platform
