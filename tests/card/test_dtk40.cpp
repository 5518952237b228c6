// SPDX-License-Identifier: Apache-2.0
// The desktop reader's driver library loaded by name: what is missing means no desktop reader,
// and what is there is called with the arguments in their places (fake_dtk40.cpp).
#include "card/CreateCard.h"
#include "platform/DTK40.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace zat;

namespace {

// Keeps only the caption of the last controls shown, so a failed step can print it; timers,
// message pumping and translation do nothing here.
struct NullView final : TCreateCardView {
  std::string lastMessage;
  void ShowControls(const TCreateCardControls& c) override { lastMessage = c.lblMsgCaption; }
  void StartTimer(int) override {}
  void StopTimer() override {}
  void ProcessMessages() override {}
  void TranslateForm() override {}
};

}  // namespace

// Each case makes the load fail in its own way: an unknown name, a missing path, a file that is
// not a library, and a library lacking two entry points.
TEST(Dtk40Loading, MissingLibraryOrEntryPointMeansNoDesktopReader) {
  struct Case {
    const char* what;
    std::string library;
    std::string error;
  } cases[] = {
      {"no such name", "libDTK40-absent.so", "cannot load libDTK40-absent.so: "},
      {"no such file", "/nowhere/libDTK40.so", "cannot load /nowhere/libDTK40.so: "},
      {"not a library", "/etc/hostname", "cannot load /etc/hostname: "},
      {"two entry points missing", DTK40_PARTIAL, std::string(DTK40_PARTIAL) + " lacks MfcWriteBlock, HaltA"},
  };
  for (const auto& c : cases) {
    TDtk40Load loaded = LoadDtk40(c.library);
    EXPECT_EQ(loaded.Library, nullptr) << c.what;
    // Only the prefix is compared, since for the first three cases the loader's own reason follows
    // the colon.
    EXPECT_EQ(loaded.Error.substr(0, c.error.size()), c.error) << c.what;
    // A failed load leaves a null library, and the desktop actions built on it must report no
    // reader and keep card creation disabled.
    TDesktopActions desk(loaded.Library.get());
    // Pause is replaced by a no-op so that opening the desktop does not wait.
    desk.Pause = [](int) {};
    EXPECT_EQ(desk.actOpenDesktopExecute(), "No Desktop found") << c.what;
    EXPECT_FALSE(desk.actCreateTechnoCardUpdate()) << c.what;
  }
}

TEST(Dtk40Loading, LoadedLibraryFindsTheReaderAndWritesACard) {
  TDtk40Load loaded = LoadDtk40(DTK40_FAKE);
  ASSERT_NE(loaded.Library, nullptr) << loaded.Error;
  TDesktopActions desk(loaded.Library.get());
  desk.Pause = [](int) {};
  EXPECT_EQ(desk.actOpenDesktopExecute(), "DT-K41 No.8412345678");

  NullView view;
  ASSERT_NE(desk.Reader(), nullptr);
  EXPECT_TRUE(desk.Reader()->CanRead());
  TCreateCard dialog(desk.Reader(), view);
  // Filling the image with 1, 2, 3, ... makes every byte differ, so a block written from the wrong
  // offset fails the comparison below.
  for (std::size_t i = 0; i < dialog.CardImage.size(); ++i) dialog.CardImage[i] = static_cast<std::uint8_t>(i + 1);
  dialog.FormShow();
  bool done = true;
  const TCardStep step = dialog.IdleHandler(done);
  EXPECT_EQ(step.Uid, (std::vector<std::uint8_t>{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  EXPECT_EQ(step.Outcome, TCardOutcome::Created) << view.lastMessage;

  // What reached the library, read from it directly.
  void* handle = dlopen(DTK40_FAKE, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD only returns a handle if the fake is already loaded, so this reads the same
  // instance that the reader wrote to.
  ASSERT_NE(handle, nullptr);
  const auto written = reinterpret_cast<int (*)(int, std::uint8_t*)>(dlsym(handle, "FakeWritten"));
  ASSERT_NE(written, nullptr);
  // Blocks 8 to 10 must hold the image in 16-byte slices (block 9 gets bytes 16 to 31), and block
  // 11 must hold TechnoTrailer().
  for (int block = 8; block <= 11; ++block) {
    std::array<std::uint8_t, 16> got{};
    ASSERT_EQ(written(block, got.data()), 1) << block;
    std::array<std::uint8_t, 16> expected{};
    if (block < 11) std::copy_n(dialog.CardImage.begin() + (block - 8) * 16, 16, expected.begin());
    else expected = TechnoTrailer();
    EXPECT_EQ(got, expected) << block;
  }
  // This releases only the reference taken by the dlopen above; loaded.Library still holds its
  // own.
  dlclose(handle);
}
