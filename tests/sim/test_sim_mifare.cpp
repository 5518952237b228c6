// SPDX-License-Identifier: Apache-2.0
// The simulated desktop reader and its MIFARE Classic 1K cards: access bits, the rights they
// give, and the card and reader states the card writer depends on.
#include "card/CreateCard.h"
#include "sim/SimDesktopReader.h"

#include <gtest/gtest.h>

using namespace zat;
using namespace zat::sim;

namespace {

// The two keys differ, so a test can tell which key authenticated and which part of a rewritten
// trailer changed.
constexpr TMfcKey KeyA = {0x1A, 0x2A, 0x3A, 0x4A, 0x5A, 0x6A};
constexpr TMfcKey KeyB = {0x1B, 0x2B, 0x3B, 0x4B, 0x5B, 0x6B};
constexpr int Sector = 1;  // blocks 4..7
// These are short names for the key-type bytes passed to Authenticate and used in the tables.
constexpr std::uint8_t A = MfcKeyA, B = MfcKeyB;

// Returns a block with every byte set to v.
TMfcBlock filled(std::uint8_t v) {
  TMfcBlock b;
  b.fill(v);
  return b;
}

// Returns the four trailer bytes that sit between the two keys: the three bytes EncodeAccessBits
// makes from the conditions, then a free user byte.
std::array<std::uint8_t, 4> accessBytes(std::array<AccessCondition, 4> c, std::uint8_t user = 0x69) {
  const auto b = EncodeAccessBits(c);
  return {b[0], b[1], b[2], user};
}

// A card whose sector 1 has keys KeyA/KeyB and the given conditions, selected and
// authenticated on block with the key type (the key of that type).
struct CardInSector {
  // Data blocks 4, 5 and 6 get 0x40, 0x41 and 0x42 in every byte, so a read shows which block came
  // back and a write shows any change.
  explicit CardInSector(std::array<AccessCondition, 4> c) : card({0xC3, 0x01, 0x02, 0x03}) {
    card.SetTrailer(Sector, KeyA, accessBytes(c), KeyB);
    for (int i = 0; i < 3; ++i) card.SetBlock(4 + i, filled(static_cast<std::uint8_t>(0x40 + i)));
  }
  // Power-cycling first gives every attempt a fresh field, whatever state an earlier refusal left.
  // Returns true only if both Request and Authenticate succeed.
  bool open(int block, std::uint8_t keyType) {
    card.PowerOff();
    card.PowerOn();
    return card.Request() && card.Authenticate(block, keyType, card.AuthUid(), keyType == A ? KeyA : KeyB);
  }
  MifareClassic1K card;
};

}  // namespace

// The first three factory bytes must decode to 000 for the three data blocks and 001 for the
// trailer, the set the DataBlocks table calls the transport configuration.
TEST(AccessBits, FactoryBytesGiveTheTransportConfiguration) {
  const auto c = DecodeAccessBits(std::span<const std::uint8_t, 3>(MifareClassic1K::FactoryAccess.data(), 3));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(*c, (std::array<AccessCondition, 4>{0b000, 0b000, 0b000, 0b001}));
}

// This covers all 4096 sets of four 3-bit conditions. Bits 0..2 of n give block 0, bits 3..5 block
// 1, bits 6..8 block 2 and bits 9..11 the trailer, so n = 9 gives {1, 1, 0, 0}.
TEST(AccessBits, EveryCombinationSurvivesEncodeAndDecode) {
  for (int n = 0; n < 8 * 8 * 8 * 8; ++n) {
    const std::array<AccessCondition, 4> c = {AccessCondition(n & 7), AccessCondition((n >> 3) & 7),
                                              AccessCondition((n >> 6) & 7), AccessCondition((n >> 9) & 7)};
    const auto bytes = EncodeAccessBits(c);
    EXPECT_EQ(DecodeAccessBits(bytes), c) << n;
  }
}

// Each pass starts from the same three bytes and flips one of their 24 bits. Decoding must fail
// for every bit, since a condition bit no longer matches its inverted copy.
TEST(AccessBits, AnyFlippedBitBreaksTheFormat) {
  for (int bit = 0; bit < 24; ++bit) {
    std::array<std::uint8_t, 3> b = {0x78, 0x77, 0x88};
    b[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(DecodeAccessBits(b).has_value()) << "bit " << bit;
  }
}

// Data blocks under several trailer settings: who may read and write them.
TEST(MifareAccess, DataBlocks) {
  enum Op { Read, Write };
  // Each case gives the conditions for blocks 4, 5, 6 and the trailer, the block, the key used,
  // the operation, and whether the card allows it.
  struct Case {
    std::array<AccessCondition, 4> c;
    int block;
    std::uint8_t key;
    Op op;
    bool allowed;
  } cases[] = {
      // transport configuration: key A does everything; key B may be read, so it serves for nothing
      {{0, 0, 0, 1}, 4, A, Read, true},
      {{0, 0, 0, 1}, 4, A, Write, true},
      {{0, 0, 0, 1}, 4, B, Read, false},
      {{0, 0, 0, 1}, 4, B, Write, false},
      // 100 with trailer 011 (the technological card): read A|B, write B
      {{4, 4, 4, 3}, 5, A, Read, true},
      {{4, 4, 4, 3}, 5, A, Write, false},
      {{4, 4, 4, 3}, 5, B, Read, true},
      {{4, 4, 4, 3}, 5, B, Write, true},
      // 011: key B only; 101: read B only; 111: nothing
      {{3, 5, 7, 3}, 4, A, Read, false},
      {{3, 5, 7, 3}, 4, B, Write, true},
      {{3, 5, 7, 3}, 5, B, Read, true},
      {{3, 5, 7, 3}, 5, B, Write, false},
      {{3, 5, 7, 3}, 6, B, Read, false},
      // 010 read-only; 110 written with B; 001 read-only (value block)
      {{2, 6, 1, 4}, 4, A, Read, true},
      {{2, 6, 1, 4}, 4, B, Write, false},
      {{2, 6, 1, 4}, 5, A, Write, false},
      {{2, 6, 1, 4}, 5, B, Write, true},
      {{2, 6, 1, 4}, 6, A, Write, false},
      // key B readable under trailer 000 as well
      {{0, 0, 0, 0}, 4, B, Read, false},
      {{0, 0, 0, 0}, 4, A, Write, true},
  };
  for (const auto& k : cases) {
    // A new card per case ensures a write in one case cannot change the next.
    CardInSector s(k.c);
    const auto before = s.card.Block(k.block);
    SCOPED_TRACE(::testing::Message() << "conditions " << int(k.c[0]) << int(k.c[1]) << int(k.c[2]) << int(k.c[3])
                                      << " block " << k.block << " key " << (k.key == A ? "A" : "B"));
    // Authentication uses the same key type that the case then reads or writes with.
    ASSERT_TRUE(s.open(k.block, k.key));
    if (k.op == Read) {
      const auto got = s.card.Read(k.block);
      EXPECT_EQ(got.has_value(), k.allowed);
      // A permitted read returns the block unchanged.
      if (got) { EXPECT_EQ(*got, before); }
    } else {
      EXPECT_EQ(s.card.Write(k.block, filled(0xEE)), k.allowed);
      // A refused write leaves the block as it was.
      EXPECT_EQ(s.card.Block(k.block), k.allowed ? filled(0xEE) : before);
    }
    EXPECT_EQ(s.card.Selected(), k.allowed) << "a refusal drops the selection";
  }
}

// Writing the trailer: each part changes only where its right allows.
TEST(MifareAccess, TrailerParts) {
  // Each case gives the trailer's condition, the key used to write block 7, and whether the write
  // is accepted. It also says, for each part (key A in bytes 0..5, access bytes 6..9, key B in
  // 10..15), whether that part takes the new value. Under 101 with key B, for instance, only the
  // access bytes change.
  struct Case {
    AccessCondition trailer;
    std::uint8_t key;
    bool accepted, keyA, access, keyB;
  } cases[] = {
      {0b000, A, true, true, false, true},    {0b001, A, true, true, true, true},
      {0b001, B, false, false, false, false}, {0b010, A, false, false, false, false},
      {0b011, A, false, false, false, false}, {0b011, B, true, true, true, true},
      {0b100, B, true, true, false, true},    {0b101, B, true, false, true, false},
      {0b110, B, false, false, false, false}, {0b111, A, false, false, false, false},
  };
  // New values: other keys, and other valid access bits (data blocks 100 instead of 000).
  constexpr TMfcKey newA = {1, 2, 3, 4, 5, 6}, newB = {7, 8, 9, 10, 11, 12};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "trailer " << int(k.trailer) << " key " << (k.key == A ? "A" : "B"));
    CardInSector s({0, 0, 0, k.trailer});
    const TMfcBlock old = s.card.Block(7);
    TMfcBlock next{};
    // The data blocks go from 000 to 100 and the user byte from 0x69 to 0x12, while the trailer
    // condition stays the same, so a changed access part is visible.
    const auto newAccess = accessBytes({4, 4, 4, k.trailer}, 0x12);
    std::copy(newA.begin(), newA.end(), next.begin());
    std::copy(newAccess.begin(), newAccess.end(), next.begin() + 6);
    std::copy(newB.begin(), newB.end(), next.begin() + 10);
    // Authentication is on the trailer block itself, with the key the case names.
    ASSERT_TRUE(s.open(7, k.key));
    EXPECT_EQ(s.card.Write(7, next), k.accepted);
    const TMfcBlock& now = s.card.Block(7);
    // Copies the half-open byte range from..to of a block, so parts compare as vectors.
    auto part = [](const TMfcBlock& b, int from, int to) {
      return std::vector<std::uint8_t>(b.begin() + from, b.begin() + to);
    };
    EXPECT_EQ(part(now, 0, 6), part(k.keyA ? next : old, 0, 6));
    EXPECT_EQ(part(now, 6, 10), part(k.access ? next : old, 6, 10));
    EXPECT_EQ(part(now, 10, 16), part(k.keyB ? next : old, 10, 16));
  }
}

// Under the transport set, key A reads back as zeros while the access bytes and key B are visible.
// Under 011 with key B, both keys read back as zeros and only the access bytes show.
TEST(MifareAccess, TrailerReadsBackOnlyWhatMayBeRead) {
  CardInSector transport({0, 0, 0, 1});
  ASSERT_TRUE(transport.open(7, A));
  const auto t = transport.card.Read(7);
  ASSERT_TRUE(t.has_value());
  TMfcBlock expected{};  // key A never reads back
  const auto access = accessBytes({0, 0, 0, 1});
  std::copy(access.begin(), access.end(), expected.begin() + 6);
  std::copy(KeyB.begin(), KeyB.end(), expected.begin() + 10);
  EXPECT_EQ(*t, expected);

  CardInSector techno({4, 4, 4, 3});
  ASSERT_TRUE(techno.open(7, B));
  const auto u = techno.card.Read(7);
  ASSERT_TRUE(u.has_value());
  TMfcBlock hidden{};
  const auto access2 = accessBytes({4, 4, 4, 3});
  std::copy(access2.begin(), access2.end(), hidden.begin() + 6);
  EXPECT_EQ(*u, hidden);
}

// Sectors have four blocks, so authenticating on block 8 opens blocks 8..11, trailer 11 included.
// Block 12 is refused and drops the selection. After authenticating sector 1, block 8 can no
// longer be written and still holds zeros.
TEST(MifareCard, AuthenticationOpensItsSectorOnly) {
  MifareClassic1K card({0xC3, 0x01, 0x02, 0x03});
  card.PowerOn();
  ASSERT_TRUE(card.Request());
  ASSERT_TRUE(card.Authenticate(8, A, card.AuthUid(), TransportKey));
  EXPECT_TRUE(card.Write(10, filled(1)));
  EXPECT_TRUE(card.Write(11, TechnoTrailer()));  // the sector's trailer belongs to it
  EXPECT_FALSE(card.Write(12, filled(1)));
  EXPECT_FALSE(card.Selected());
  ASSERT_TRUE(card.Request());
  ASSERT_TRUE(card.Authenticate(4, A, card.AuthUid(), TransportKey));
  EXPECT_FALSE(card.Write(8, filled(2)));
  EXPECT_EQ(card.Block(8), TMfcBlock{});
}

// A failed authentication drops the selection, so even the right key fails until a new Request
// selects the card again.
TEST(MifareCard, FailedAuthenticationLeavesTheCardUnselected) {
  MifareClassic1K card({0xC3, 0x01, 0x02, 0x03});
  card.PowerOn();
  ASSERT_TRUE(card.Request());
  EXPECT_FALSE(card.Authenticate(8, A, card.AuthUid(), TechnoKeyA));
  EXPECT_FALSE(card.Authenticate(8, A, card.AuthUid(), TransportKey)) << "the right key, but not selected";
  ASSERT_TRUE(card.Request());
  EXPECT_TRUE(card.Authenticate(8, A, card.AuthUid(), TransportKey));
}

// Of a 7-byte UID only the last four bytes are used for authentication, so the first four fail.
// The test also expects ATQA 44 00 for such a card, and a 3-byte UID to be refused with
// invalid_argument.
TEST(MifareCard, SevenByteUidAuthenticatesOverItsLastFourBytes) {
  MifareClassic1K card({0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  EXPECT_EQ(card.AuthUid(), (TAuthUid{0x33, 0x44, 0x55, 0x66}));
  EXPECT_EQ(card.Atqa(), (std::array<std::uint8_t, 2>{0x44, 0x00}));
  card.PowerOn();
  ASSERT_TRUE(card.Request());
  EXPECT_FALSE(card.Authenticate(8, A, TAuthUid{0x04, 0x11, 0x22, 0x33}, TransportKey));
  ASSERT_TRUE(card.Request());
  EXPECT_TRUE(card.Authenticate(8, A, TAuthUid{0x33, 0x44, 0x55, 0x66}, TransportKey));
  EXPECT_THROW(MifareClassic1K({1, 2, 3}), std::invalid_argument);
}

// Without power no Request is answered. After Halt a Request is ignored but Wakeup is answered,
// and switching power off and on clears the halt.
TEST(MifareCard, HaltedCardAnswersOnlyAWakeupOrAFreshField) {
  MifareClassic1K card({0xC3, 0x01, 0x02, 0x03});
  EXPECT_FALSE(card.Request()) << "no power, no answer";
  card.PowerOn();
  ASSERT_TRUE(card.Request());
  ASSERT_TRUE(card.Halt());
  EXPECT_FALSE(card.Request());
  EXPECT_TRUE(card.Wakeup());
  ASSERT_TRUE(card.Halt());
  card.PowerOff();
  card.PowerOn();
  EXPECT_TRUE(card.Request());
}

// Block 0 begins with the four UID bytes, then their XOR, then 08 04 00. A write to it is refused
// even after authenticating with the transport key, and its content stays.
TEST(MifareCard, ManufacturerBlockIsNeverWritten) {
  MifareClassic1K card({0xC3, 0x01, 0x02, 0x03});
  const TMfcBlock b0 = card.Block(0);
  EXPECT_EQ(std::vector<std::uint8_t>(b0.begin(), b0.begin() + 8),
            (std::vector<std::uint8_t>{0xC3, 0x01, 0x02, 0x03, 0xC3 ^ 0x01 ^ 0x02 ^ 0x03, 0x08, 0x04, 0x00}));
  card.PowerOn();
  ASSERT_TRUE(card.Request());
  ASSERT_TRUE(card.Authenticate(0, A, card.AuthUid(), TransportKey));
  EXPECT_FALSE(card.Write(0, filled(0)));
  EXPECT_EQ(card.Block(0), b0);
}

// One flipped bit makes the trailer's access bytes invalid. The write itself is accepted, and
// after it the sector is blocked.
TEST(MifareCard, BrokenAccessBitsBlockTheSectorForGood) {
  CardInSector s({0, 0, 0, 1});
  ASSERT_TRUE(s.open(7, A));
  TMfcBlock t = s.card.Block(7);
  t[7] ^= 0x10;  // C1 of block 0 no longer matches its inverted copy
  EXPECT_TRUE(s.card.Write(7, t));
  EXPECT_TRUE(s.card.SectorBlocked(Sector));
  // Even the key that opened the sector fails now.
  EXPECT_FALSE(s.open(7, A));
  // Restoring the factory access bytes with SetTrailer does not lift the block.
  s.card.SetTrailer(Sector, KeyA, MifareClassic1K::FactoryAccess, KeyB);
  EXPECT_FALSE(s.open(4, A)) << "blocked for good";
  s.card.PowerOff();
  s.card.PowerOn();
  // A new field and Request, followed by sector 2 with the transport key, show that only sector 1
  // is blocked.
  ASSERT_TRUE(s.card.Request());
  EXPECT_TRUE(s.card.Authenticate(8, A, s.card.AuthUid(), TransportKey)) << "other sectors still open";
}

// Opens reader 0 for every test. activate counts only a DtkOk result that also reports a UID of
// non-zero length.
class SimReaderTest : public ::testing::Test {
 protected:
  SimReaderTest() { EXPECT_EQ(reader.OpenByNum(0), DtkOk); }
  bool activate(TCardActivation& a) { return reader.ActivateCardA3Ex(a) == DtkOk && a.UidLength > 0; }
  SimDesktopReader reader;
};

// A second reader built with DemoDtK41Serial is listed while plugged. Its serial is readable only
// once opened, and it is neither listed nor found after SetPlugged(false).
TEST_F(SimReaderTest, ListsAndOpensOnlyWhilePlugged) {
  SimDesktopReader r(DemoDtK41Serial);
  EXPECT_EQ(r.Enumerate(), 1);
  TDtkText text{};
  EXPECT_NE(r.GetReaderSerialStr(0, text), DtkOk) << "not open";
  EXPECT_EQ(r.OpenByNum(0), DtkOk);
  EXPECT_EQ(r.GetReaderSerialStr(0, text), DtkOk);
  EXPECT_STREQ(text.data(), "8407204322");
  r.SetPlugged(false);
  EXPECT_EQ(r.Enumerate(), 0);
  EXPECT_NE(r.GetFirstReader(text), DtkOk);
}

// A laid card is not seen until RfFieldReset switches the field on. Activation then reports the
// 4-byte UID the test expects for this demo card and SAK 08. After Lift it fails again.
TEST_F(SimReaderTest, ActivationNeedsACardAndTheField) {
  TCardActivation a;
  EXPECT_FALSE(activate(a)) << "no card";
  EXPECT_EQ(a.UidLength, 0);
  reader.Lay(MakeDemoCard(DemoCardKind::Blank, 0x010203));
  EXPECT_FALSE(activate(a)) << "field off";
  ASSERT_EQ(reader.RfFieldControl(RfFieldReset), DtkOk);
  ASSERT_TRUE(activate(a));
  EXPECT_EQ(std::vector<std::uint8_t>(a.Uid.begin(), a.Uid.begin() + a.UidLength),
            (std::vector<std::uint8_t>{0xC3, 0x01, 0x02, 0x03}));
  EXPECT_EQ(a.Sak, 0x08);
  reader.Lift();
  EXPECT_FALSE(activate(a));
}

// After HaltA, turning the field on alone does not wake the card; only RfFieldReset does.
TEST_F(SimReaderTest, AfterHaltOnlyAFieldResetWakesTheCard) {
  reader.Lay(MakeDemoCard(DemoCardKind::Blank, 1));
  reader.RfFieldControl(RfFieldReset);
  TCardActivation a;
  ASSERT_TRUE(activate(a));
  ASSERT_EQ(reader.HaltA(), DtkOk);
  reader.RfFieldControl(RfFieldOn);
  EXPECT_FALSE(activate(a));
  reader.RfFieldControl(RfFieldReset);
  EXPECT_TRUE(activate(a));
}

// FailWriteAt(9) makes the write to block 9 fail while the write to block 8 still succeeds, and
// block 9 stays empty.
TEST_F(SimReaderTest, InjectedFailures) {
  auto card = MakeDemoCard(DemoCardKind::Blank, 1);
  reader.Lay(card);
  reader.RfFieldControl(RfFieldReset);
  TCardActivation a;
  ASSERT_TRUE(activate(a));
  ASSERT_EQ(reader.MfcAuthenticateKey(8, A, card->AuthUid(), TransportKey), DtkOk);
  reader.FailWriteAt(9);
  EXPECT_EQ(reader.MfcWriteBlock(8, filled(8)), DtkOk);
  EXPECT_NE(reader.MfcWriteBlock(9, filled(9)), DtkOk);
  EXPECT_EQ(card->Block(9), TMfcBlock{});

  // LoseCardAt makes the following MfcWriteBlock fail with the card taken away: the reader holds
  // no card, block 10 is not written, and the card is unpowered.
  reader.LoseCardAt(DtkCall::MfcWriteBlock, 1);
  EXPECT_NE(reader.MfcWriteBlock(10, filled(10)), DtkOk);
  EXPECT_EQ(reader.Card(), nullptr);
  EXPECT_EQ(card->Block(10), TMfcBlock{});
  EXPECT_FALSE(card->Powered());
}

// ClearCalls empties the log after Lay, so exactly the two calls after it are recorded, each with
// its arguments and result.
TEST_F(SimReaderTest, RecordsTheArgumentsOfEveryCall) {
  auto card = MakeDemoCard(DemoCardKind::Blank, 1, true);
  reader.Lay(card);
  reader.ClearCalls();
  reader.RfFieldControl(RfFieldReset);
  reader.MfcAuthenticateKey(9, B, TAuthUid{1, 2, 3, 4}, TechnoKeyB);
  ASSERT_EQ(reader.Calls().size(), 2u);
  const auto auth = reader.CallsOf(DtkCall::MfcAuthenticateKey).at(0);
  EXPECT_EQ(auth.block, 9);
  EXPECT_EQ(auth.keyType, B);
  EXPECT_EQ(auth.uid, (TAuthUid{1, 2, 3, 4}));
  EXPECT_EQ(auth.key, TechnoKeyB);
  EXPECT_NE(auth.result, DtkOk) << "the card is not selected";
  // For RfFieldControl, the mode is recorded in the block field.
  EXPECT_EQ(reader.Calls().at(0).block, RfFieldReset);
}
