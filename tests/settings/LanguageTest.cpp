#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/InterfaceTexts.h"
#include "app/core/Settings.h"
#include "platform/Files.h"
#include "platform/IniFiles.h"
#include "platform/Strings.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::WriteWholeFile;

using testsupport::TempDir;

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAppDir(app_.path());
    ASSERT_TRUE(ForceDirectories(LanguageFolder()));
    ResetSettingsToStart();
    ResetInterfaceTexts();
  }
  void TearDown() override { ResetInterfaceTexts(); }
  TempDir app_;
};

TEST_F(LanguageTest, TextsHaveTheirDefaultsAndNumbers) {
  EXPECT_EQ(String_5, "Cancel");
  EXPECT_EQ(String_21, "Size");
  EXPECT_EQ(String_56, "Continue to Exit?");
  EXPECT_EQ(&TxtCancel, &String_5);
  std::vector<int> seen;
  for (int i = 0; i < InterfaceTextCount; ++i) {
    const InterfaceTextDesc& t = InterfaceTexts[i];
    EXPECT_EQ(std::find(seen.begin(), seen.end(), t.Number), seen.end()) << t.Name;
    seen.push_back(t.Number);
    EXPECT_EQ(std::string(t.Default), Trim(t.Default)) << t.Name << ": a language file cannot keep edge blanks";
  }
}

TEST_F(LanguageTest, MissingFileKeepsTheDefaults) {
  String_5 = "changed";
  EXPECT_FALSE(LoadLanguageFile(LanguageFolder() + "nothere.ini"));
  EXPECT_EQ(String_5, "Cancel");
}

TEST_F(LanguageTest, PartialFileReplacesOnlyItsTexts) {
  WriteWholeFile(LanguageFolder() + "deutsch.ini",
            "[info]\nLanguage= Deutsch \n[AllStrings]\nString_5=Abbrechen\nString_21=\nString_9999=unbekannt\n"
            "[Other]\nString_22=not this section\n");
  ASSERT_TRUE(LoadLanguageFile(LanguageFolder() + "deutsch.ini"));
  EXPECT_EQ(String_5, "Abbrechen");
  EXPECT_EQ(String_21, "Size");    // left empty: the default stays
  EXPECT_EQ(String_22, "Ripped");  // only [AllStrings] counts
  EXPECT_EQ(TxtLiveBroadcastManager, "Live Broadcast Manager");
  EXPECT_EQ(LanguageDisplayName(LanguageFolder() + "deutsch.ini"), "Deutsch");
  // A second file starts again from the defaults.
  WriteWholeFile(LanguageFolder() + "other.ini", "[AllStrings]\nString_21=Taille\n");
  ASSERT_TRUE(LoadLanguageFile(LanguageFolder() + "other.ini"));
  EXPECT_EQ(String_5, "Cancel");
  EXPECT_EQ(String_21, "Taille");
  EXPECT_EQ(LanguageDisplayName(LanguageFolder() + "other.ini"), "");
}

// The shipped English file holds every text with its default, and it is installed next to the
// program.
TEST_F(LanguageTest, ShippedEnglishFileIsComplete) {
  const std::string shipped = testsupport::SourcePath("app/Language/sveng.ini");
  TMemIniFile ini(shipped);
  for (int i = 0; i < InterfaceTextCount; ++i) {
    const InterfaceTextDesc& t = InterfaceTexts[i];
    std::string key = "String_" + std::to_string(t.Number);
    EXPECT_TRUE(ini.ValueExists("AllStrings", key)) << key;
    EXPECT_EQ(ini.ReadString("AllStrings", key, ""), t.Default) << key;
  }
  EXPECT_EQ(ini.ReadSection("AllStrings").size(), static_cast<size_t>(InterfaceTextCount));
  EXPECT_EQ(LanguageDisplayName(shipped), "English");
  EXPECT_TRUE(FileExists(testsupport::BinPath("Language/sveng.ini")));

  // A complete file replaces every text.
  std::string all = "[info]\nLanguage=Test\n[AllStrings]\n";
  for (int i = 0; i < InterfaceTextCount; ++i)
    all += "String_" + std::to_string(InterfaceTexts[i].Number) + "=T" + std::to_string(InterfaceTexts[i].Number) + "\n";
  WriteWholeFile(LanguageFolder() + "test.ini", all);
  ASSERT_TRUE(LoadLanguageFile(LanguageFolder() + "test.ini"));
  for (int i = 0; i < InterfaceTextCount; ++i)
    EXPECT_EQ(*InterfaceTexts[i].Global, "T" + std::to_string(InterfaceTexts[i].Number));
}

TEST_F(LanguageTest, ListsLanguageFilesAndFindsTheChosenOne) {
  WriteWholeFile(LanguageFolder() + "sveng.ini", "[info]\nLanguage=English\n");
  WriteWholeFile(LanguageFolder() + "deutsch.ini", "[info]\nLanguage=Deutsch\n");
  WriteWholeFile(LanguageFolder() + "readme.txt", "not a language\n");
  ASSERT_TRUE(CreateDir(LanguageFolder() + "folder.ini"));
  EXPECT_EQ(ListLanguageFiles(), (std::vector<std::string>{"deutsch", "sveng"}));

  EXPECT_EQ(LanguageFilePath(), LanguageFolder() + "sveng.ini");
  Language = "deutsch";  // the language window stores the name without ".ini"
  EXPECT_EQ(LanguageFilePath(), LanguageFolder() + "deutsch.ini");
}

TEST_F(LanguageTest, NoLanguageFolderListsNothing) {
  ASSERT_TRUE(RemoveDir(LanguageFolder()));
  EXPECT_TRUE(ListLanguageFiles().empty());
}

}  // namespace
