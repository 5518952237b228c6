#include "firmware/LoadUtils.h"

#include "app/TxtConst.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

namespace zat {

namespace {

// Code page 1252 at 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> Cp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char toCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (std::size_t i = 0; i < Cp1252High.size(); ++i)
    if (Cp1252High[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// Decodes one UTF-8 character at s[i]; advances i. nullopt (i advanced by one byte) when the
// bytes there are not a well-formed sequence (overlong forms and surrogates included).
std::optional<char32_t> decodeUtf8(const std::string& s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t c = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2; c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3; c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4; c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return std::nullopt;
  }
  if (i + len > s.size()) {
    ++i;
    return std::nullopt;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
      ++i;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

std::string MakeBootName(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  std::string out;
  for (std::size_t i = 0; i < name.size() && out.size() < BootNameMax;) {
    const auto c = decodeUtf8(name, i);
    out += c ? toCp1252(*c) : '?';
  }
  return out;
}

TFirmwareFile::~TFirmwareFile() { Close(); }

std::error_code TFirmwareFile::Open(const std::filesystem::path& path) {
  Close();
  FileOpened = false;
  SourceName = path.string();
  auto fail = [this](int err) {
    Close();
    FileOpened = false;
    SourceName.clear();
    BootName.clear();
    return std::error_code(err, std::generic_category());
  };
  // Non-blocking so that a FIFO chosen by mistake cannot hang the open; it is refused below.
  FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (FFd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(FFd, &st) != 0) return fail(errno);
  if (S_ISDIR(st.st_mode)) return fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return fail(EINVAL);
  if (static_cast<std::uintmax_t>(st.st_size) > std::numeric_limits<std::uint32_t>::max()) return fail(EFBIG);
  // Back to blocking reads.
  if (const int flags = ::fcntl(FFd, F_GETFL); flags < 0 || ::fcntl(FFd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return fail(errno);

  BootName = MakeBootName(path);
  SizeOfFile = static_cast<std::uint32_t>(st.st_size);
  BlocksCount = static_cast<std::int32_t>(SizeOfFile / FirmwareBlockSize);
  LastBlock = static_cast<std::int32_t>(SizeOfFile % FirmwareBlockSize);
  FileOpened = true;
  return {};
}

void TFirmwareFile::Close() {
  // A descriptor opened for reading loses nothing on close: its result is of no interest.
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

void TFirmwareFile::Rewind() {
  if (FFd < 0) throw std::system_error(EBADF, std::generic_category(), "reading " + SourceName);
  if (::lseek(FFd, 0, SEEK_SET) != 0) throw std::system_error(errno, std::generic_category(), "reading " + SourceName);
}

std::size_t TFirmwareFile::ReadBlock(std::span<std::uint8_t, FirmwareBlockSize> block) {
  if (FFd < 0) throw std::system_error(EBADF, std::generic_category(), "reading " + SourceName);
  std::size_t got = 0;
  // A read may return less than asked before the end of the file; only 0 means the end.
  while (got < block.size()) {
    const ssize_t n = ::read(FFd, block.data() + got, block.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "reading " + SourceName);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

bool actOpenFileExecute(TFirmwareFile& file, TFirmwareView& view, const FirmwareFileChooser& choose) {
  if (file.FileOpened) {
    file.Close();
    file.SourceName.clear();
    file.BootName.clear();
    view.ShowStatusText(file.SourceName);
  }
  view.SetProgressPosition(0);
  const auto chosen = choose();
  if (!chosen) {
    file.Close();
    file.FileOpened = false;
    file.SourceName.clear();
    file.BootName.clear();
    view.ShowStatusText(file.SourceName);
    view.ShowInputFile(file.SourceName);
    return false;
  }
  const std::string path = chosen->string();
  view.ShowInputFile(path);
  view.ShowStatusText(path);
  if (file.Open(*chosen)) {
    // The field and the status panel keep showing the path that failed.
    view.ShowError(ResString(txt::ErrorOpenInputFile) + path);
    return false;
  }
  view.ShowInputFile(file.SourceName);
  view.SetProgressMax(file.BlocksCount);
  return true;
}

bool actOpenFileExecute(TFirmwareFile& file, TFirmwareView& view,
                        const std::optional<std::filesystem::path>& chosen) {
  return actOpenFileExecute(file, view, [&] { return chosen; });
}

}  // namespace zat
