// SPDX-License-Identifier: Apache-2.0
#include "base/Errors.h"

#include "base/TxtConst.h"

namespace zat {

std::string ErrorText(int code) {
  return code == ResultInterfaceFailed ? ResString(txt::InterfaceFailed) : std::string();
}

std::string ResultDescription(int code, int timeoutMs) {
  switch (code) {
    case ResultOk: return "done";
    case ResultNotOpen: return "no interface is open";
    case ResultBadLinkType: return "the interface cannot carry requests";
    case ResultWriteFailed: return "writing the request failed (not all of it went out)";
    case ResultInterfaceFailed: return "the interface failed (adapter unplugged or port gone)";
    case ResultTimeout: return "no reply from the reader within " + std::to_string(timeoutMs) + " ms";
    default: return "result code " + std::to_string(code);
  }
}

}  // namespace zat
