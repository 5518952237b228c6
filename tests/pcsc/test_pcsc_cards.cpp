// SPDX-License-Identifier: Apache-2.0
// Technological cards through a PC/SC reader on the real stack: pcsc-lite, pcscd of our own with
// the vpcd reader driver, and a virtual MIFARE Classic 1K card of ours (sim/VpcdCard.h) that
// keeps its memory and enforces its trailers. The writer is the one the window and zatctl use.
#include "PcscdFixture.h"
#include "base/TxtConst.h"
#include "card/CreateCard.h"
#include "platform/PcscReaders.h"
#include "sim/VpcdCard.h"

#include <gtest/gtest.h>

using namespace zat;
using namespace zat::sim;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct MessageView final : TCreateCardView {
  std::vector<std::string> messages;
  TCreateCardControls controls;
  void ShowControls(const TCreateCardControls& c) override { controls = c; }
  void StartTimer(int) override { messages.push_back(controls.lblMsgCaption); }
  void StopTimer() override {}
  void ProcessMessages() override {}
  void TranslateForm() override {}
};

test::Pcscd* gPcscd = nullptr;
std::string gSkip;

class PcscCardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gPcscd = new test::Pcscd;
    gSkip = gPcscd->Start();
  }
  static void TearDownTestSuite() {
    delete gPcscd;
    gPcscd = nullptr;
  }
  void SetUp() override {
    if (!gSkip.empty()) GTEST_SKIP() << "PC/SC service cannot start: " << gSkip;
    ASSERT_TRUE(gPcscd->Running());
    desk.Pause = [](int) {};
    for (std::size_t i = 0; i < dialog.CardImage.size(); ++i) dialog.CardImage[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  void TearDown() override {
    card0.Remove();
    card1.Remove();
    // The next test starts with empty readers, as pcscd sees them.
    if (gPcscd && gPcscd->Running()) {
      test::Pcscd::WaitForCard(test::Reader0, false);
      test::Pcscd::WaitForCard(test::Reader1, false);
    }
  }
  // Opens the reader chosen by name, as the window does at start.
  void openReader(const std::string& chosen = test::Reader0) {
    desk.ChosenReader = chosen;
    ASSERT_EQ(desk.actOpenDesktopExecute(), chosen);
    dialog.SetReader(desk.Reader());
    dialog.FormShow();
  }
  // Polls until the writer handles a card (or 5 s pass).
  TCardStep handled() {
    for (int i = 0; i < 50; ++i) {
      bool done = true;
      const TCardStep s = dialog.IdleHandler(done);
      if (s.Outcome != TCardOutcome::None) return s;
    }
    return {};
  }
  static Bytes imageOn(const MifareClassic1K& card) {
    Bytes out;
    for (int b = 8; b <= 10; ++b) out.insert(out.end(), card.Block(b).begin(), card.Block(b).end());
    return out;
  }
  Bytes image() const { return Bytes(dialog.CardImage.begin(), dialog.CardImage.end()); }
  static std::vector<TMfcBlock> memoryOf(const MifareClassic1K& card) {
    std::vector<TMfcBlock> m;
    for (int b = 0; b < MifareClassic1K::Blocks; ++b) m.push_back(card.Block(b));
    return m;
  }
  // What another reader finds on the card later: key A opens sector 2 and reads the image.
  static bool readsWithKeyA(MifareClassic1K& card, Bytes& out) {
    card.PowerOff();
    card.PowerOn();
    if (!card.Request() || !card.Authenticate(8, MfcKeyA, card.AuthUid(), TechnoKeyA)) return false;
    out.clear();
    for (int b = 8; b <= 10; ++b) {
      const auto data = card.Read(b);
      if (!data) return false;
      out.insert(out.end(), data->begin(), data->end());
    }
    return true;
  }

  platform::PcscReaders family;
  TDesktopActions desk{nullptr, &family};
  MessageView view;
  TCreateCard dialog{nullptr, view};
  VpcdCard card0{test::VpcdPort};
  VpcdCard card1{test::VpcdPort + 1};
};

}  // namespace

// The writer's table of cards: what it does to each and what the card holds afterwards.
TEST_F(PcscCardTest, CardsAreWrittenOrRefusedByTheirKeys) {
  struct Case {
    const char* what;
    DemoCardKind kind;
    bool sevenByteUid;
    bool keyAforWrite;
    TCardOutcome outcome;
    std::string message;
  } cases[] = {
      {"blank, 4-byte UID", DemoCardKind::Blank, false, true, TCardOutcome::Created,
       "Technological card created successfully !"},
      {"blank, 7-byte UID", DemoCardKind::Blank, true, true, TCardOutcome::Created,
       "Technological card created successfully !"},
      // A factory trailer lets key B be read, so key B may open the sector but serves nothing.
      {"blank, transport key as key B", DemoCardKind::Blank, false, false, TCardOutcome::WriteError,
       "ERROR write to technological card !"},
      {"written before: rewritten through key B", DemoCardKind::Technological, false, true, TCardOutcome::Created,
       "Technological card created successfully !"},
      {"written before, 7-byte UID", DemoCardKind::Technological, true, true, TCardOutcome::Created,
       "Technological card created successfully !"},
      {"foreign keys", DemoCardKind::ForeignKeys, false, true, TCardOutcome::NeedClearOrOld,
       "ERROR. Need clear or old technological card !"},
  };
  openReader();
  std::uint32_t number = 0x51;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view.messages.clear();
    dialog.cbxUseKeyAforWrite = c.keyAforWrite;
    auto card = MakeDemoCard(c.kind, ++number, c.sevenByteUid);
    const auto before = memoryOf(*card);
    ASSERT_TRUE(card0.Insert(card));
    const TCardStep step = handled();
    EXPECT_EQ(step.Outcome, c.outcome);
    EXPECT_EQ(step.Uid, card->Uid());
    EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
    card0.Remove();
    ASSERT_TRUE(test::Pcscd::WaitForCard(test::Reader0, false));
    if (c.outcome == TCardOutcome::Created) {
      EXPECT_EQ(imageOn(*card), image());
      EXPECT_EQ(card->Block(11), TechnoTrailer());
      Bytes read;
      EXPECT_TRUE(readsWithKeyA(*card, read));
      EXPECT_EQ(read, image());
    } else {
      EXPECT_EQ(memoryOf(*card), before) << "the card is left as it was";
    }
    // The card has left: the next one counts as new.
    bool done = true;
    dialog.IdleHandler(done);
    EXPECT_FALSE(dialog.fCardPresent);
  }
}

// The card is lifted as the nth write reaches it: the data blocks before it are written, the
// trailer is not, and the card keeps its transport keys.
TEST_F(PcscCardTest, CardLiftedDuringTheWriteKeepsItsOldKeys) {
  openReader();
  for (int lifted : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << "lifted at write " << lifted);
    view.messages.clear();
    auto card = MakeDemoCard(DemoCardKind::Blank, static_cast<std::uint32_t>(0x700 + lifted));
    int writes = 0;
    card0.LiftBefore = [&](std::span<const std::uint8_t> apdu) { return apdu[1] == 0xD6 && ++writes == lifted; };
    ASSERT_TRUE(card0.Insert(card));
    const TCardStep step = handled();
    EXPECT_EQ(step.Outcome, TCardOutcome::KeysKept);
    EXPECT_EQ(view.messages,
              std::vector<std::string>{"ERROR. The card was taken away during writing: it keeps its old keys !"});
    card0.Remove();
    card0.LiftBefore = nullptr;
    ASSERT_TRUE(test::Pcscd::WaitForCard(test::Reader0, false));
    for (int b = 8; b < 8 + lifted - 1; ++b)
      EXPECT_EQ(card->Block(b)[0], dialog.CardImage[static_cast<std::size_t>((b - 8) * 16)]) << "block " << b;
    EXPECT_EQ(card->Block(11), MakeDemoCard(DemoCardKind::Blank, 1)->Block(11)) << "trailer untouched";
    card->PowerOff();
    card->PowerOn();
    EXPECT_TRUE(card->Request() && card->Authenticate(8, MfcKeyA, card->AuthUid(), TransportKey));
  }
}

TEST_F(PcscCardTest, CardThatIsNotMifareIsRefusedUntouched) {
  openReader();
  ASSERT_TRUE(card0.Insert(nullptr, ProcessorCardAtr));
  const TCardStep step = handled();
  EXPECT_EQ(step.Outcome, TCardOutcome::NotMifare);
  EXPECT_EQ(view.messages, std::vector<std::string>{"ERROR. This is not a MIFARE Classic 1K card !"});
  EXPECT_TRUE(card0.Slot().Received().empty()) << "no APDU sent to it";
  // Refused once while it lies there.
  for (int i = 0; i < 3; ++i) {
    bool done = true;
    EXPECT_EQ(dialog.IdleHandler(done).Outcome, TCardOutcome::None);
  }
  EXPECT_EQ(view.messages.size(), 1u);
}

TEST_F(PcscCardTest, BothReadersAreListedAndTheChosenOneIsUsed) {
  const auto listed = family.List();
  EXPECT_EQ(listed, (std::vector<std::string>{test::Reader0, test::Reader1}));
  auto onFirst = MakeDemoCard(DemoCardKind::Blank, 0x0101);
  auto onSecond = MakeDemoCard(DemoCardKind::Blank, 0x0202);
  const auto firstBefore = memoryOf(*onFirst);
  ASSERT_TRUE(card0.Insert(onFirst));
  ASSERT_TRUE(card1.Insert(onSecond));
  openReader(test::Reader1);
  EXPECT_EQ(desk.fDesktopNumber, 1);
  EXPECT_EQ(desk.Readers(), listed);
  const TCardStep step = handled();
  EXPECT_EQ(step.Outcome, TCardOutcome::Created);
  EXPECT_EQ(step.Uid, onSecond->Uid());
  card1.Remove();
  card0.Remove();
  EXPECT_EQ(imageOn(*onSecond), image());
  EXPECT_EQ(memoryOf(*onFirst), firstBefore);

  // A choice that is not there: the first reader.
  desk.ChosenReader = "ZAT Test PCD 07 00";
  EXPECT_EQ(desk.actOpenDesktopExecute(), test::Reader0);
}

// The service goes away while the dialog waits (as when the reader is unplugged) and comes back:
// reported once, then cards are written again without opening anything anew.
TEST_F(PcscCardTest, UnpluggedReaderIsReportedAndWorksWhenBack) {
  openReader();
  gPcscd->Stop();
  const TCardStep gone = handled();
  EXPECT_EQ(gone.Outcome, TCardOutcome::ReaderGone);
  ASSERT_FALSE(view.messages.empty());
  EXPECT_EQ(view.messages.back(), "The desktop reader is unplugged: " + test::Reader0);
  EXPECT_TRUE(view.controls.lblMsgAlert);
  bool done = true;
  EXPECT_EQ(dialog.IdleHandler(done).Outcome, TCardOutcome::None) << "said once";

  ASSERT_EQ(gPcscd->Start(), "");
  auto card = MakeDemoCard(DemoCardKind::Blank, 0x0303);
  ASSERT_TRUE(card0.Insert(card));
  const TCardStep step = handled();
  EXPECT_EQ(step.Outcome, TCardOutcome::Created);
  EXPECT_FALSE(view.controls.lblMsgAlert);
  card0.Remove();
  EXPECT_EQ(imageOn(*card), image());
}

// The status words of the card and the reader as the writer sees them.
TEST(PcscStatusWords, MapToTheWritersOutcomes) {
  struct Case {
    std::uint8_t sw1, sw2;
    TDeskStatus status;
  } cases[] = {
      {0x90, 0x00, TDeskStatus::Ok},      {0x63, 0x00, TDeskStatus::Refused}, {0x69, 0x82, TDeskStatus::Refused},
      {0x69, 0x86, TDeskStatus::Refused}, {0x69, 0x88, TDeskStatus::Refused}, {0x6A, 0x82, TDeskStatus::Refused},
      {0x6A, 0x81, TDeskStatus::Refused}, {0x67, 0x00, TDeskStatus::Failed},  {0x6F, 0x00, TDeskStatus::Failed},
      {0x90, 0x01, TDeskStatus::Failed},  {0x61, 0x10, TDeskStatus::Failed},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::StatusOfWord(c.sw1, c.sw2), c.status) << std::hex << int{c.sw1} << " " << int{c.sw2};
}

TEST(PcscAtr, OnlyAMifareClassic1KStorageCardIsTaken) {
  const Bytes classic1k = MifareClassic1KAtr;
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes a = classic1k;
    a[at] = value;
    std::uint8_t tck = 0;
    for (std::size_t i = 1; i + 1 < a.size(); ++i) tck ^= a[i];
    a.back() = tck;
    return a;
  };
  struct Case {
    const char* what;
    Bytes atr;
    bool taken;
  } cases[] = {
      {"MIFARE Classic 1K", classic1k, true},
      {"MIFARE Classic 4K (name 00 02)", with(14, 0x02), false},
      {"MIFARE Ultralight (name 00 03)", with(14, 0x03), false},
      {"another registered application", with(11, 0x07), false},
      {"wrong check byte",
       [&] {
         Bytes a = classic1k;
         a.back() ^= 0xFF;
         return a;
       }(),
       false},
      {"processor card", ProcessorCardAtr, false},
      {"too short", Bytes(classic1k.begin(), classic1k.end() - 1), false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsMifareClassic1KAtr(c.atr), c.taken) << c.what;
}
