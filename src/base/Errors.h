// SPDX-License-Identifier: Apache-2.0
#pragma once
// Result codes of the reader link and the reader commands (0 success, 2 to 6 the link's own
// failures; the bootloader commands also pass the reader's non-zero status byte on), and the
// texts that go with them.
#include <string>

namespace zat {

inline constexpr int ResultOk = 0;
inline constexpr int ResultBadLinkType = 2;      // the open interface cannot carry requests
inline constexpr int ResultNotOpen = 3;          // no interface is open
inline constexpr int ResultWriteFailed = 4;      // the request could not be written whole
inline constexpr int ResultTimeout = 5;          // no good reply within the read time-out
inline constexpr int ResultInterfaceFailed = 6;  // the interface failed: adapter pulled out, port gone
// A code of the link itself, as opposed to a status byte the reader answered with.
constexpr bool IsLinkResult(int code) { return code >= ResultBadLinkType && code <= ResultInterfaceFailed; }

// What the status bar shows after "Code=" and the number: empty for every code but a failed
// interface, which is not the reader's fault and says so.
std::string ErrorText(int code);
// What a code means, in a sentence for logs and the command line.
std::string ResultDescription(int code, int timeoutMs);

}  // namespace zat
