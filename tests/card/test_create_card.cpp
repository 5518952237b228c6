// SPDX-License-Identifier: Apache-2.0
// The technological card writer against the simulated desktop reader and its MIFARE Classic
// cards: finding the desktop reader, the card dialog's logic and what ends up on the cards.
#include "base/TxtConst.h"
#include "card/CreateCard.h"
#include "card/Dtk40Reader.h"
#include "sim/SimDesktopReader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zat;
using namespace zat::sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

const std::string Created = "Technological card created successfully !";
const std::string WriteError = "ERROR write to technological card !";
const std::string NeedClearOrOld = "ERROR. Need clear or old technological card !";

struct RecordingCardView final : TCreateCardView {
  TCreateCardControls controls;
  std::vector<std::string> messages;  // the message of every timer start, in order
  std::vector<int> timerStarts;
  bool timerRunning = false;
  int processed = 0;
  int translated = 0;
  void ShowControls(const TCreateCardControls& c) override { controls = c; }
  void StartTimer(int ms) override {
    messages.push_back(controls.lblMsgCaption);
    timerStarts.push_back(ms);
    timerRunning = true;
  }
  void StopTimer() override { timerRunning = false; }
  void ProcessMessages() override { ++processed; }
  void TranslateForm() override { ++translated; }
};

// The main window with a desktop reader found and the card dialog open.
class CardWriterTest : public ::testing::Test {
 protected:
  CardWriterTest() : dialog(nullptr, view) {
    desk.Pause = [](int) {};
    desk.actOpenDesktopExecute();
    dialog.SetReader(desk.Reader());
    desktop.ClearCalls();
    open();
  }
  // "Create card": the configuration of this moment, then the dialog.
  void open() {
    dialog.TakeConfig(editor, cfg);
    dialog.FormShow();
  }
  TCardStep poll() {
    bool done = true;
    const TCardStep s = dialog.IdleHandler(done);
    EXPECT_FALSE(done);
    return s;
  }
  std::shared_ptr<MifareClassic1K> lay(std::shared_ptr<MifareClassic1K> card) {
    desktop.Lay(card);
    return card;
  }
  Bytes writes() const {
    Bytes blocks;
    for (const auto& c : desktop.CallsOf(DtkCall::MfcWriteBlock)) blocks.push_back(static_cast<std::uint8_t>(c.block));
    return blocks;
  }
  // Blocks 8, 9, 10 as the image lies there.
  static Bytes imageOn(const MifareClassic1K& card) {
    Bytes out;
    for (int b = 8; b <= 10; ++b) out.insert(out.end(), card.Block(b).begin(), card.Block(b).end());
    return out;
  }

  SimDesktopReader desktop;
  TDesktopActions desk{&desktop};
  RecordingCardView view;
  TConfigEditor editor;
  TReaderConfig cfg;
  TCreateCard dialog;
};

// A card taken off the reader, used as another reader would: selected, then authenticated.
bool openCard(MifareClassic1K& card, int block, std::uint8_t keyType, const TMfcKey& key) {
  card.PowerOff();
  card.PowerOn();
  return card.Request() && card.Authenticate(block, keyType, card.AuthUid(), key);
}

std::vector<TMfcBlock> memoryOf(const MifareClassic1K& card) {
  std::vector<TMfcBlock> m;
  for (int b = 0; b < MifareClassic1K::Blocks; ++b) m.push_back(card.Block(b));
  return m;
}

}  // namespace

// The access bytes checked against the MIFARE Classic tables as written out here, apart from
// the simulator. Byte 6 holds ~C2 | ~C1, byte 7 C1 | ~C3, byte 8 C3 | C2 (high | low nibble);
// bit n of a nibble belongs to block n of the sector.
TEST(TechnoAccessBytes, GiveTheRightsOfATechnologicalCard) {
  const auto& a = TechnoAccessBytes;
  const auto bit = [](std::uint8_t byte, int pos) { return (byte >> pos) & 1; };
  struct Row {
    int block, c1, c2, c3;
    const char* permits;
  } rows[] = {
      {0, 1, 0, 0, "read key A|B, write key B"},
      {1, 1, 0, 0, "read key A|B, write key B"},
      {2, 1, 0, 0, "read key A|B, write key B"},
      {3, 0, 1, 1, "keys A and B written with key B, never read; access bits read A|B, written B"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << "block " << r.block << ": " << r.permits);
    EXPECT_EQ(bit(a[1], 4 + r.block), r.c1);
    EXPECT_EQ(bit(a[2], r.block), r.c2);
    EXPECT_EQ(bit(a[2], 4 + r.block), r.c3);
    EXPECT_EQ(bit(a[0], r.block), 1 - r.c1);
    EXPECT_EQ(bit(a[0], 4 + r.block), 1 - r.c2);
    EXPECT_EQ(bit(a[1], r.block), 1 - r.c3);
  }
  EXPECT_EQ(TechnoTrailer(),
            (TMfcBlock{'H', 'E', 'L', 'M', 'I', 'X', 0x78, 0x77, 0x88, 0x69, 'H', 'e', 'l', 'M', 'i', 'x'}));
}

TEST_F(CardWriterTest, BlankCardIsWrittenAndThenHasTheTechnologicalRights) {
  auto card = lay(MakeDemoCard(DemoCardKind::Blank, 0x010203));
  const TCardStep step = poll();
  EXPECT_EQ(step.Outcome, TCardOutcome::Created);
  EXPECT_EQ(step.Uid, (Bytes{0xC3, 0x01, 0x02, 0x03}));

  // The order of the calls: field, activation, transport key as key A, four writes, then the
  // new key A and the four blocks read back, halt.
  std::vector<DtkCall> calls;
  for (const auto& c : desktop.Calls()) calls.push_back(c.call);
  using enum DtkCall;
  EXPECT_EQ(calls, (std::vector<DtkCall>{RfFieldControl, ActivateCardA3Ex, MfcAuthenticateKey, MfcWriteBlock,
                                         MfcWriteBlock, MfcWriteBlock, MfcWriteBlock, MfcAuthenticateKey, MfcReadBlock,
                                         MfcReadBlock, MfcReadBlock, MfcReadBlock, HaltA}));
  const auto auth = desktop.CallsOf(MfcAuthenticateKey).at(0);
  EXPECT_EQ(auth.block, 8);
  EXPECT_EQ(auth.keyType, MfcKeyA);
  EXPECT_EQ(auth.key, TransportKey);
  const auto check = desktop.CallsOf(MfcAuthenticateKey).at(1);
  EXPECT_EQ(check.keyType, MfcKeyA);
  EXPECT_EQ(check.key, TechnoKeyA);
  EXPECT_EQ(check.result, DtkOk);
  EXPECT_EQ(writes(), (Bytes{8, 9, 10, 11}));
  Bytes reads;
  for (const auto& c : desktop.CallsOf(MfcReadBlock)) reads.push_back(static_cast<std::uint8_t>(c.block));
  EXPECT_EQ(reads, (Bytes{8, 9, 10, 11}));

  EXPECT_EQ(view.messages, std::vector<std::string>{Created});
  EXPECT_FALSE(view.controls.lblMsgAlert);
  EXPECT_TRUE(view.controls.imgOkVisible);
  EXPECT_FALSE(view.controls.imgAttentionVisible);
  EXPECT_FALSE(view.controls.anmSearchingVisible);
  EXPECT_FALSE(view.controls.anmSearchingActive);
  EXPECT_EQ(view.timerStarts, std::vector<int>{5000});

  desktop.Lift();
  const TCardImage image = cfg.CardImage();
  EXPECT_EQ(imageOn(*card), Bytes(image.begin(), image.end()));
  EXPECT_EQ(card->Block(11), TechnoTrailer());
  // Read with key A; written only with key B; the transport key opens it no more.
  ASSERT_TRUE(openCard(*card, 9, MfcKeyA, TechnoKeyA));
  const auto block9 = card->Read(9);
  ASSERT_TRUE(block9.has_value());
  EXPECT_EQ(Bytes(block9->begin(), block9->end()), Bytes(image.begin() + 16, image.begin() + 32));
  TMfcBlock other;
  other.fill(0x55);
  EXPECT_FALSE(card->Write(9, other));
  EXPECT_FALSE(openCard(*card, 11, MfcKeyA, TechnoKeyA) && card->Write(11, TechnoTrailer()));
  EXPECT_FALSE(openCard(*card, 8, MfcKeyA, TransportKey));
  ASSERT_TRUE(openCard(*card, 9, MfcKeyB, TechnoKeyB));
  EXPECT_TRUE(card->Write(9, other));
}

TEST_F(CardWriterTest, CardWrittenBeforeIsRewrittenThroughKeyBWithTheConfigurationOfTheCommandsStart) {
  auto card = lay(MakeDemoCard(DemoCardKind::Blank, 7));
  ASSERT_EQ(poll().Outcome, TCardOutcome::Created);
  const Bytes first = imageOn(*card);
  dialog.FormHide();
  desktop.Lift();

  // The next "Create card" with another address; a change after the start does not count.
  editor.SetValue("sedReaderAdress", 77);
  open();
  editor.SetValue("sedReaderAdress", 99);
  desktop.ClearCalls();
  lay(card);
  ASSERT_EQ(poll().Outcome, TCardOutcome::Created);

  const auto auths = desktop.CallsOf(DtkCall::MfcAuthenticateKey);
  ASSERT_EQ(auths.size(), 3u) << "transport key, key B, key A to read back";
  EXPECT_EQ(auths[0].key, TransportKey);
  EXPECT_NE(auths[0].result, DtkOk);
  EXPECT_EQ(auths[1].block, 8);
  EXPECT_EQ(auths[1].keyType, MfcKeyB);
  EXPECT_EQ(auths[1].key, TechnoKeyB);
  EXPECT_EQ(auths[1].result, DtkOk);
  EXPECT_EQ(desktop.CallsOf(DtkCall::ActivateCardA3Ex).size(), 2u) << "woken again after the failed key";

  const Bytes second = imageOn(*card);
  EXPECT_NE(second, first);
  EXPECT_EQ(second[16 + 8], 77);  // record byte 98, the reader address
  EXPECT_EQ(card->Block(11), TechnoTrailer());
}

TEST_F(CardWriterTest, CardWithForeignKeysIsLeftUnchanged) {
  auto card = lay(MakeDemoCard(DemoCardKind::ForeignKeys, 3));
  const auto before = memoryOf(*card);
  EXPECT_EQ(poll().Outcome, TCardOutcome::NeedClearOrOld);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(memoryOf(*card), before);
  EXPECT_EQ(view.messages, std::vector<std::string>{NeedClearOrOld});
  EXPECT_TRUE(view.controls.lblMsgAlert);
  EXPECT_TRUE(view.controls.imgAttentionVisible);
  EXPECT_FALSE(view.controls.imgOkVisible);
  EXPECT_EQ(view.timerStarts, std::vector<int>{3000});
  EXPECT_EQ(desktop.CallsOf(DtkCall::HaltA).size(), 1u);
}

TEST_F(CardWriterTest, FailedWriteKeepsTheOldKeys) {
  for (std::uint16_t failing : {8, 9, 10, 11}) {
    SCOPED_TRACE(::testing::Message() << "write of block " << failing << " fails");
    desktop.ClearCalls();
    view.messages.clear();
    auto card = lay(MakeDemoCard(DemoCardKind::Blank, failing));
    desktop.FailWriteAt(failing);
    EXPECT_EQ(poll().Outcome, TCardOutcome::WriteError);
    EXPECT_EQ(view.messages, std::vector<std::string>{WriteError});
    EXPECT_TRUE(view.controls.lblMsgAlert);
    EXPECT_EQ(view.timerStarts.back(), 3000);
    Bytes tried;
    for (std::uint16_t b = 8; b <= failing; ++b) tried.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(writes(), tried) << "no write after the failed one";
    const TCardImage image = cfg.CardImage();
    for (int b = 8; b <= 10; ++b) {
      TMfcBlock expected{};
      if (b < failing) std::copy_n(image.begin() + (b - 8) * 16, 16, expected.begin());
      EXPECT_EQ(card->Block(b), expected) << "block " << b;
    }
    desktop.Lift();
    poll();
    EXPECT_TRUE(openCard(*card, 8, MfcKeyA, TransportKey)) << "still opened by the transport key";
  }
}

// A card that says yes to a write and keeps something else is not reported as created.
TEST_F(CardWriterTest, CardThatDoesNotReadBackWhatWasWrittenIsReported) {
  const std::string VerifyError = "ERROR. The card does not read back what was written !";
  for (int spoiled : {8, 9, 10, 11}) {
    SCOPED_TRACE(::testing::Message() << "block " << spoiled << " changed behind the writer");
    view.messages.clear();
    auto card = lay(MakeDemoCard(DemoCardKind::Blank, static_cast<std::uint32_t>(spoiled)));
    bool done = false;
    desktop.BeforeCall = [&](DtkCall call) {
      if (call != DtkCall::MfcReadBlock || done) return;
      done = true;
      TMfcBlock b = card->Block(spoiled);
      b[spoiled == 11 ? 7 : 0] ^= 0x01;  // a data byte, or an access byte of the trailer
      card->SetBlock(spoiled, b);
    };
    EXPECT_EQ(poll().Outcome, TCardOutcome::VerifyError);
    EXPECT_EQ(view.messages, std::vector<std::string>{VerifyError});
    EXPECT_TRUE(view.controls.lblMsgAlert);
    desktop.BeforeCall = nullptr;
    desktop.Lift();
    poll();
  }
}

TEST_F(CardWriterTest, CardLeftOnTheReaderIsWrittenOnceAndAgainWhenLaidAgain) {
  auto card = lay(MakeDemoCard(DemoCardKind::Blank, 1));
  std::vector<TCardOutcome> outcomes;
  for (int i = 0; i < 5; ++i) outcomes.push_back(poll().Outcome);
  EXPECT_EQ(outcomes, (std::vector<TCardOutcome>{TCardOutcome::Created, TCardOutcome::None, TCardOutcome::None,
                                                 TCardOutcome::None, TCardOutcome::None}));
  EXPECT_EQ(writes().size(), 4u);
  EXPECT_TRUE(dialog.fCardPresent);

  desktop.Lift();
  EXPECT_EQ(poll().Outcome, TCardOutcome::None);
  EXPECT_FALSE(dialog.fCardPresent);
  lay(card);
  EXPECT_EQ(poll().Outcome, TCardOutcome::Created);
  EXPECT_EQ(writes().size(), 8u);
  EXPECT_EQ(view.messages, (std::vector<std::string>{Created, Created}));
}

TEST_F(CardWriterTest, FailedCardLeftOnTheReaderIsNotTriedAgain) {
  lay(MakeDemoCard(DemoCardKind::ForeignKeys, 1));
  for (int i = 0; i < 4; ++i) poll();
  EXPECT_EQ(view.messages, std::vector<std::string>{NeedClearOrOld});
  EXPECT_EQ(desktop.CallsOf(DtkCall::MfcAuthenticateKey).size(), 2u);
}

TEST_F(CardWriterTest, CardAlreadyOnTheReaderWhenTheDialogOpensIsWrittenAtOnce) {
  dialog.FormHide();
  auto card = lay(MakeDemoCard(DemoCardKind::Blank, 1));
  open();
  EXPECT_EQ(poll().Outcome, TCardOutcome::Created);

  // Left on the reader while the dialog was closed and opened again: written again at once.
  dialog.FormHide();
  open();
  EXPECT_EQ(poll().Outcome, TCardOutcome::Created);
  EXPECT_EQ(writes().size(), 8u);
}

TEST_F(CardWriterTest, SevenByteUidPassesItsBytesThreeToSix) {
  auto card = lay(MakeDemoCard(DemoCardKind::Blank, 0x0A0B0C0D, true));
  const TCardStep step = poll();
  EXPECT_EQ(step.Outcome, TCardOutcome::Created);
  EXPECT_EQ(step.Uid, card->Uid());
  ASSERT_EQ(step.Uid.size(), 7u);
  EXPECT_EQ(desktop.CallsOf(DtkCall::MfcAuthenticateKey).at(0).uid, (TAuthUid{0x0A, 0x0B, 0x0C, 0x0D}));

  // A card written before: the second authentication passes them too.
  desktop.Lift();
  poll();
  desktop.ClearCalls();
  lay(card);
  ASSERT_EQ(poll().Outcome, TCardOutcome::Created);
  ASSERT_EQ(desktop.CallsOf(DtkCall::MfcAuthenticateKey).size(), 3u);
  for (const auto& auth : desktop.CallsOf(DtkCall::MfcAuthenticateKey))
    EXPECT_EQ(auth.uid, (TAuthUid{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST_F(CardWriterTest, CardLostBetweenTheTwoKeysGivesNoMessage) {
  auto card = lay(MakeDemoCard(DemoCardKind::Technological, 1));
  const auto before = memoryOf(*card);
  desktop.LoseCardAt(DtkCall::ActivateCardA3Ex, 2);  // the activation after the failed key
  const TCardStep step = poll();
  EXPECT_EQ(step.Outcome, TCardOutcome::Lost);
  EXPECT_EQ(step.Uid, card->Uid());
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(view.controls.anmSearchingActive);
  EXPECT_TRUE(view.timerStarts.empty());
  EXPECT_EQ(memoryOf(*card), before);
  EXPECT_EQ(desktop.CallsOf(DtkCall::HaltA).size(), 1u);
  EXPECT_EQ(poll().Outcome, TCardOutcome::None);
  EXPECT_FALSE(dialog.fCardPresent);
}

TEST_F(CardWriterTest, CardLostDuringTheWritesIsAWriteError) {
  lay(MakeDemoCard(DemoCardKind::Blank, 1));
  desktop.LoseCardAt(DtkCall::MfcWriteBlock, 2);
  EXPECT_EQ(poll().Outcome, TCardOutcome::WriteError);
  EXPECT_EQ(view.messages, std::vector<std::string>{WriteError});
}

TEST_F(CardWriterTest, TransportKeyTriedAsKeyBServesForNothingOnABlankCard) {
  // With the hidden box unchecked the first key goes in the key B slot. A blank card lets key
  // B be read, so it refuses everything after that authentication.
  dialog.cbxUseKeyAforWrite = false;
  auto card = lay(MakeDemoCard(DemoCardKind::Blank, 1));
  const auto before = memoryOf(*card);
  EXPECT_EQ(poll().Outcome, TCardOutcome::WriteError);
  EXPECT_EQ(desktop.CallsOf(DtkCall::MfcAuthenticateKey).at(0).keyType, MfcKeyB);
  EXPECT_EQ(memoryOf(*card), before);
}

TEST_F(CardWriterTest, MessagesComeAndGoWithTheTimer) {
  EXPECT_EQ(view.translated, 1);
  EXPECT_FALSE(view.controls.lblMsgVisible);
  EXPECT_EQ(view.controls.lblMsgCaption, "");
  EXPECT_TRUE(view.controls.anmSearchingActive && view.controls.anmSearchingVisible);

  lay(MakeDemoCard(DemoCardKind::ForeignKeys, 1));
  poll();
  desktop.Lift();
  poll();
  lay(MakeDemoCard(DemoCardKind::Blank, 2));
  poll();  // a further card replaces the message at once
  EXPECT_EQ(view.messages, (std::vector<std::string>{NeedClearOrOld, Created}));
  EXPECT_EQ(view.timerStarts, (std::vector<int>{3000, 5000}));
  EXPECT_TRUE(view.controls.imgOkVisible);
  EXPECT_FALSE(view.controls.imgAttentionVisible);

  dialog.TimerTimer();
  EXPECT_FALSE(view.timerRunning);
  EXPECT_FALSE(view.controls.lblMsgVisible);
  EXPECT_EQ(view.controls.lblMsgCaption, "");
  EXPECT_FALSE(view.controls.imgOkVisible || view.controls.imgAttentionVisible);
  EXPECT_TRUE(view.controls.anmSearchingActive && view.controls.anmSearchingVisible);

  dialog.ShowMsg(true, "x", 1234);
  EXPECT_TRUE(view.timerRunning);
  dialog.FormHide();
  EXPECT_FALSE(view.timerRunning);
}

TEST_F(CardWriterTest, EachPollingStepLetsTheDialogBreathe) {
  const int before = view.processed;
  poll();
  EXPECT_EQ(view.processed, before + 1);
}

TEST_F(CardWriterTest, TakingTheConfigurationStoresTheEditorFirst) {
  cfg = TReaderConfig{};
  editor.SetValue("sedFirstBit", 5);
  dialog.TakeConfig(editor, cfg);
  EXPECT_EQ(cfg.Bytes[82], 5);
  EXPECT_EQ(Bytes(cfg.Bytes.begin() + 110, cfg.Bytes.end() - 4), Bytes(FixedValue.begin(), FixedValue.end()));
  Bytes expected(cfg.Bytes.begin() + 74, cfg.Bytes.end());
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(Bytes(dialog.CardImage.begin(), dialog.CardImage.end()), expected);
}

// Finding the desktop reader: status panel 2 and the "Create card" rule.
TEST(DesktopReader, PanelTwoAndTheCreateCardRule) {
  struct Case {
    const char* what;
    std::string serial;
    bool plugged, openFails;
    std::string panel;
  } cases[] = {
      {"DT-K40", "8107204321", true, false, "DT-K40 No.8107204321"},
      {"DT-K41", "8498765", true, false, "DT-K41 No.8498765"},
      {"another reader", "8212345", true, false, "No Desktop found"},
      {"only the 8", "8", true, false, "No Desktop found"},
      {"no reader listed", "8107204321", false, false, "No Desktop found"},
      {"open fails", "8107204321", true, true, "No Desktop found"},
  };
  for (const auto& c : cases) {
    SimDesktopReader reader(c.serial);
    reader.SetPlugged(c.plugged);
    reader.FailOpen(c.openFails);
    TDesktopActions desk(&reader);
    desk.Pause = [](int) {};
    EXPECT_EQ(desk.actOpenDesktopExecute(), c.panel) << c.what;
    EXPECT_EQ(desk.DesktopPanelText(), c.panel) << c.what;
    const bool found = c.panel != "No Desktop found";
    EXPECT_EQ(desk.fDesktopNumber, found ? 0 : -1) << c.what;
    EXPECT_EQ(desk.fDesktopDescr, found ? c.panel : "") << c.what;
    EXPECT_EQ(desk.actCreateTechnoCardUpdate(), found) << c.what;
  }
}

TEST(DesktopReader, LookingAgainClosesTheReaderFoundBefore) {
  SimDesktopReader reader;
  TDesktopActions desk(&reader);
  std::vector<int> pauses;
  desk.Pause = [&](int ms) { pauses.push_back(ms); };
  desk.actOpenDesktopExecute();
  EXPECT_EQ(pauses, (std::vector<int>{10, 10}));
  reader.SetPlugged(false);
  EXPECT_EQ(desk.actOpenDesktopExecute(), "No Desktop found");
  ASSERT_EQ(reader.CallsOf(DtkCall::CloseByNum).size(), 1u);
  EXPECT_EQ(reader.CallsOf(DtkCall::CloseByNum)[0].block, 0);
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(desk.actCreateTechnoCardUpdate());
}

namespace {
// Desktop readers found by name (as PC/SC readers are): simulated readers behind the adapter.
struct NamedReaders final : TDesktopReaderFamily {
  std::vector<std::string> names;
  std::vector<std::string> opened;
  SimDesktopReader reader{DemoDtK41Serial};
  std::vector<std::string> List() override { return names; }
  std::unique_ptr<TDesktopReader> Open(const std::string& name) override {
    if (std::find(names.begin(), names.end(), name) == names.end() || name.ends_with("broken")) return nullptr;
    opened.push_back(name);
    reader.OpenByNum(0);
    return std::make_unique<TDtk40Reader>(reader, name);
  }
};
}  // namespace

// The DT-K40 first, then the readers found by name; the chosen one opened, or the first that
// opens; the DT-K40 left closed unless it is the one.
TEST(DesktopReader, ReadersOfBothKindsAreListedAndTheChosenOneOpened) {
  struct Case {
    const char* what;
    std::string serial;  // the DT-K40's serial text; "" unplugged
    std::vector<std::string> named;
    std::string chosen;
    std::string panel;
    std::int32_t number;
    bool dtk40Open;
  } cases[] = {
      {"DT-K40 only", "8107204321", {}, "", "DT-K40 No.8107204321", 0, true},
      {"both, none chosen", "8107204321", {"PCD 00 00"}, "", "DT-K40 No.8107204321", 0, true},
      {"both, the named one chosen", "8107204321", {"PCD 00 00", "PCD 01 00"}, "PCD 01 00", "PCD 01 00", 2, false},
      {"chosen one gone: the first", "8107204321", {"PCD 00 00"}, "PCD 07 00", "DT-K40 No.8107204321", 0, true},
      {"not a DT-K40 serial: named only", "8212345", {"PCD 00 00"}, "", "PCD 00 00", 0, false},
      {"no DT-K40", "", {"PCD 00 00", "PCD 01 00"}, "PCD 01 00", "PCD 01 00", 1, false},
      {"chosen one does not open: the next", "", {"PCD broken", "PCD 01 00"}, "PCD broken", "PCD 01 00", 1, false},
      {"nothing", "", {}, "PCD 00 00", "No Desktop found", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimDesktopReader dtk40(c.serial.empty() ? std::string(DemoDtK40Serial) : c.serial);
    dtk40.SetPlugged(!c.serial.empty());
    NamedReaders named;
    named.names = c.named;
    TDesktopActions desk(&dtk40, &named);
    desk.Pause = [](int) {};
    desk.ChosenReader = c.chosen;
    EXPECT_EQ(desk.actOpenDesktopExecute(), c.panel);
    EXPECT_EQ(desk.fDesktopNumber, c.number);
    EXPECT_EQ(dtk40.IsOpen(), c.dtk40Open);
    std::vector<std::string> listed;
    if (c.serial.starts_with("81")) listed.push_back("DT-K40 No." + c.serial);
    listed.insert(listed.end(), c.named.begin(), c.named.end());
    EXPECT_EQ(desk.Readers(), listed);
    if (c.number >= 0) {
      ASSERT_NE(desk.Reader(), nullptr);
      EXPECT_EQ(desk.Reader()->Name(), c.panel);
    } else {
      EXPECT_EQ(desk.Reader(), nullptr);
    }
  }
}

TEST(DesktopReader, NoDriverLibraryMeansNoDesktopReader) {
  TDesktopActions desk(nullptr);
  EXPECT_EQ(desk.actOpenDesktopExecute(), "No Desktop found");
  EXPECT_FALSE(desk.actCreateTechnoCardUpdate());
  EXPECT_EQ(desk.Reader(), nullptr);
  RecordingCardView view;
  TCreateCard dialog(nullptr, view);
  dialog.FormShow();
  bool done = true;
  EXPECT_EQ(dialog.IdleHandler(done).Outcome, TCardOutcome::None);
  EXPECT_FALSE(done);
}

TEST(DesktopReader, PanelTextFollowsTheLanguage) {
  const ResStringFn saved = ResStringLookup;
  ResStringLookup = [](int id) {
    return id == txt::NoDesktopFound ? std::string("Kein Desktop") : BuiltInResString(id);
  };
  TDesktopActions desk(nullptr);
  EXPECT_EQ(desk.actOpenDesktopExecute(), "Kein Desktop");
  ResStringLookup = saved;
}
