// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's windows as `lc3tool check` knows them: a plain text description, read into
// in-memory component trees that the keys are resolved against exactly as at run time.
//
//   # comment
//   window CLASS NAME [ANCESTOR...]      a window (its class, its name, its ancestor classes)
//   component NAME CLASS [ANCESTOR...]   a component the window owns
//   text PATH            a writable text property of the window or component above
//   readonly PATH        a text property without write accessor
//   other PATH           a property of another kind (number, flag, event)
//   object PATH          an object property; its properties follow as PATH.NAME
//   null PATH            an object property that holds no object
//   collection PATH N    a collection of N items; their properties follow as PATH.NAME
//   strings PATH N       a string list of N lines
//   message ID [ID...]   message identifiers the program looks up
#include "i18n/LcComponentTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zat::lc3 {

// Limits of the description: the program's windows need a small part of each, and together they
// bound the memory a damaged or hostile description can take.
inline constexpr std::uint64_t MaxComponentListFileSize = 4u << 20;
inline constexpr int MaxListCount = 65536;                 // items of one collection, lines of one list
inline constexpr std::size_t MaxDeclaredItems = 1u << 18;  // objects, items and lines in all
inline constexpr std::size_t MaxComponents = 16384;        // windows and components in all

struct ComponentList {
  std::vector<std::unique_ptr<TLcMemComponent>> windows;
  std::set<std::uint32_t> messages;  // empty: message identifiers are not checked
};

// Errors are "file:line: message"; returns false when there was any.
bool parseComponentList(std::string_view content, const std::string& fileName, ComponentList& out,
                        std::vector<std::string>& errors);
bool parseComponentListFile(const std::string& fileName, ComponentList& out, std::vector<std::string>& errors);

}  // namespace zat::lc3
