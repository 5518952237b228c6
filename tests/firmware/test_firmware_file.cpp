// SPDX-License-Identifier: Apache-2.0
// The firmware file: its name for the bootloader, opening and measuring, and choosing it.
#include "FirmwareView.h"
#include "firmware/LoadUtils.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

using namespace zat;
using namespace zat::testing;
namespace fs = std::filesystem;

TEST(FirmwareBootName, SingleByteNameCutTo32) {
  const struct {
    const char* path;
    std::string name;
  } cases[] = {
      {"fw.kfw", "fw.kfw"},
      {"/srv/firmware/v2/ZAT-10_v2.3.kfw", "ZAT-10_v2.3.kfw"},
      {"relative/dir/name.kfw", "name.kfw"},
      {"abcdefghijklmnopqrstuvwxyz12.kfw", "abcdefghijklmnopqrstuvwxyz12.kfw"},  // 32: whole
      {"/x/ZAT-10_firmware_release_2024_06_30_build77.kfw", "ZAT-10_firmware_release_2024_06_"},
      {"café.kfw", "caf\xE9.kfw"},
      {"€-Š-œ-Ÿ-™.kfw", "\x80-\x8A-\x9C-\x9F-\x99.kfw"},
      {"Ωmega.kfw", "?mega.kfw"},
      {"😀.kfw", "?.kfw"},
      // Characters that are invisible but there (zero-width space, Arabic letter mark, a tag
      // character) show as '?' like any other the page lacks: they must not vanish.
      {"a\u200Bb.kfw", "a?b.kfw"},
      {"\u061C.kfw", "?.kfw"},
      {"\U000E071C\u00AD.kfw", "?\xAD.kfw"},
      // The page's five unassigned bytes stand for the C1 controls of the same value, as the
      // system's own conversion has it.
      {"\xC2\x81.kfw", "\x81.kfw"},
      // Invalid UTF-8: one '?' per byte that is not part of a well-formed character.
      {"a\xFF"
       "b.kfw",
       "a?b.kfw"},
      {"\xC0\xAF.kfw", "??.kfw"},
      {"\xED\xA0\x80.kfw", "???.kfw"},
      {"x\xC3", "x?"},
      // A non-ASCII character is one byte of the 32.
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaé-tail.kfw", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeBootName(c.path), c.name) << c.path;
}

TEST(FirmwareFile, OpensReadOnlyAndMeasures) {
  const struct {
    std::size_t size;
    std::uint32_t blocks, last;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {511, 0, 511}, {512, 1, 0}, {1000, 1, 488}, {1024, 2, 0}, {153600, 300, 0}};
  TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.Write("fw" + std::to_string(c.size) + ".kfw", firmwareBytes(c.size));
    // A file nobody may write to must open all the same.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    TFirmwareFile file;
    RecordingFirmwareView view;
    ASSERT_TRUE(actOpenFileExecute(file, view, std::optional(path))) << c.size;
    EXPECT_TRUE(view.messages.empty()) << c.size;
    EXPECT_TRUE(file.FileOpened);
    EXPECT_EQ(file.SourceName, path.string());
    EXPECT_EQ(file.BootName, path.filename().string());
    EXPECT_EQ(file.SizeOfFile, c.size);
    EXPECT_EQ(file.BlocksCount, static_cast<std::int32_t>(c.blocks)) << c.size;
    EXPECT_EQ(file.LastBlock, static_cast<std::int32_t>(c.last)) << c.size;
    EXPECT_EQ(view.maxima, std::vector<int>{static_cast<int>(c.blocks)}) << c.size;
    EXPECT_EQ(view.inputFiles.back(), path.string());
    EXPECT_EQ(view.statusTexts.back(), path.string());
    EXPECT_EQ(view.positions, std::vector<int>{0});
    // Opened for reading only, whoever runs the test (root may write anywhere).
    EXPECT_EQ(openModes(path), std::vector<int>{O_RDONLY}) << c.size;
  }
}

TEST(FirmwareFile, UnopenableFileLeavesNothingChosen) {
  TempDir dir;
  const auto good = dir.Write("good.kfw", firmwareBytes(700));
  const auto fifo = dir.Path() / "pipe.kfw";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto huge = dir.Path() / "huge.kfw";
  { std::ofstream out(huge, std::ios::binary); }
  fs::resize_file(huge, FirmwareMaxSize + 1);
  const struct {
    fs::path path;
    std::string reason;
  } cases[] = {
      {dir.Path() / "missing.kfw", "No such file or directory"},
      {dir.Path(), "is a folder"},
      {fifo, "not a regular file (a FIFO or a device)"},
      {huge, "larger than 16 MiB"},
  };
  for (const auto& [path, reason] : cases) {
    TFirmwareFile file;
    RecordingFirmwareView view;
    ASSERT_TRUE(actOpenFileExecute(file, view, std::optional(good)));
    view = RecordingFirmwareView{};

    EXPECT_FALSE(actOpenFileExecute(file, view, std::optional(path))) << path;
    EXPECT_FALSE(file.FileOpened) << path;
    EXPECT_TRUE(file.SourceName.empty()) << path;
    EXPECT_TRUE(file.BootName.empty()) << path;
    EXPECT_FALSE(file.IsOpen()) << path;
    EXPECT_TRUE(openModes(good).empty()) << path;
    EXPECT_EQ(view.errors, std::vector<std::string>{"ERROR OPEN INPUT FILE " + path.string() + " (" + reason + ")"});
    // The failed path stays in sight.
    EXPECT_EQ(view.inputFiles.back(), path.string());
    EXPECT_EQ(view.statusTexts.back(), path.string());
  }
}

TEST(FirmwareFile, ChoosingClosesTheOpenFileBeforeTheDialog) {
  TempDir dir;
  const auto first = dir.Write("first.kfw", firmwareBytes(100));
  const auto second = dir.Write("second.kfw", firmwareBytes(1500));
  TFirmwareFile file;
  RecordingFirmwareView view;
  ASSERT_TRUE(actOpenFileExecute(file, view, std::optional(first)));
  view = RecordingFirmwareView{};

  bool closedFirst = false;
  const bool opened = actOpenFileExecute(file, view, [&]() -> std::optional<fs::path> {
    closedFirst = openModes(first).empty() && file.SourceName.empty() && file.BootName.empty() &&
                  view.statusTexts == std::vector<std::string>{""} && view.positions == std::vector<int>{0};
    return second;
  });
  EXPECT_TRUE(closedFirst);
  ASSERT_TRUE(opened);
  EXPECT_EQ(file.BootName, "second.kfw");
  EXPECT_EQ(file.SizeOfFile, 1500u);
  EXPECT_EQ(file.BlocksCount, 2);
  EXPECT_EQ(file.LastBlock, 476);
  EXPECT_EQ(view.maxima, std::vector<int>{2});
  EXPECT_TRUE(openModes(first).empty());
  EXPECT_EQ(openModes(second), std::vector<int>{O_RDONLY});
}

TEST(FirmwareFile, CancellingLeavesNoFileChosen) {
  TempDir dir;
  const auto path = dir.Write("fw.kfw", firmwareBytes(2000));
  TFirmwareFile file;
  RecordingFirmwareView view;
  ASSERT_TRUE(actOpenFileExecute(file, view, std::optional(path)));
  view = RecordingFirmwareView{};

  EXPECT_FALSE(actOpenFileExecute(file, view, std::nullopt));
  EXPECT_FALSE(file.FileOpened);
  EXPECT_TRUE(file.SourceName.empty());
  EXPECT_TRUE(file.BootName.empty());
  EXPECT_TRUE(openModes(path).empty());
  EXPECT_EQ(view.statusTexts.back(), "");
  EXPECT_EQ(view.inputFiles.back(), "");
  EXPECT_TRUE(view.messages.empty());
}
