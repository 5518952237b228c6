// SPDX-License-Identifier: Apache-2.0
#pragma once
// The configuration actions over the demo's virtual reader, with a view and a message seam that
// record what the user would see.
#include "LinkFixture.h"
#include "base/TxtConst.h"
#include "reader/ConfigActions.h"

#include <string>
#include <vector>

namespace zat::testing {

// Keeps every call in the order it came, one vector per kind. ShowResult hands the code it got
// straight back.
struct RecordingView final : TReaderView {
  std::vector<int> results;
  std::vector<std::string> idents;
  std::vector<bool> portStates;
  std::vector<TActionReport> reports;
  void ShowReport(const TActionReport& report) override { reports.push_back(report); }
  int ShowResult(int code) override {
    results.push_back(code);
    return code;
  }
  void ShowIdent(const std::string& text) override { idents.push_back(text); }
  void ShowPortState(bool opened) override { portStates.push_back(opened); }
};

struct RecordingMessages final : TMessages {
  std::vector<std::string> shown;
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
};

// editor, view and messages are declared before actions, so they exist when actions is built over
// them. Pause is replaced by a function that does nothing, and the list is enumerated once here,
// before any OpenReader(0).
class ReaderTest : public LinkTest {
 protected:
  ReaderTest() : actions(link, editor, view, messages) {
    actions.Pause = [](int) {};
    link.Enumerate();
  }
  // Requires reader 0 to open, then forgets the requests and view calls made while connecting.
  // Later checks then see only what the test did after this point.
  void Connect() {
    ASSERT_EQ(actions.OpenReader(0), TConfigActions::OpenOutcome::Opened);
    reader().ClearRequests();
    view = RecordingView{};
  }
  // The command byte of each request the reader has recorded since it was last cleared, in order.
  std::vector<std::uint8_t> commandsSent() {
    std::vector<std::uint8_t> c;
    for (const auto& r : reader().Requests()) c.push_back(r.command);
    return c;
  }

  TConfigEditor editor;
  RecordingView view;
  RecordingMessages messages;
  TConfigActions actions;
};

}  // namespace zat::testing
