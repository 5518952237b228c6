// SPDX-License-Identifier: Apache-2.0
// lc3tool's parts: the source form (texts, errors with line numbers), the built module read back
// by the program's own reader, and the key check against a description of the windows. The
// module's bytes are checked against lld-link by tests/fixtures/i18n/oracle_lc3tool.py.
#include "ComponentList.h"
#include "LcBuild.h"
#include "LcCheck.h"
#include "LcSource.h"

#include "i18n/LcUnitXE.h"

#include <gtest/gtest.h>

namespace zat::lc3 {
namespace {

// Parses the text and expects it to succeed, turning each reported error into a test failure. It
// still returns whatever was read. The default name "t.lang" is why every expected message below
// starts with "t.lang:".
std::vector<SourceLanguage> parseOk(std::string_view text, const std::string& name = "t.lang") {
  std::vector<SourceLanguage> out;
  std::vector<std::string> errors;
  EXPECT_TRUE(parseSource(text, name, out, errors));
  for (const auto& e : errors) ADD_FAILURE() << e;
  return out;
}

// The source holds a byte order mark, CRLF line ends, whole-line and trailing '#' comments, blanks
// inside a section header, and a class header repeated in other case. It also has a second
// language given by a hexadecimal LCID.
TEST(LcSource, ReadsLanguagesSectionsAndTexts) {
  const auto langs = parseOk(
      "\xEF\xBB\xBF# comment\r\n"
      "language 1049   # Russian\r\n"
      "[messages]\n"
      "65139 = Код=\n"
      "  65145 =   \"ОШИБКА \\\"файл\\\" \"  # a comment after a quoted text\n"
      "7=#not a comment   \n"
      "[class TfrmMain]\n"
      "frmMain-Caption = Главное\n"
      "[ class TfrmBootLoader ]\n"
      "btnClose-Caption = \"\\u0417\\t\\n\\\\\"\n"
      "[class TFRMMAIN]\n"
      "sbrStatus-Panels<1>.Text = \"\"\n"
      "language 0x409\n"
      "[messages]\n"
      "65139 = Code=\n");
  // One language per 'language' line; the second starts at "language 0x409".
  ASSERT_EQ(langs.size(), 2u);
  const auto& ru = langs[0];
  EXPECT_EQ(ru.lcid, 1049u);
  EXPECT_EQ(ru.pos.line, 2);
  // The messages keep the order they were given in, not sorted by number: 65139, 65145, then 7.
  ASSERT_EQ(ru.messages.size(), 3u);
  EXPECT_EQ(ru.messages[0].first, 65139u);
  EXPECT_EQ(ru.messages[0].second.text, u"Код=");
  // The quoted text keeps its inner trailing blank, and \" becomes a quote. The '#' after the
  // closing quote starts a comment.
  EXPECT_EQ(ru.messages[1].second.text, u"ОШИБКА \"файл\" ");
  EXPECT_EQ(ru.messages[1].second.pos.line, 5);
  // A '#' right after '=' is text, not a comment. The trailing blanks of an unquoted text are
  // dropped.
  EXPECT_EQ(ru.messages[2].second.text, u"#not a comment");
  ASSERT_EQ(ru.classes.size(), 2u);  // TFRMMAIN joins TfrmMain
  EXPECT_EQ(ru.classes[0].name, "TfrmMain");
  ASSERT_EQ(ru.classes[0].entries.size(), 2u);
  // This entry comes from the [class TFRMMAIN] section, merged into the class first spelled
  // TfrmMain.
  EXPECT_EQ(ru.classes[0].entries[1].key, u"sbrStatus-Panels<1>.Text");
  EXPECT_EQ(ru.classes[0].entries[1].text, u"");
  EXPECT_EQ(ru.classes[1].entries[0].text, u"З\t\n\\");
  // 0x409 is read as hexadecimal, giving 1033.
  EXPECT_EQ(langs[1].lcid, 1033u);
  EXPECT_EQ(langs[1].messages[0].second.text, u"Code=");
}

// Each source holds exactly one fault. Only the start of the message is compared, so a case may
// give just a prefix of it.
TEST(LcSource, ReportsErrorsWithTheirLines) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"65139 = x", "t.lang:1: a text outside a section"},
      {"[messages]", "t.lang:1: a section before the first 'language' line"},
      {"language abc", "t.lang:1: 'language' needs the language's LCID"},
      {"language 0", "t.lang:1: 'language' needs the language's LCID"},
      {"language 1049\n[messages]\n70000 = x", "t.lang:3: a message identifier is a decimal number from 0 to 65535"},
      {"language 1049\n[messages]\n-1 = x", "t.lang:3: a message identifier"},
      {"language 1049\n[class 9Bad]", "t.lang:2: '9Bad' is not a class name"},
      {"language 1049\n[strings]", "t.lang:2: unknown section 'strings'"},
      {"language 1049\n[messages", "t.lang:2: a section header ends with ']'"},
      {"language 1049\n[class T]\nfrmMainCaption = x", "t.lang:3: the key 'frmMainCaption' needs a '-'"},
      {"language 1049\n[class T]\nfrm Main-Caption = x", "t.lang:3: blanks in the key"},
      {"language 1049\n[class T]\n= x", "t.lang:3: no key before '='"},
      {"language 1049\n[class T]\na-Caption =", "t.lang:3: no text after '='"},
      {"language 1049\n[class T]\na-Caption = \"open", "t.lang:3: the quoted text has no closing"},
      {"language 1049\n[class T]\na-Caption = \"a\" b", "t.lang:3: text after the closing"},
      {"language 1049\n[class T]\na-Caption = \"\\q\"", "t.lang:3: unknown escape \\q"},
      {"language 1049\n[class T]\na-Caption = \"\\u12\"", "t.lang:3: \\u needs four hex digits"},
      {"language 1049\n[class T]\njust words", "t.lang:3: expected KEY = TEXT"},
      {"language 1049\n[class T]\na-Caption = \xFF\xFE", "t.lang:3: not UTF-8 (byte 13 of the line)"},
      {"language 1049\n[class T]\na-Caption = x\n\n[class t]\nA-caption = y",
       "t.lang:6: 'A-caption' is given twice for this language (first at line 3)"},
      {"language 1049\n[messages]\n65139 = x\n65139 = y", "t.lang:4: '65139' is given twice"},
  };
  for (const auto& c : cases) {
    std::vector<SourceLanguage> out;
    std::vector<std::string> errors;
    EXPECT_FALSE(parseSource(c.source, "t.lang", out, errors)) << c.source;
    ASSERT_EQ(errors.size(), 1u) << c.source;
    // rfind(prefix, 0) returns 0 only when the message starts with the prefix; otherwise it
    // returns npos.
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
  // Every error of a source is reported, not only the first.
  std::vector<SourceLanguage> out;
  std::vector<std::string> errors;
  parseSource("language 1049\n[class T]\nx = 1\ny-Caption = ok\nz = 2\n", "t.lang", out, errors);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].rfind("t.lang:5:", 0), 0u);
  // A language given twice is refused when building.
  std::vector<RcData> res;
  std::vector<std::string> warnings;
  errors.clear();
  // The parser accepts a repeated 'language' line, so parseOk passes. Only buildResources refuses
  // it, citing both positions.
  EXPECT_FALSE(buildResources(parseOk("language 1049\nlanguage 1049\n"), res, errors, warnings));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "t.lang:2: language 1049 is given a second time (first at t.lang:1)");
}

// Each text is written by formatText and parsed back, and must come out unchanged. This includes
// empty text, leading and trailing blanks, a leading quote or '#', a lone surrogate and a control
// character.
TEST(LcSource, FormattedTextsReadBackUnchanged) {
  // clang-format off
  const std::u16string texts[] = {u"plain",     u"",         u" lead",      u"trail ", u"\"quote first", u"in \"the\" middle",
                                  u"tab\there", u"two\nlines", u"back\\slash", u"#hash", u"Код=",         u"𝄞 clef",
                                  u"\xD800 lone", u"\x01 control", u"\""};
  // clang-format on
  for (const auto& t : texts) {
    // formatText supplies everything after "= ", quoting and escaping as needed.
    const auto line = "a-Caption = " + formatText(t);
    const auto langs = parseOk("language 1033\n[class T]\n" + line);
    ASSERT_EQ(langs.size(), 1u);
    // at(0) throws if the line produced no class at all, so a failed parse cannot index out of
    // range.
    ASSERT_EQ(langs[0].classes.at(0).entries.size(), 1u) << line;
    EXPECT_EQ(langs[0].classes[0].entries[0].text, t) << line;
  }
}

// Builds resources from two languages, writes the module and reads it back with the program's own
// reader. The languages differ in which messages and keys they hold.
TEST(LcBuild, TheProgramReadsBackWhatWasBuilt) {
  const auto langs = parseOk(
      "language 1049\n[messages]\n65139 = Код=\n65140 = \"\\\"в кавычках\\\"\"\n"
      "[class TfrmMain]\nfrmMain-Caption = Главное\nsbrStatus-Panels<1>.Text = Панель\n"
      "language 1033\n[messages]\n65139 = Code=\n7 = seven\n"
      "[class TfrmMain]\nFRMMAIN-caption = Main\ncbx-Items.Strings(2) = line\n"
      "[class TfrmBootLoader]\nbtnClose-Caption = Close\n");
  std::vector<RcData> res;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  ASSERT_TRUE(buildResources(langs, res, errors, warnings));
  // Each warning names the 'language' line (1 or 8) of the language that lacks the text. Missing
  // messages come first, then class entries.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "t.lang:1: language 1049 has no text for message 7",
                          "t.lang:8: language 1033 has no text for message 65140",
                          "t.lang:8: language 1033 has no text for [class TfrmMain] sbrStatus-Panels<1>.Text",
                          "t.lang:1: language 1049 has no text for [class TfrmMain] cbx-Items.Strings(2)",
                          "t.lang:1: language 1049 has no text for [class TfrmBootLoader] btnClose-Caption",
                      }));
  TLcFile::Status st{};
  // fromBytes returns null on failure and reports why through st.
  const auto f = TLcFile::fromBytes(writeResourceModule(res), &st);
  ASSERT_NE(f, nullptr) << static_cast<int>(st);
  // The module is written as a 32-bit PE image.
  EXPECT_FALSE(f->module().isPe32Plus());
  // The LCIDs are stored in source order.
  EXPECT_EQ(f->header().aLCID, (std::vector<std::uint32_t>{1049, 1033}));
  EXPECT_FALSE(f->messagesHaveLeadEntry());
  // The second argument of messageText is the position in aLCID: 0 is 1049 and 1 is 1033.
  EXPECT_EQ(f->messageText(65139, 0), u"Код=");
  EXPECT_EQ(f->messageText(65139, 1), u"Code=");
  EXPECT_EQ(f->messageText(65140, 0), u"\"в кавычках\"");  // the leading quote survives the reader
  // A message a language lacks reads as nullopt, not as empty text.
  EXPECT_EQ(f->messageText(65140, 1), std::nullopt);
  EXPECT_EQ(f->messageText(7, 1), u"seven");
  // Class names are stored uppercased and sorted.
  EXPECT_EQ(f->classNames(), (std::vector<std::string>{"TFRMBOOTLOADER", "TFRMMAIN"}));
  EXPECT_EQ(f->classLeadingText("TFRMMAIN"), u"TfrmMain");
  // The class lookup ignores case.
  const auto en = f->classEntries("tfrmmain", 1);
  ASSERT_TRUE(en.has_value());
  // Entries are the union of both languages' keys. FRMMAIN-caption merges with frmMain-Caption, so
  // there are three entries.
  ASSERT_EQ(en->size(), 3u);  // keys differing only in case are one key, spelled as first given
  EXPECT_EQ((*en)[0].key, u"frmMain-Caption");
  EXPECT_EQ((*en)[0].text, u"Main");
  EXPECT_EQ((*en)[1].key, u"sbrStatus-Panels<1>.Text");
  // 1033 has no text for this key, so it reads as nullopt.
  EXPECT_EQ((*en)[1].text, std::nullopt);
  EXPECT_EQ((*en)[2].text, u"line");
  // Index 0 is 1049, whose panel text was given.
  EXPECT_EQ(f->classEntries("TFRMMAIN", 0)->at(1).text, u"Панель");
}

// A length of 256 is built and read back, while 257 is refused. The branch follows MaxClassName,
// and the expected message states 256.
TEST(LcBuild, AClassNameTheProgramCouldNotReadIsRefused) {
  // The reader takes resource names of up to 256 characters: a longer class used to be written
  // and then silently missing from the built file.
  for (const std::size_t length : {std::size_t{256}, std::size_t{257}}) {
    // Builds a name of exactly `length` characters: one 'T' followed by length-1 'x'.
    const std::string name = "T" + std::string(length - 1, 'x');
    std::vector<RcData> res;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    const bool built =
        buildResources(parseOk("language 1033\n[class " + name + "]\na-Caption = A\n"), res, errors, warnings);
    if (length <= MaxClassName) {
      ASSERT_TRUE(built);
      // No status pointer is passed here; a null result alone fails the test.
      const auto f = TLcFile::fromBytes(writeResourceModule(res));
      ASSERT_NE(f, nullptr);
      const auto entries = f->classEntries(name, 0);
      ASSERT_TRUE(entries.has_value());
      EXPECT_EQ(entries->at(0).text, u"A");
    } else {
      EXPECT_FALSE(built);
      EXPECT_EQ(errors, std::vector<std::string>{
                            "t.lang:2: a class name of 257 characters; a language file holds names of at most 256"});
      // A refused build leaves no resources behind.
      EXPECT_TRUE(res.empty());
    }
  }
}

// A description of the windows to check against. A window line gives the class, the name and its
// ancestors, and a component line gives a name and its class chain. Collection and strings lines
// give a count; here 2 panels and 3 lines. The text, readonly, other and object lines mark
// property kinds. Message lists the identifiers the program looks up.
constexpr const char* Components = R"(# windows for the check
window TfrmMain frmMain TForm TComponent
text Caption
component sbrStatus TStatusBar TComponent
collection Panels 2
text Panels.Text
object Font
text Font.Name
component cbxInterfaces TComboBox TComponent
strings Items 3
readonly Text
other Tag
window TfrmAbout frmAbout TForm TComponent
component lblVersion TLabel TComponent
text Caption
message 65139 65140
)";

// Keys under [class TForm] are checked against every window deriving from TForm, so lblVersion is
// found on TfrmAbout. On TfrmMain itself it is not found.
TEST(LcCheck, ReportsKeysThatAddressNothing) {
  ComponentList list;
  std::vector<std::string> errors;
  ASSERT_TRUE(parseComponentList(Components, "c.txt", list, errors));
  CheckInput in;
  // Gathers the messages and class keys of every language, with their positions, into the check
  // input.
  collectFromSources(parseOk("language 1033\n"
                             "[messages]\n65139 = Code=\n65200 = x\n"
                             "[class TfrmMain]\n"
                             "frmMain-Caption = ok\n"                 // 6
                             "sbrStatus-Panels<1>.Text = ok\n"        // 7
                             "sbrStatus-Panels(1).Text = x\n"         // 8
                             "sbrStatus-Panels<2>.Text = x\n"         // 9
                             "sbrStatus-Font.Name = ok\n"             // 10
                             "cbxInterfaces-Items.Strings(2) = ok\n"  // 11
                             "cbxInterfaces-Items.Strings(3) = x\n"   // 12
                             "cbxInterfaces-Text = x\n"               // 13
                             "cbxInterfaces-Tag = x\n"                // 14
                             "lblVersion-Caption = x\n"               // 15: not on this window
                             "[class TForm]\n"
                             "lblVersion-Caption = ok\n"  // 17: on TfrmAbout
                             "nosuch-Hint = x\n"          // 18
                             "[class TfrmGone]\n"         // 19
                             "a-Caption = x\n"),
                     in);
  // The message is reported first, then the class with no window, then the entry errors in line
  // order. Panels has 2 items, so <2> is out of range, and Items has 3 lines, so (3) is too.
  EXPECT_EQ(checkKeys(list, in),
            (std::vector<std::string>{
                "t.lang:4: message 65200 is not one the program looks up",
                "t.lang:19: [class TfrmGone]: no window is of class TfrmGone or derives from it",
                "t.lang:8: sbrStatus-Panels(1).Text: 'Panels(1)': a line index (n) on something that "
                "is not a string list (a collection item is <n>)",
                "t.lang:9: sbrStatus-Panels<2>.Text: 'Panels<2>': no such collection item",
                "t.lang:12: cbxInterfaces-Items.Strings(3): 'Strings(3)': the list has 3 line(s)",
                "t.lang:13: cbxInterfaces-Text: 'Text' is read-only",
                "t.lang:14: cbxInterfaces-Tag: 'Tag' is not a text property",
                "t.lang:15: lblVersion-Caption: no component 'lblVersion' in TfrmMain",
                "t.lang:18: nosuch-Hint: no component 'nosuch' in TfrmMain",
            }));
}

// Each description holds one fault. Only the start of its message is compared, and the message
// names its line in c.txt.
TEST(LcCheck, ComponentListErrorsNameTheirLines) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"text Caption", "c.txt:1: a property before the first window"},
      {"component a TLabel", "c.txt:1: a component before the first window"},
      {"window TfrmMain", "c.txt:1: window CLASS NAME"},
      {"window T f\ncollection Panels x", "c.txt:2: 'x' is no count"},
      {"window T f\ntext Font.Name", "c.txt:2: 'Font' is not declared as an object or collection above"},
      {"window T f\ntext Caption\ntext caption", "c.txt:3: property declared twice: caption"},
      {"window T f\ncomponent a T\ncomponent A T", "c.txt:3: component 'A' is listed twice"},
      {"window T f\nwidget x", "c.txt:2: unknown line 'widget'"},
      {"message 70000", "c.txt:1: '70000' is no message identifier"},
  };
  for (const auto& c : cases) {
    ComponentList list;
    std::vector<std::string> errors;
    // Parsing must fail and report exactly one error.
    EXPECT_FALSE(parseComponentList(c.text, "c.txt", list, errors)) << c.text;
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
  }
}

}  // namespace
}  // namespace zat::lc3
