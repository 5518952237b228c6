// SPDX-License-Identifier: Apache-2.0
#include "platform/Files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zat::platform {

namespace {
// The process's file-creation mask (umask can only be read by setting it).
mode_t currentUmask() {
  // The local static is initialised once. umask both sets and returns the old mask, so it is set
  // to 022 and at once restored to m. A later umask change in the process is not seen.
  static const mode_t mask = [] {
    const mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}
}  // namespace

const std::string& programPath() {
  static const std::string path = [] {
    std::error_code ec;
    // On Linux /proc/self/exe is a link to the running executable. Without /proc the error yields
    // an empty path, computed once.
    const auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
  }();
  return path;
}

std::string homeFolder() {
  // A set, non-empty HOME wins; otherwise the password entry of the effective user is looked up.
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  // getpwuid_r puts the entry's strings into this buffer; if they do not fit, it fails and the
  // result is empty.
  std::vector<char> buf(16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// An empty folder means the current one. access tests with the real user and group ids.
bool folderWritable(const std::string& folder) { return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0; }

std::error_code createFolders(const std::string& folder, unsigned mode) {
  std::error_code ec;
  const std::filesystem::path p(folder);
  // The error from the parents is not returned: mkdir below then fails and reports why. Parents
  // get the default mode; only the last folder gets mode, less the umask.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  // EEXIST counts as success, and the mode of an existing folder is left unchanged.
  if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
    return {errno, std::generic_category()};
  return {};
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool isCharacterDevice(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a device counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string deviceGroupName(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::vector<char> buf(16384);
  struct group gr {};
  struct group* found = nullptr;
  // Falls back to the group number as decimal text when the group has no entry.
  if (::getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &found) == 0 && found != nullptr) return found->gr_name;
  return std::to_string(st.st_gid);
}

std::error_code readFileCapped(const std::string& path, std::uint64_t maxSize, std::string& content) {
  TInputFile file;
  if (const auto ec = file.Open(path, maxSize)) return ec;
  // Sized from the fstat at open; if the file shrank since, the resize below trims to the bytes
  // actually read.
  content.resize(static_cast<std::size_t>(file.Size()));
  try {
    auto* bytes = reinterpret_cast<std::uint8_t*>(content.data());
    content.resize(file.Read(std::span<std::uint8_t>(bytes, content.size())));
  } catch (const std::system_error& e) {
    content.clear();
    return e.code();
  }
  return {};
}

std::string readErrorText(std::error_code ec, std::uint64_t maxSize) {
  if (ec == std::errc::file_too_large) {
    // For example, 1048576 gives "larger than 1 MiB", 2048 gives "2 KiB", and 1500 gives "1500
    // bytes".
    const bool mib = maxSize >= (1u << 20) && maxSize % (1u << 20) == 0;
    const bool kib = !mib && maxSize >= 1024 && maxSize % 1024 == 0;
    return "larger than " +
           std::to_string(mib   ? maxSize >> 20
                          : kib ? maxSize >> 10
                                : maxSize) +
           (mib   ? " MiB"
            : kib ? " KiB"
                  : " bytes");
  }
  if (ec == std::errc::invalid_argument) return "not a regular file (a FIFO or a device)";
  if (ec == std::errc::is_a_directory) return "is a folder";
  return ec.message();
}

namespace {
// write may write fewer bytes than asked, so it loops from the offset reached; EINTR repeats the
// call.
std::error_code writeAll(int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {errno, std::generic_category()};
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}
}  // namespace

std::error_code writeFileReplacing(const std::string& path, std::string_view data) {
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a pipe (/dev/stdout, /dev/full) is written as it is: there is nothing to
    // replace, and renaming over it would remove the node.
    if (S_ISDIR(old.st_mode)) return std::make_error_code(std::errc::is_a_directory);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {errno, std::generic_category()};
    auto ec = writeAll(fd, data);
    // A close error is reported only when the write succeeded, so the first error wins.
    if (::close(fd) != 0 && !ec) ec = {errno, std::generic_category()};
    return ec;
  }
  const std::filesystem::path target(path);
  // The temporary file sits in the target's folder, so the rename stays on one file system and
  // replaces the file in one step.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  // "cfg/a.ini" gives "cfg/.a.ini.XXXXXX"; mkostemp replaces the Xs to make a new, unique file.
  std::string temp = folder + "/." + target.filename().string() + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return std::error_code(err, std::generic_category());
  };
  // Keep the old file's permission bits; a new file gets the usual ones.
  const mode_t mode = exists ? (old.st_mode & 07777) : 0666 & ~currentUmask();
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (const auto ec = writeAll(fd, data)) return fail(ec.value());
  // Syncing before the rename puts the data on the disk before the name points at it.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    // The descriptor is gone after close, even a failed one, so only the unlink remains and fail
    // is not used.
    const int err = errno;
    ::unlink(temp.c_str());
    return {err, std::generic_category()};
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return {err, std::generic_category()};
  }
  return {};
}

TInputFile::~TInputFile() { Close(); }

std::error_code TInputFile::Open(const std::string& path, std::uint64_t maxSize) {
  // Closing first means a failed Open leaves the object closed.
  Close();
  auto fail = [this](int err) {
    Close();
    return std::error_code(err, std::generic_category());
  };
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (FFd < 0) return fail(errno);
  struct stat st {};
  // fstat checks the descriptor just opened, so the checks apply to the file that will be read and
  // not to the path as it may be later.
  if (::fstat(FFd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (static_cast<std::uint64_t>(st.st_size) > maxSize) return fail(EFBIG);
  // Back to blocking reads: a regular file never waits long, and a short read then means the end.
  if (const int flags = ::fcntl(FFd, F_GETFL); flags < 0 || ::fcntl(FFd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(errno);
  FSize = static_cast<std::uint64_t>(st.st_size);
  // Set only on success; Close leaves it, so errors after a close still name the last file.
  FPath = path;
  return {};
}

void TInputFile::Close() {
  // A descriptor opened for reading loses nothing on close: its result is of no interest.
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FSize = 0;
}

void TInputFile::Rewind() {
  if (FFd < 0) throw std::system_error(EBADF, std::generic_category(), "reading " + FPath);
  // lseek returns the new offset, so anything but 0 is a failure.
  if (::lseek(FFd, 0, SEEK_SET) != 0) throw std::system_error(errno, std::generic_category(), "reading " + FPath);
}

// Reads until `out` is full or the file ends: a read may return less than asked before the end
// of the file; only 0 means the end. `readOnce(at, n)` reads n bytes into out[at..].
template <class ReadOnce>
std::size_t TInputFile::ReadFully(std::span<std::uint8_t> out, ReadOnce readOnce) const {
  if (FFd < 0) throw std::system_error(EBADF, std::generic_category(), "reading " + FPath);
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = readOnce(got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading " + FPath);
    }
    // A count below out.size() is returned only when read gives 0 (the end) first.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t TInputFile::Read(std::span<std::uint8_t> out) {
  // Advances the file position, so consecutive calls continue where the last one stopped.
  return ReadFully(out, [&](std::size_t at, std::size_t n) { return ::read(FFd, out.data() + at, n); });
}

std::size_t TInputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) {
  return ReadFully(out, [&](std::size_t at, std::size_t n) {
    // Each chunk goes to offset + at, and the file position is left where it was.
    return ::pread(FFd, out.data() + at, n, static_cast<off_t>(offset + at));
  });
}

TAppendFile::~TAppendFile() { Close(); }

std::error_code TAppendFile::Open(const std::string& path) {
  Close();
  // O_APPEND puts every write at the current end, even with other writers. A new file gets 0666
  // less the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  // A folder is refused by open itself (EISDIR: it cannot be opened for writing).
  if (fd < 0) return {errno, std::generic_category()};
  FFd = fd;
  return {};
}

void TAppendFile::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

std::error_code TAppendFile::Append(std::string_view data) {
  if (FFd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  if (auto ec = writeAll(FFd, data)) return ec;
  // A pipe or a terminal cannot be synced; what matters is that a regular file is on the disk.
  if (::fdatasync(FFd) != 0 && errno != EINVAL && errno != EROFS) return {errno, std::generic_category()};
  return {};
}

}  // namespace zat::platform
