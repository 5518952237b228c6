// SPDX-License-Identifier: Apache-2.0
// The About box on real widgets: the program's own version values, or its design-time texts for a
// file without version data.
#include "GuiFixture.h"
#include "gui/About.h"
#include "version/VerInf.h"

using namespace zat;
using namespace zat::testing;

// Without a file argument the box reads the running program's own version; the shown file version
// must equal both OwnVersionInfo and the version the build expects.
TEST(AboutBox, ShowsTheProgramsOwnVersion) {
  TfrmAbout about;
  const TVersionInfo own = OwnVersionInfo();
  ASSERT_TRUE(own.Valid());
  EXPECT_EQ(about.lblProductName->text(), "ZAT-xx reader configuration utility");
  EXPECT_EQ(about.lblFileVersion->text().toStdString(), own.FileVersion());
  EXPECT_EQ(about.lblFileVersion->text().toStdString(), ZAT_EXPECTED_VERSION);
  EXPECT_EQ(about.lblCopyRight->text().toStdString(), own.LegalCopyright());
  EXPECT_FALSE(about.lblComments->text().isEmpty());
  EXPECT_EQ(about.windowTitle(), "About");
}

// With no version data, or a damaged root, every label keeps its design-time text, which equals
// its object name.
TEST(AboutBox, KeepsItsOwnTextsForAFileWithoutVersionData) {
  for (const char* file : {"/no-version.dll", "/damaged-root-short.dll"}) {
    TfrmAbout about(nullptr, std::string(ZAT_VERSION_FIXTURES) + file);
    EXPECT_EQ(about.lblProductName->text(), "lblProductName") << file;
    EXPECT_EQ(about.lblFileVersion->text(), "lblFileVersion") << file;
    EXPECT_EQ(about.lblCopyRight->text(), "lblCopyRight") << file;
    EXPECT_EQ(about.lblComments->text(), "lblComments") << file;
  }
}

// Given a file path, the version label comes from that file rather than from the program.
TEST(AboutBox, ReadsAnotherProgramsVersionResource) {
  TfrmAbout about(nullptr, std::string(ZAT_VERSION_FIXTURES) + "/no-file-version.dll");
  EXPECT_EQ(about.lblFileVersion->text(), "2.5.1.7");
}
