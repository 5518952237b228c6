// SPDX-License-Identifier: Apache-2.0
#pragma once
// A station on the simulated bus with an operator in software: whenever the station waits, the
// operator takes a finished reader away and connects the next one of its queue, and stops the
// station once the queue is empty. Readers come either with their own adapter (the adapter is
// plugged in and out) or on the line of an adapter that stays plugged in.
#include "FileHelpers.h"
#include "LinkFixture.h"
#include "reader/ConfigEditor.h"
#include "station/Station.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

namespace zat::testing {

struct StationRecorder final : TStationView {
  std::vector<std::pair<TStationState, std::string>> states;
  std::vector<TStationUnit> units;
  std::function<void(TStationState, const std::string&)> onState;
  std::function<void(int)> onFirmware;
  void ShowState(TStationState state, const std::string& text) override {
    states.emplace_back(state, text);
    if (onState) onState(state, text);
  }
  void ShowUnit(const TStationUnit& unit) override { units.push_back(unit); }
  void ShowFirmwareProgress(int sent, int) override {
    if (onFirmware) onFirmware(sent);
  }
  TStationState Last() const { return states.empty() ? TStationState::Waiting : states.back().first; }
};

// A virtual reader with its own serial number and name.
inline std::shared_ptr<sim::VirtualReader> MakeReader(std::int32_t serial, const std::string& name = "unit") {
  auto r = std::make_shared<sim::VirtualReader>();
  r->SetSerialNumber(serial);
  r->SetName(name);
  return r;
}

inline std::string SerialOf(const sim::VirtualReader& r) {
  TReaderConfig c;
  c.StoreIdent(r.Ident());
  return c.SerialText();
}

inline int FieldOf(const sim::VirtualReader& r, std::string_view key) {
  TReaderConfig c;
  c.StoreConfig(r.Config());
  return DecodeField(*FindField(key), c);
}

class StationTest : public LinkTest {
 public:
  enum class Mode { Adapter, Line };

 protected:
  StationTest() : station(link, view) {
    link.SetReadTimeout(50);
    rig.bus.Unplug(0);
    rig.bus.SetReader(0, nullptr);
    station.Pause = [this](int) { Operate(); };
    station.Timestamp = [] { return std::string("2026-12-13T06:00:00Z"); };
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    log = (std::filesystem::path(::testing::TempDir()) / (name + ".csv")).string();
    std::filesystem::remove(log);
    // The template: the virtual reader's own configuration with two fields changed.
    TConfigEditor editor;
    TReaderConfig record;
    record.StoreConfig(sim::VirtualReader().Config());
    editor.ShowConfig(record);
    editor.SetValue("sedKeyWaitTime", 17);
    editor.SetValue("sedBeeperTime", 23);
    tpl.config.record = record;
    for (const auto& f : ConfigFields()) tpl.config.values.push_back(editor.Value(f));
    tpl.addressStart = 7;
  }

  void Queue(std::shared_ptr<sim::VirtualReader> r) { waiting.push_back(std::move(r)); }

  // One step of the operator, at every wait of the station.
  void Operate() {
    const auto state = view.Last();
    const bool finished =
        state == TStationState::Done || state == TStationState::Failed || state == TStationState::Skipped;
    if (present && finished) {
      if (mode == Mode::Adapter) rig.bus.Unplug(0);
      rig.bus.SetReader(0, nullptr);
      present = nullptr;
    } else if (!present && state == TStationState::Waiting) {
      if (waiting.empty()) {
        station.Stop();
        return;
      }
      present = waiting.front();
      waiting.pop_front();
      seen.push_back(present);
      rig.bus.SetReader(0, present);
      rig.bus.Replug(0);
    }
  }

  std::vector<std::string> Prepare() { return station.Prepare(tpl, log); }

  TStation::End RunAll(int count = 0) {
    if (mode == Mode::Line) rig.bus.Replug(0);
    const auto errors = Prepare();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    return station.Run(count);
  }

  // The log's lines after its header, split into fields.
  std::vector<std::vector<std::string>> LogLines() {
    std::vector<std::vector<std::string>> lines;
    const std::string text = getFile(log);
    std::size_t pos = text.find('\n');
    while (pos != std::string::npos && pos + 1 < text.size()) {
      const auto end = text.find('\n', pos + 1);
      lines.push_back(SplitCsvLine(std::string_view(text).substr(pos + 1, end - pos - 1)));
      pos = end;
    }
    return lines;
  }

  Mode mode = Mode::Adapter;
  StationRecorder view;
  TStation station;
  TStationTemplate tpl;
  std::string log;
  std::deque<std::shared_ptr<sim::VirtualReader>> waiting;
  std::vector<std::shared_ptr<sim::VirtualReader>> seen;
  std::shared_ptr<sim::VirtualReader> present;
};

}  // namespace zat::testing
