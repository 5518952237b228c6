// SPDX-License-Identifier: Apache-2.0
#pragma once
// The message seam: the windows show message boxes, the command line prints, tests record.
#include <string>

namespace zat {

class TMessages {
 public:
  virtual ~TMessages() = default;
  // A plain modal message with an OK button.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace zat
