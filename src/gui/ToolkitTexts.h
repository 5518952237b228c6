// SPDX-License-Identifier: Apache-2.0
#pragma once
// The toolkit's own texts (the Yes and No of a question, the file dialogs, a text field's context
// menu) in the language the window shows. They come from Qt's translation catalogues where the
// system has them (Debian: qt6-translations-l10n); without one, Qt's English stays.
#include <string>

namespace zat {

// locale: "ru_RU", "uk_UA", ...; empty for Qt's built-in English. Returns whether a catalogue for
// the language is in use.
bool UseToolkitTexts(const std::string& locale);

}  // namespace zat
