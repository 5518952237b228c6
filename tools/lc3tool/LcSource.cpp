// SPDX-License-Identifier: Apache-2.0
#include "LcSource.h"
#include "base/StrngUtils.h"
#include "base/TextConv.h"
#include "platform/Files.h"

#include "i18n/LcComponent.h"
#include "i18n/LcUnitXE.h"

#include <charconv>
#include <iterator>
#include <map>
#include <unordered_map>

namespace zat::lc3 {

namespace {

// Only space and tab count as blanks; parseSource cuts a trailing '\r' from each line before it
// trims.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The first byte at which `s` stops being UTF-8, or npos.
std::size_t invalidUtf8At(std::string_view s) {
  // Each step reads one sequence: n is the number of continuation bytes the lead byte announces,
  // and 9 marks a byte that cannot lead, such as a stray continuation byte or 0xF8 and above.
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    // The whole sequence must fit before the end: at i with 2 bytes left, a lead announcing n = 2
    // needs 3 bytes and is reported at i.
    if (n == 9 || n >= s.size() - i) return i;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return i;
      c = (c << 6) | (cb & 0x3F);
    }
    // Overlong forms, values beyond U+10FFFF and surrogates are refused; for example C0 80 decodes
    // to 0, which is below the two-byte minimum 0x80, so it is reported at its lead byte.
    const char32_t min = n == 1 ? 0x80 : n == 2 ? 0x800 : n == 3 ? 0x10000 : 0;
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
    i += n + 1;
  }
  return std::string_view::npos;
}

// A comment may close a directive line: "language 1049   # Russian".
std::string_view withoutComment(std::string_view s) {
  // Any '#' ends the directive, so a comment needs no blank before it.
  const auto hash = s.find('#');
  return trim(hash == std::string_view::npos ? s : s.substr(0, hash));
}

bool parseNumber(std::string_view s, std::uint32_t& v) {
  int base = 10;
  // "0x" alone is too short to lose its prefix, so it fails below when from_chars stops after the
  // "0".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  // The view must be non-empty and consumed whole, so "12a", "" and a number beyond 32 bits all
  // fail.
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The text after "=": plain or quoted. Returns an error message, empty when fine.
std::string parseText(std::string_view s, std::u16string& out) {
  s = trim(s);
  if (s.empty()) return "no text after '=' (write \"\" for an empty text)";
  // A plain text keeps everything up to its trimmed end, including any '#'; only the quoted form
  // may be followed by a comment.
  if (s.front() != '"') {
    out = utf8ToUtf16(s);
    return {};
  }
  std::string plain;  // UTF-8 runs between escapes
  auto flush = [&] {
    out += utf8ToUtf16(plain);
    plain.clear();
  };
  // i starts just past the opening quote, and the loop stops with i on the first unescaped '"'.
  std::size_t i = 1;
  for (; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] != '\\') {
      plain += s[i];
      continue;
    }
    // A backslash as the last character leaves i at the end, which is reported below as a missing
    // closing quote.
    if (++i == s.size()) break;
    switch (s[i]) {
      case '"': plain += '"'; break;
      case '\\': plain += '\\'; break;
      case 'n': plain += '\n'; break;
      case 'r': plain += '\r'; break;
      case 't': plain += '\t'; break;
      case 'u': {
        // i is on the 'u', so the four digits must sit at i+1..i+4 inside the view.
        if (s.size() - i < 5) return "\\u needs four hex digits";
        int v = 0;
        for (int k = 1; k <= 4; ++k) {
          const int h = HexDigitValue(s[i + static_cast<std::size_t>(k)]);
          if (h < 0) return "\\u needs four hex digits";
          v = v * 16 + h;
        }
        flush();
        out += static_cast<char16_t>(v);
        i += 4;
        break;
      }
      default: return std::string("unknown escape \\") + s[i] + " (known: \\\" \\\\ \\n \\r \\t \\uXXXX)";
    }
  }
  if (i >= s.size()) return "the quoted text has no closing '\"'";
  flush();
  // After the closing quote only blanks or a comment may follow: "x" # note is accepted, but "x"y
  // is not.
  const auto rest = trim(s.substr(i + 1));
  if (!rest.empty() && rest.front() != '#') return "text after the closing '\"' (only a comment may follow)";
  return {};
}

}  // namespace

bool isClassName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // A digit is accepted only after the first character, so "Form1" passes while "1Form" fails; a
    // non-ASCII byte always fails.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool parseSource(std::string_view content, const std::string& fileName, std::vector<SourceLanguage>& out,
                 std::vector<std::string>& errors) {
  // Errors already in the vector came from other sources; only the errors added here decide the
  // result.
  const std::size_t errorsBefore = errors.size();
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);

  SourceLanguage* lang = nullptr;
  enum class Section { None, Messages, Class } section = Section::None;
  SourceClass* cls = nullptr;
  // Where each key of the current language was first given, to name both lines of a duplicate.
  std::map<std::string, int> seen;
  // Names are lower-cased, so "[class TfrmMain]" and a later "[class tfrmmain]" in the same
  // language share one SourceClass, which keeps the spelling of its first header.
  std::unordered_map<std::string, std::size_t> classIndex;  // lower-case class name -> lang->classes

  int lineNo = 0;
  // The bound includes size so that a last line without '\n' is still read: "a\nb" gives "a" and
  // "b", and "a\n" gives "a" and an empty line, which is skipped.
  for (std::size_t start = 0; start <= content.size();) {
    const auto nl = content.find('\n', start);
    std::string_view raw = content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? content.size() + 1 : nl + 1;
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const SourcePos pos{fileName, lineNo};
    // Errors do not stop the parse, so one run reports every bad line.
    auto error = [&](const std::string& msg) { errors.push_back(pos.str() + ": " + msg); };

    if (const auto bad = invalidUtf8At(raw); bad != std::string_view::npos) {
      error("not UTF-8 (byte " + std::to_string(bad + 1) + " of the line)");
      continue;
    }
    const auto line = trim(raw);
    if (line.empty() || line.front() == '#') continue;

    // The word must stand alone or be followed by a blank, so a key such as "languageX = ..."
    // falls through to the text branch.
    if (line.substr(0, 9) == "language " || line.substr(0, 9) == "language\t" || line == "language") {
      const auto arg = withoutComment(line.substr(8));
      std::uint32_t lcid = 0;
      if (!parseNumber(arg, lcid) || lcid == 0) {
        error("'language' needs the language's LCID, a number above 0 (1033, 1049, 0x0422)");
        continue;
      }
      // Each language line opens a new entry, even for an LCID seen before, and the duplicate and
      // class maps start over, so keys are compared only within one language block.
      out.push_back(SourceLanguage{lcid, pos, {}, {}});
      lang = &out.back();
      section = Section::None;
      cls = nullptr;
      seen.clear();
      classIndex.clear();
      continue;
    }
    if (line.front() == '[') {
      const auto head = withoutComment(line);
      if (head.back() != ']') {
        error("a section header ends with ']': [messages] or [class NAME]");
        continue;
      }
      const auto inner = trim(head.substr(1, head.size() - 2));
      if (lang == nullptr) {
        error("a section before the first 'language' line");
        continue;
      }
      if (inner == "messages") {
        section = Section::Messages;
        continue;
      }
      if (inner.substr(0, 6) == "class " || inner.substr(0, 6) == "class\t") {
        const auto name = trim(inner.substr(6));
        if (!isClassName(name)) {
          error("'" + std::string(name) + "' is not a class name (letters, digits, '_')");
          // After a bad header the section is reset, so the texts that follow are reported as
          // outside a section instead of joining the previous class.
          section = Section::None;
          continue;
        }
        section = Section::Class;
        // Looked up by name, not searched: a source with many classes stays linear.
        const auto [at, fresh] = classIndex.try_emplace(LowerAscii(name), lang->classes.size());
        // A class is appended only for a new name; cls is taken from the index again each time
        // because appending can move the vector's elements.
        if (fresh) lang->classes.push_back(SourceClass{std::string(name), pos, {}});
        cls = &lang->classes[at->second];
        continue;
      }
      error("unknown section '" + std::string(inner) + "': [messages] or [class NAME]");
      section = Section::None;
      continue;
    }

    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
      error("expected KEY = TEXT, 'language LCID' or a section header");
      continue;
    }
    const auto key = trim(line.substr(0, eq));
    // This is checked before the key, so such a line gets one error rather than also a key error.
    if (lang == nullptr || section == Section::None) {
      error("a text outside a section: put it under [messages] or [class NAME]");
      continue;
    }
    if (key.empty()) {
      error("no key before '='");
      continue;
    }
    if (key.find_first_of(" \t") != std::string_view::npos) {
      error("blanks in the key '" + std::string(key) + "'");
      continue;
    }
    SourceEntry entry{utf8ToUtf16(key), {}, pos};
    if (const auto msg = parseText(line.substr(eq + 1), entry.text); !msg.empty()) {
      error(msg);
      continue;
    }
    std::string seenKey;
    std::uint32_t id = 0;
    if (section == Section::Messages) {
      // Only plain decimal is accepted: from_chars without a base rejects "0x10", and the unsigned
      // target rejects "-1".
      const auto r = std::from_chars(key.data(), key.data() + key.size(), id);
      if (r.ec != std::errc() || r.ptr != key.data() + key.size() || id > LcMaxMessageId) {
        error("a message identifier is a decimal number from 0 to 65535, not '" + std::string(key) + "'");
        continue;
      }
      // Leading zeros are dropped, so "007" is stored and compared as "7"; the "#" prefix keeps
      // message keys apart from class keys in seen.
      entry.key = utf8ToUtf16(std::to_string(id));
      seenKey = "#" + std::to_string(id);
    } else {
      if (key.find('-') == std::string_view::npos) {
        error("the key '" + std::string(key) + "' needs a '-' between the component name and the property path");
        continue;
      }
      // Class keys compare case-blind and per class, so "frmMain-Caption" given under two [class
      // TfrmMain] headers of one language is a duplicate, while the same key under another class
      // is not.
      seenKey = LowerAscii(cls->name + "/" + std::string(key));
    }
    // Only the first line of a key is kept; a later duplicate is refused and the first text stays.
    const auto [it, fresh] = seen.try_emplace(seenKey, lineNo);
    if (!fresh) {
      error("'" + std::string(key) + "' is given twice for this language (first at line " + std::to_string(it->second) +
            ")");
      continue;
    }
    if (section == Section::Messages) {
      lang->messages.emplace_back(id, std::move(entry));
    } else {
      cls->entries.push_back(std::move(entry));
    }
  }
  return errors.size() == errorsBefore;
}

bool parseSourceFile(const std::string& fileName, std::vector<SourceLanguage>& out, std::vector<std::string>& errors) {
  std::string content;
  if (const auto ec = platform::readFileCapped(fileName, MaxSourceFileSize, content)) {
    errors.push_back(fileName + ": cannot read it: " + platform::readErrorText(ec, MaxSourceFileSize));
    return false;
  }
  return parseSource(content, fileName, out, errors);
}

std::string formatText(std::u16string_view text) {
  // Plain text is read back trimmed, and a leading '"' would start a quoted text, so these cases
  // and the empty text must be quoted.
  bool quote = text.empty() || text.front() == u' ' || text.front() == u'\t' || text.back() == u' ' ||
               text.back() == u'\t' || text.front() == u'"';
  for (const char16_t c : text)
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) quote = true;
  if (!quote) return utf16ToUtf8(text);
  std::string out = "\"";
  static const char* hex = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A high surrogate followed by a low one forms one character and is written in UTF-8, e.g.
    // D83D DE00 as F0 9F 98 80.
    const bool pair =
        c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
    if (pair) {
      out += utf16ToUtf8(text.substr(i, 2));
      ++i;
    } else if (c == u'"') {
      out += "\\\"";
    } else if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
    } else {
      out += utf16ToUtf8(text.substr(i, 1));
    }
  }
  return out + "\"";
}

}  // namespace zat::lc3
