// SPDX-License-Identifier: Apache-2.0
// The firmware upload against the virtual reader over the simulated adapter.
#include "FirmwareView.h"
#include "LinkFixture.h"
#include "base/TxtConst.h"
#include "firmware/BootLoader.h"

using namespace zat;
using namespace zat::testing;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Kind = TUploadOutcome::Kind;

namespace {

// These are compared exactly, spelling included, with what the loader shows.
const std::string Done = "Firmware upgrade complited !";
const std::string UpgradeError = "ERROR while upgrade firmware !";

// Opens the link in SetUp, and builds the file, view, commands and loader over it; members are
// built in declaration order, so commands exists before the loader that takes it.
class FirmwareUpload : public LinkTest {
 protected:
  void SetUp() override { Open(); }

  // Chooses a file of these bytes; the view and the reader's log start afresh.
  fs::path Choose(const std::string& name, const Bytes& bytes) {
    // The file must open first; resetting the view and the reader's log afterwards leaves only the
    // upload's own traces to check.
    const auto path = dir.Write(name, bytes);
    EXPECT_TRUE(actOpenFileExecute(file, view, std::optional(path)));
    // Assigning keeps the same object the loader was constructed with, so the loader goes on
    // writing to the fresh record.
    view = RecordingFirmwareView{};
    reader().ClearRequests();
    return path;
  }
  // Gives the command byte of each request the virtual reader received, in order.
  Bytes Commands() const {
    Bytes c;
    for (const auto& r : rig.reader->Requests()) c.push_back(r.command);
    return c;
  }
  // One start request, then one request per block, then a finish request only when finish is set.
  static Bytes Expected(std::size_t blocks, bool finish) {
    Bytes c{cmd::BootStart};
    c.insert(c.end(), blocks, cmd::BootBlock);
    if (finish) c.push_back(cmd::BootFinish);
    return c;
  }

  TempDir dir;
  RecordingFirmwareView view;
  TFirmwareFile file;
  TReaderCommands commands{link};
  TBootLoader loader{commands, file, view};
};

}  // namespace

// The block parameter is the block index cut to a byte, so 300 blocks give 0..255 and then wrap to
// 0..43 (256 + 44 = 300).
TEST_F(FirmwareUpload, SendsTheFileInBlocks) {
  // Block parameters of 300 blocks: the low 8 bits of the block number.
  Bytes params300;
  for (int i = 0; i <= 255; ++i) params300.push_back(static_cast<std::uint8_t>(i));
  for (int i = 0; i <= 43; ++i) params300.push_back(static_cast<std::uint8_t>(i));
  // maximum is BlocksCount, the count of whole 512-byte blocks: 1000 bytes give 1 while 2 blocks
  // go out; the long name becomes a single-byte name cut to 32 bytes, with '?' for a character the
  // page lacks.
  const struct {
    std::string name;
    std::size_t size;
    std::vector<std::size_t> blockSizes;
    int maximum;
    std::string bootName;
  } cases[] = {
      {"empty.kfw", 0, {}, 0, "empty.kfw"},
      {"one.kfw", 1, {1}, 0, "one.kfw"},
      {"fw1000.kfw", 1000, {512, 488}, 1, "fw1000.kfw"},
      {"fw1024.kfw", 1024, {512, 512}, 2, "fw1024.kfw"},
      {"fw513.kfw", 513, {512, 1}, 1, "fw513.kfw"},
      // clang-format off
      {"Prüfung-€-Ω-and-a-rather-long-firmware-name.kfw", 600, {512, 88}, 1, "Pr\xFC" "fung-\x80-?-and-a-rather-long-fi"},
      // clang-format on
      {"fw300.kfw", 300 * 512, std::vector<std::size_t>(300, 512), 300, "fw300.kfw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = firmwareBytes(c.size);
    Choose(c.name, bytes);
    ASSERT_EQ(file.BootName, c.bootName);
    const auto outcome = loader.actStartLoaderExecute();

    EXPECT_EQ(outcome.kind, Kind::Completed);
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(outcome.blocksSent, static_cast<int>(c.blockSizes.size()));
    EXPECT_EQ(outcome.bytesSent, c.size);
    EXPECT_EQ(view.messages, std::vector<std::string>{Done});
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.buttons, (std::vector<bool>{false, true}));
    // One "Code=0" per block plus two more, for the start and finish requests.
    EXPECT_EQ(view.results, std::vector<std::string>(c.blockSizes.size() + 2, "Code=0"));
    // The progress runs 0, then 1..n after each block, then goes back to 0.
    std::vector<int> positions{0};
    for (std::size_t i = 1; i <= c.blockSizes.size(); ++i) positions.push_back(static_cast<int>(i));
    positions.push_back(0);
    EXPECT_EQ(view.positions, positions);
    // The count set when the file was opened stays as it was; it is not the number of blocks sent.
    EXPECT_EQ(file.BlocksCount, c.maximum);

    // What went over the link, byte for byte.
    const auto requests = reader().Requests();
    ASSERT_EQ(Commands(), Expected(c.blockSizes.size(), true));
    // The start request carries the boot name followed by a zero byte.
    Bytes name(c.bootName.begin(), c.bootName.end());
    name.push_back(0);
    EXPECT_EQ(requests.front().data, name);
    std::size_t offset = 0;
    Bytes params;
    // Each block's data must be the next slice of the file; offset adds up the sizes, e.g. 1000
    // bytes give 512 from offset 0 and then 488 from offset 512.
    for (std::size_t i = 0; i < c.blockSizes.size(); ++i) {
      const auto& r = requests[i + 1];
      params.push_back(r.param);
      ASSERT_EQ(r.data.size(), c.blockSizes[i]) << "block " << i;
      EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)))
          << "block " << i;
      offset += r.data.size();
    }
    // Only the 300-block case is long enough to show the parameter wrapping.
    if (c.size == 300 * 512) { EXPECT_EQ(params, params300); }
    const auto fw = reader().Firmware();
    EXPECT_EQ(fw.name, c.bootName);
    EXPECT_EQ(fw.image, bytes);
    EXPECT_EQ(fw.blockSizes, c.blockSizes);
    EXPECT_TRUE(fw.finished);
    EXPECT_FALSE(fw.applicationStarted);
    EXPECT_FALSE(loader.AppStarted);
    // A pause is recorded only before a run request, and none is sent here.
    EXPECT_TRUE(view.pauses.empty());
  }
}

// Each case sets up one fault on the virtual reader; the faults are cleared after each run so the
// next case starts clean; block -1 means the upload failed before any block was sent.
TEST_F(FirmwareUpload, FailuresStopTheUpload) {
  const struct {
    const char* what;
    std::size_t blocks;
    std::function<void()> arrange;
    Kind kind;
    int code;
    int block;  // the failing block
    std::vector<std::string> messages;
  } cases[] = {
      // clang-format off
      {"name refused", 3, [&] { reader().SetBootStartStatus(0x51); }, Kind::StartFailed, 0x51, -1,
       // clang-format on
       {"Incorrect version of boot file !"}},
      // clang-format off
      {"start unanswered", 3, [&] { reader().DropReplies(1); }, Kind::StartFailed, ResultTimeout, -1,
       // clang-format on
       {"Incorrect version of boot file !"}},
      // clang-format off
      {"first block", 3, [&] { reader().FailBootBlock(0, 0x52); }, Kind::BlockFailed, 0x52, 0,
       // clang-format on
       {"ERROR load block #0", UpgradeError}},
      // clang-format off
      {"block 256, parameter 0", 258, [&] { reader().FailBootBlock(256, 0x53); }, Kind::BlockFailed, 0x53, 256,
       // clang-format on
       {"ERROR load block #256", UpgradeError}},
      // clang-format off
      {"last of 300 blocks", 300, [&] { reader().FailBootBlock(299, 0x54); }, Kind::BlockFailed, 0x54, 299,
       // clang-format on
       {"ERROR load block #299", UpgradeError}},
      // clang-format off
      {"block unanswered", 4, [&] { reader().DropReplies(1, 3); }, Kind::BlockFailed, ResultTimeout, 2,
       // clang-format on
       {"ERROR load block #2", UpgradeError}},
  };
  // A short read timeout makes a dropped reply end in ResultTimeout quickly.
  link.SetReadTimeout(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Choose("fw.kfw", firmwareBytes(c.blocks * 512));
    c.arrange();
    const auto outcome = loader.actStartLoaderExecute();
    reader().ClearFaults();

    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_EQ(outcome.block, c.block);
    EXPECT_EQ(loader.ErrorCode, c.code);
    EXPECT_EQ(view.messages, c.messages);
    EXPECT_EQ(view.errors, c.messages);
    EXPECT_EQ(view.results.back(), "Code=" + std::to_string(c.code));
    EXPECT_EQ(view.buttons, (std::vector<bool>{false, true}));
    EXPECT_EQ(view.positions.back(), 0);
    EXPECT_EQ(view.beeps, 0);
    // No block after a failure, and no finish request.
    const auto sentBlocks = c.block < 0 ? 0 : static_cast<std::size_t>(c.block) + 1;
    EXPECT_EQ(Commands(), Expected(sentBlocks, false));
    EXPECT_FALSE(reader().Firmware().finished);
  }
}

// A refused finish still counts as Completed, but Succeeded is false and 0x60 is shown in decimal
// as "Code=96".
TEST_F(FirmwareUpload, FinishFailureStillCompletes) {
  Choose("fw.kfw", firmwareBytes(1200));
  reader().SetBootFinishStatus(0x60);
  const auto outcome = loader.actStartLoaderExecute();
  EXPECT_EQ(outcome.kind, Kind::Completed);
  EXPECT_EQ(outcome.code, 0x60);
  EXPECT_FALSE(outcome.Succeeded());
  EXPECT_EQ(view.results.back(), "Code=96");
  EXPECT_EQ(loader.ErrorCode, 0x60);
  EXPECT_EQ(view.messages, std::vector<std::string>{Done});
  EXPECT_EQ(view.buttons, (std::vector<bool>{false, true}));
  // 1200 bytes go out as 512, 512 and 176, which makes three blocks.
  EXPECT_EQ(Commands(), Expected(3, true));
}

TEST_F(FirmwareUpload, StartsTheApplicationOnlyWhenAsked) {
  // All three cases succeed, including a run request the reader leaves unanswered, so the run's
  // reply does not decide the outcome.
  const struct { bool start, answers; } cases[] = {{false, true}, {true, true}, {true, false}};
  link.SetReadTimeout(50);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "start " << c.start << ", answers " << c.answers);
    Choose("fw.kfw", firmwareBytes(700));
    reader().SetAnswersBootRun(c.answers);
    loader.StartApplication = c.start;
    // The loader is reused across cases, so the flag is reset before each one.
    loader.AppStarted = false;
    const auto outcome = loader.actStartLoaderExecute();
    reader().ClearFaults();

    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(view.messages, std::vector<std::string>{Done});
    EXPECT_EQ(loader.AppStarted, c.start);
    EXPECT_EQ(reader().Firmware().applicationStarted, c.start);
    // The 500 ms pause is recorded only when a run request follows.
    EXPECT_EQ(view.pauses, c.start ? std::vector<int>{500} : std::vector<int>{});
    auto expected = Expected(2, true);
    if (c.start) expected.push_back(cmd::BootRun);
    EXPECT_EQ(Commands(), expected);
    // The run request's result is not shown.
    EXPECT_EQ(view.results.size(), 4u);
  }
}

// After a failure at block 3, the next upload begins again at parameter 0 with the file's first
// 512 bytes, and the reader ends with the whole file: 5*512+100 bytes make six blocks.
TEST_F(FirmwareUpload, NextUploadStartsAgainFromTheFirstBlock) {
  const Bytes bytes = firmwareBytes(5 * 512 + 100);
  Choose("fw.kfw", bytes);
  reader().FailBootBlock(3, 0x55);
  ASSERT_EQ(loader.actStartLoaderExecute().kind, Kind::BlockFailed);
  reader().ClearFaults();
  reader().ClearRequests();
  view = RecordingFirmwareView{};

  const auto outcome = loader.actStartLoaderExecute();
  EXPECT_TRUE(outcome.Succeeded());
  ASSERT_EQ(Commands(), Expected(6, true));
  const auto requests = reader().Requests();
  EXPECT_EQ(requests[1].param, 0);
  EXPECT_EQ(requests[1].data, Bytes(bytes.begin(), bytes.begin() + 512));
  EXPECT_EQ(reader().Firmware().image, bytes);
}

TEST_F(FirmwareUpload, AdapterUnpluggedInTheMiddle) {
  link.SetReadTimeout(50);
  Choose("fw.kfw", firmwareBytes(8 * 512));
  int between = 0;
  // The view's message pump runs between blocks; unplugging on its second call makes block 2 fail
  // with ResultInterfaceFailed, and that block never reaches the reader.
  view.onProcessMessages = [&] {
    if (++between == 2) rig.bus.Unplug(0);
  };
  const auto outcome = loader.actStartLoaderExecute();
  EXPECT_EQ(outcome.kind, Kind::BlockFailed);
  EXPECT_EQ(outcome.block, 2);
  EXPECT_EQ(outcome.code, ResultInterfaceFailed);
  EXPECT_EQ(view.messages, (std::vector<std::string>{"ERROR load block #2", UpgradeError}));
  EXPECT_EQ(view.buttons, (std::vector<bool>{false, true}));
  EXPECT_EQ(view.positions.back(), 0);
  EXPECT_EQ(Commands(), Expected(2, false));
}

// A file never chosen and a choice later cancelled must both leave the loader disabled; executing
// anyway gives NoFile, leaves the buttons untouched and sends nothing.
TEST_F(FirmwareUpload, NothingIsSentWithoutAFile) {
  const struct {
    const char* what;
    bool chooseThenCancel;
  } cases[] = {{"never chosen", false}, {"choice cancelled", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TFirmwareFile none;
    // A separate loader over an empty file keeps the fixture's file out of this test.
    TBootLoader l(commands, none, view);
    if (c.chooseThenCancel) {
      const auto path = dir.Write("fw.kfw", firmwareBytes(1000));
      ASSERT_TRUE(actOpenFileExecute(none, view, std::optional(path)));
      actOpenFileExecute(none, view, std::nullopt);
    }
    view = RecordingFirmwareView{};
    reader().ClearRequests();

    EXPECT_FALSE(l.actStartLoaderUpdate(true));
    const auto outcome = l.actStartLoaderExecute();
    EXPECT_EQ(outcome.kind, Kind::NoFile);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Open Firmware file first !"});
    EXPECT_TRUE(view.buttons.empty());
    EXPECT_EQ(view.positions, std::vector<int>{0});
    EXPECT_TRUE(reader().Requests().empty());
  }
}

TEST_F(FirmwareUpload, ReadErrorGivesTheButtonsBack) {
  // Reading this process's memory at address 0 fails with EIO: a file that opens but cannot be read.
  ASSERT_TRUE(actOpenFileExecute(file, view, std::optional(fs::path("/proc/self/mem"))));
  view = RecordingFirmwareView{};
  reader().ClearRequests();

  const auto outcome = loader.actStartLoaderExecute();
  EXPECT_EQ(outcome.kind, Kind::IoError);
  EXPECT_EQ(outcome.ioError, std::errc::io_error);
  ASSERT_EQ(view.errors.size(), 2u);
  EXPECT_NE(view.errors[0].find("/proc/self/mem"), std::string::npos) << view.errors[0];
  EXPECT_EQ(view.errors[1], UpgradeError);
  EXPECT_EQ(view.buttons, (std::vector<bool>{false, true}));
  EXPECT_EQ(view.positions.back(), 0);
  // The start request goes out before the read fails, so the file is read only after the name has
  // been sent.
  EXPECT_EQ(Commands(), Bytes{cmd::BootStart});

  // Another file goes through after it.
  Choose("fw.kfw", firmwareBytes(600));
  EXPECT_TRUE(loader.actStartLoaderExecute().Succeeded());
}
