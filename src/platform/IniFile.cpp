// SPDX-License-Identifier: Apache-2.0
#include "platform/IniFile.h"
#include "base/StrngUtils.h"
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zat::platform {

namespace {

// ---- parsing ------------------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// One line: [begin, contentEnd) is the text, [contentEnd, end) its line break. A '\r' that ends
// the file counts as a break still waiting for its '\n', so finishing it later changes no value.
struct Line {
  std::size_t begin = 0;
  std::size_t contentEnd = 0;
  std::size_t end = 0;
};

bool nextLine(std::string_view s, std::size_t& pos, Line& line) {
  if (pos >= s.size()) return false;
  const auto* nl = static_cast<const char*>(std::memchr(s.data() + pos, '\n', s.size() - pos));
  line.begin = pos;
  if (nl != nullptr) {
    const auto at = static_cast<std::size_t>(nl - s.data());
    line.end = at + 1;
    line.contentEnd = (at > pos && s[at - 1] == '\r') ? at - 1 : at;
  } else {
    line.end = s.size();
    line.contentEnd = (s.back() == '\r') ? s.size() - 1 : s.size();
  }
  pos = line.end;
  return true;
}

enum class Kind { Blank, Section, Comment, Key, Other };

struct Parsed {
  Kind kind = Kind::Other;
  std::string_view name;       // section or key name, trimmed
  std::size_t valueBegin = 0;  // for a key: offset of the text after '=' within the line
};

Parsed classify(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  if (i == text.size()) return {Kind::Blank, {}, 0};
  if (text[i] == '[') {
    // No ']' on the line: the name runs to its end.
    const auto close = text.find(']', i + 1);
    const auto len = close == std::string_view::npos ? std::string_view::npos : close - i - 1;
    return {Kind::Section, trim(text.substr(i + 1, len)), 0};
  }
  if (text[i] == ';') return {Kind::Comment, {}, 0};
  const auto eq = text.find('=', i);
  if (eq == std::string_view::npos) return {Kind::Other, {}, 0};
  return {Kind::Key, trim(text.substr(0, eq)), eq + 1};
}

std::string_view unquote(std::string_view v) {
  if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\'')) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// What must follow the content so that text appended after it starts on a line of its own.
std::string_view breakBeforeAppend(std::string_view content, std::string_view eol) {
  if (content.empty() || content.back() == '\n') return {};
  if (content.back() == '\r') return "\n";
  return eol;
}

// A line break inside a written name or value would split it into lines of its own.
std::string oneLine(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// ---- file access --------------------------------------------------------------------------

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The whole content of a regular file of at most TIniFile::MaxFileSize bytes; false (and the
// reason in ec) when it cannot be opened or read.
bool readAll(const std::string& path, std::string& out, std::error_code* ec = nullptr) {
  out.clear();
  const auto e = readFileCapped(path, TIniFile::MaxFileSize, out);
  if (ec != nullptr) *ec = e;
  return !e;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const auto n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Removes the temporary file unless the rename took it over.
class TempFile {
 public:
  explicit TempFile(std::string name) : name_(std::move(name)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  const std::string& Name() const { return name_; }
  void Release() { name_.clear(); }

 private:
  std::string name_;
};

enum class TempResult { Done, NoTemp, Failed };

// Writes beside the target and renames over it, so a crash leaves either the old or the new file.
TempResult replaceViaTemp(const std::string& target, std::string_view data, const struct stat* old) {
  static std::atomic<unsigned> counter{0};
  int raw = -1;
  std::string name;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    name = IniTempFileName(target, static_cast<long>(::getpid()), counter++);
    raw = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) return TempResult::NoTemp;
  }
  if (raw < 0) return TempResult::NoTemp;
  Fd fd(raw);
  TempFile temp(name);
  if (old != nullptr) {
    // Best effort: keep the owner when we may (root editing a user's file).
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) &&
        ::fchown(fd.Get(), old->st_uid, old->st_gid) != 0) {
      // Not allowed: the file becomes ours, as any new file would.
    }
    if (::fchmod(fd.Get(), old->st_mode & 07777) != 0) return TempResult::Failed;
  }
  if (!writeAll(fd.Get(), data) || ::fdatasync(fd.Get()) != 0 || !fd.Close()) return TempResult::Failed;
  if (::rename(temp.Name().c_str(), target.c_str()) != 0) return TempResult::Failed;
  temp.Release();
  return TempResult::Done;
}

// For a folder we may not create files in: overwrite the file itself.
bool writeInPlace(const std::string& target, std::string_view data) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (fd.Get() < 0) return false;
  return writeAll(fd.Get(), data) && ::ftruncate(fd.Get(), static_cast<off_t>(data.size())) == 0 &&
         ::fdatasync(fd.Get()) == 0 && fd.Close();
}

// A file without any write permission is read-only even for root, as a file marked read-only
// is for an administrator on Windows; it is never replaced behind the owner's back.
bool isReadOnly(const std::string& path, const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Removes the temporary files of `target` whose process is gone: a save killed before its rename
// leaves one, and nothing else would ever remove it. Files of a running process (this one
// included) may be a save in progress and stay.
void removeStaleTemps(const std::string& target) {
  const std::filesystem::path t(target);
  const auto folder = t.has_parent_path() ? t.parent_path() : std::filesystem::path(".");
  const auto base = t.filename().string();
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // Only a folder of a sane size is looked through: the settings folder holds a few files.
  for (int seen = 0; !ec && it != std::filesystem::directory_iterator() && seen < 10000; it.increment(ec), ++seen) {
    long pid = 0;
    const auto name = it->path().filename().string();
    if (!IsIniTempFileOf(name, base, pid) || pid == static_cast<long>(::getpid())) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
      ::unlink(it->path().c_str());
  }
}

}  // namespace

std::string IniTempFileName(const std::string& target, long pid, unsigned serial) {
  return target + ".tmp" + std::to_string(pid) + "-" + std::to_string(serial);
}

bool IsIniTempFileOf(std::string_view fileName, std::string_view targetFileName, long& pid) {
  if (!fileName.starts_with(targetFileName)) return false;
  auto rest = fileName.substr(targetFileName.size());
  if (!rest.starts_with(".tmp")) return false;
  rest.remove_prefix(4);
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == rest.size()) return false;
  auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return false;
  pid = std::stol(std::string(rest.substr(0, dash)));
  return pid > 0;
}

// ---- pure parts ---------------------------------------------------------------------------

bool FindProfileValue(std::string_view content, std::string_view section, std::string_view key, std::string& value) {
  section = trim(section);
  key = trim(key);
  bool inSection = false;
  std::size_t pos = 0;
  Line line;
  while (nextLine(content, pos, line)) {
    const auto text = content.substr(line.begin, line.contentEnd - line.begin);
    const auto p = classify(text);
    if (p.kind == Kind::Section) {
      if (inSection) return false;  // only the first section of that name counts
      inSection = SameTextNoCase(p.name, section);
    } else if (inSection && p.kind == Kind::Key && SameTextNoCase(p.name, key)) {
      value = unquote(trim(text.substr(p.valueBegin)));
      return true;
    }
  }
  return false;
}

std::string ProfileWithValue(std::string_view content, std::string_view section, std::string_view key,
                             std::string_view value) {
  const std::string_view eol = content.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string keyLine = oneLine(key) + "=" + oneLine(value);
  const auto sectionName = trim(section);
  const auto keyName = trim(key);

  auto splice = [&](std::size_t from, std::size_t to, std::string_view a, std::string_view b, std::string_view c) {
    std::string out;
    out.reserve(content.size() - (to - from) + a.size() + b.size() + c.size());
    out.append(content.substr(0, from)).append(a).append(b).append(c).append(content.substr(to));
    return out;
  };

  bool inSection = false;
  std::size_t insertAt = 0;  // just after the section's last non-blank line
  std::size_t pos = 0;
  Line line;
  while (nextLine(content, pos, line)) {
    const auto text = content.substr(line.begin, line.contentEnd - line.begin);
    const auto p = classify(text);
    if (p.kind == Kind::Section) {
      if (inSection) break;
      if (SameTextNoCase(p.name, sectionName)) {
        inSection = true;
        insertAt = line.end;
      }
      continue;
    }
    if (!inSection) continue;
    if (p.kind == Kind::Key && SameTextNoCase(p.name, keyName)) {
      return splice(line.begin, line.contentEnd, keyLine, {}, {});
    }
    if (p.kind != Kind::Blank) insertAt = line.end;
  }
  if (inSection) {
    // Only the file's last line can lack its break.
    const auto before = insertAt == content.size() ? breakBeforeAppend(content, eol) : std::string_view{};
    return splice(insertAt, insertAt, before, keyLine, eol);
  }
  std::string out;
  out.reserve(content.size() + section.size() + keyLine.size() + 8);
  out.append(content).append(breakBeforeAppend(content, eol));
  out.append("[").append(oneLine(section)).append("]").append(eol);
  out.append(keyLine).append(eol);
  return out;
}

bool ParseProfileInteger(std::string_view text, std::int32_t& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::uint64_t v = 0;
    for (const char c : text.substr(2)) {
      const int digit = HexDigitValue(c);
      if (digit < 0) return false;
      v = v * 16 + static_cast<std::uint64_t>(digit);
      if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));  // same bits
    return true;
  }
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

// ---- TIniFile -----------------------------------------------------------------------------

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  std::string content;
  std::string value;
  if (readAll(fileName_, content) && FindProfileValue(content, section, key, value)) return value;
  return std::string(def);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
  std::string content;
  std::string text;
  std::int32_t value = 0;
  if (readAll(fileName_, content) && FindProfileValue(content, section, key, text) &&
      ParseProfileInteger(text, value)) {
    return value;
  }
  return def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const TIniValue one{section, key, std::string(value)};
  WriteValues(std::span<const TIniValue>(&one, 1));
}

void TIniFile::WriteValues(std::span<const TIniValue> values) {
  auto fail = [this](const std::string& why = {}) {
    throw std::runtime_error("Unable to write to " + fileName_ + (why.empty() ? "" : ": " + why));
  };

  // Through a symbolic link the file it points at is updated and the link stays.
  std::string target = fileName_;
  bool inPlaceOnly = false;
  struct stat st {};
  if (::lstat(fileName_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(fileName_, ec);
    if (ec) {
      inPlaceOnly = true;  // dangling: opening the link creates its target
    } else {
      target = resolved.string();
    }
  }

  const bool exists = ::stat(target.c_str(), &st) == 0;
  std::string content;
  if (exists) {
    // Never rebuild a file from nothing just because we could not read it.
    if (!S_ISREG(st.st_mode) || isReadOnly(target, st)) fail();
    std::error_code ec;
    if (!readAll(target, content, &ec)) fail(ec == std::errc::file_too_large ? readErrorText(ec, MaxFileSize) : "");
  }
  std::string updated = std::move(content);
  for (const auto& v : values) updated = ProfileWithValue(updated, v.section, v.key, v.value);

  if (!inPlaceOnly) {
    removeStaleTemps(target);
    switch (replaceViaTemp(target, updated, exists ? &st : nullptr)) {
      case TempResult::Done: return;
      case TempResult::Failed: fail(); break;
      case TempResult::NoTemp: break;
    }
  }
  if (!writeInPlace(target, updated)) fail();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

}  // namespace zat::platform
