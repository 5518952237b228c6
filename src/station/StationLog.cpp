// SPDX-License-Identifier: Apache-2.0
#include "station/StationLog.h"

#include <charconv>

namespace zat {

namespace {

// The log is read back line by line: a line break in a field (a reader's name is whatever bytes
// the reader holds) becomes a blank, or the unit's line would be lost and its address given again.
std::string quoted(std::string_view field) {
  // Line breaks become blanks before quoting. Quotes are added only when a comma or a quote is
  // present, and inner quotes are doubled: a"b,c becomes "a""b,c".
  std::string plain(field);
  for (char& c : plain)
    if (c == '\r' || c == '\n') c = ' ';
  if (plain.find_first_of(",\"") == std::string::npos) return plain;
  std::string s = "\"";
  for (char c : plain) {
    if (c == '"') s += '"';
    s += c;
  }
  return s + '"';
}

bool resultFromText(std::string_view text, TUnitResult& r) {
  // Reads back through UnitResultText, so writing and reading share one spelling per result.
  for (auto candidate : {TUnitResult::Done, TUnitResult::Failed, TUnitResult::Skipped, TUnitResult::Stopped})
    if (UnitResultText(candidate) == text) {
      r = candidate;
      return true;
    }
  return false;
}

}  // namespace

std::string_view UnitResultText(TUnitResult r) {
  switch (r) {
    case TUnitResult::Done: return "done";
    case TUnitResult::Failed: return "failed";
    case TUnitResult::Skipped: return "skipped";
    case TUnitResult::Stopped: return "stopped";
  }
  // Reached only for a value outside the enum; it is written as failed.
  return "failed";
}

std::string StationLogLine(const TStationUnit& u) {
  std::string line;
  for (std::string_view f : {std::string_view(u.time), std::string_view(u.interface), std::string_view(u.serial),
                             std::string_view(u.name), std::string_view(u.firmware)})
    line += quoted(f) + ',';
  // Eight fields in the header's order; address 0 is written as an empty field, which Open reads
  // back as no address.
  line += (u.address > 0 ? std::to_string(u.address) : std::string()) + ',';
  line += std::string(UnitResultText(u.result)) + ',' + quoted(u.reason) + '\n';
  return line;
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  // Starts with one empty field, so an empty line yields one field and each comma adds another;
  // Open's eight-field check relies on this count.
  std::vector<std::string> fields(1);
  bool inQuotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c != '"') fields.back() += c;
      else if (i + 1 < line.size() && line[i + 1] == '"') fields.back() += '"', ++i;
      else inQuotes = false;
    } else if (c == '"') {
      // A quote outside quotes opens a quoted part even in the middle of a field; it is not kept.
      inQuotes = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Rebuilds the used addresses and done serials from the file, then opens it for appending. A file
// that does not exist or is empty gets the header written.
std::error_code TStationLog::Open(const std::string& path, std::string& why) {
  FAddresses.clear();
  FDone.clear();
  FPath = path;
  std::string content;
  // A log of a thousand units is about 100 KiB; a file far larger than any log is not one.
  constexpr std::uint64_t maxSize = 64ull * 1024 * 1024;
  if (platform::fileExists(path)) {
    if (auto ec = platform::readFileCapped(path, maxSize, content)) {
      why = "cannot read " + path + ": " + ec.message();
      return ec;
    }
  }
  if (!content.empty()) {
    const auto firstEnd = content.find('\n');
    std::string_view first(content.data(), firstEnd == std::string::npos ? content.size() : firstEnd);
    // A file written with CRLF line ends still matches the header.
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    if (first != StationLogHeader) {
      why = path + " is not a station log (its first line is not \"" + std::string(StationLogHeader) + "\")";
      return std::make_error_code(std::errc::invalid_argument);
    }
    // Lines are read as they were written; a line torn by a crash counts for nothing.
    std::size_t pos = firstEnd == std::string::npos ? content.size() : firstEnd + 1;
    while (pos < content.size()) {
      auto end = content.find('\n', pos);
      // A last line without '\n' is skipped; FNeedsNewline below keeps the next line from joining
      // it.
      if (end == std::string::npos) break;
      std::string_view line(content.data() + pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = end + 1;
      const auto f = SplitCsvLine(line);
      // Lines with other than eight fields are skipped; only serial, address and result are used.
      if (f.size() != 8) continue;
      TStationUnit u;
      u.serial = f[2];
      if (!f[5].empty()) {
        const auto r = std::from_chars(f[5].data(), f[5].data() + f[5].size(), u.address);
        // The address must fill the whole field; any trailing text skips the line.
        if (r.ec != std::errc() || r.ptr != f[5].data() + f[5].size()) continue;
      }
      if (!resultFromText(f[6], u.result)) continue;
      Take(u);
    }
    FNeedsNewline = content.back() != '\n';
  }
  if (auto ec = FFile.Open(path)) {
    why = "cannot open " + path + " for appending: " + ec.message();
    return ec;
  }
  if (content.empty()) {
    // On a failed header write the file is closed, so a half-made log is not appended to.
    if (auto ec = FFile.Append(std::string(StationLogHeader) + '\n')) {
      why = "cannot write " + path + ": " + ec.message();
      FFile.Close();
      return ec;
    }
  }
  return {};
}

void TStationLog::Take(const TStationUnit& u) {
  // Any written address is marked used, whatever the result, because the reader may carry it. Only
  // done units enter FDone, and a later done line for the same serial overrides the earlier
  // address.
  if (u.address > 0) FAddresses.insert(u.address);
  if (u.result == TUnitResult::Done && !u.serial.empty()) FDone[u.serial] = u.address;
}

std::error_code TStationLog::Append(const TStationUnit& unit) {
  std::string line = StationLogLine(unit);
  // Ends the torn line left in the file first, so the new line stands on its own and is read back.
  if (FNeedsNewline) line.insert(line.begin(), '\n');
  if (auto ec = FFile.Append(line)) return ec;
  FNeedsNewline = false;
  // The in-memory sets change only after the file write succeeds, so they always match what the
  // file holds.
  Take(unit);
  return {};
}

std::optional<int> TStationLog::DoneAddress(const std::string& serial) const {
  const auto it = FDone.find(serial);
  if (it == FDone.end()) return std::nullopt;
  return it->second;
}

}  // namespace zat
