// SPDX-License-Identifier: Apache-2.0
#pragma once
// The translators' source form of a language file: UTF-8 text, one text per line.
//
//   # comment
//   language 1049                    starts a language (its LCID); a file may hold several
//   [messages]                       message texts by identifier (0..65535)
//   65139 = Код=
//   [class TfrmMain]                 component texts of a window class
//   frmMain-Caption = Главное окно
//   sbrStatus-Panels<1>.Text = "  text with blanks at its ends  "
//
// A text runs from the first non-blank after "=" to the end of the line, trailing blanks cut.
// A text in double quotes keeps every blank and takes the escapes \" \\ \n \r \t \uXXXX;
// after the closing quote only a comment may follow. An empty text is written "".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zat::lc3 {

// A source file larger than this is refused unread: every language of the program together
// takes well under a megabyte.
inline constexpr std::uint64_t MaxSourceFileSize = 16u << 20;

struct SourcePos {
  std::string file;
  int line = 0;
  std::string str() const { return file + ":" + std::to_string(line); }
};

struct SourceEntry {
  std::u16string key;  // a class entry's key; for a message, its identifier in decimal
  std::u16string text;
  SourcePos pos;
};

struct SourceClass {
  std::string name;
  SourcePos pos;
  std::vector<SourceEntry> entries;
};

struct SourceLanguage {
  std::uint32_t lcid = 0;
  SourcePos pos;
  std::vector<std::pair<std::uint32_t, SourceEntry>> messages;
  std::vector<SourceClass> classes;  // one per class name, in order of first appearance
};

// Parses one source and appends its languages. Each error is "file:line: message"; returns
// false when there was any.
bool parseSource(std::string_view content, const std::string& fileName, std::vector<SourceLanguage>& out,
                 std::vector<std::string>& errors);
bool parseSourceFile(const std::string& fileName, std::vector<SourceLanguage>& out, std::vector<std::string>& errors);

// A text as it is written after "= ": plain when that reads back the same, else quoted.
std::string formatText(std::u16string_view text);

// A class name: a letter or "_" first, then letters, digits, "_".
bool isClassName(std::string_view name);

}  // namespace zat::lc3
