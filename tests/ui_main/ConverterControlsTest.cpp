// The converter controls of the main window offscreen: the strip and its selector, the menu
// entries, and "Convert selected files" reaching the convert message.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QStandardItemModel>

#include <memory>

#include "app/core/Settings.h"
#include "app/core/WindowMessages.h"
#include "app/ui/main/UDelvoraMain.h"
#include "tests/support/UiFakes.h"
#include "tests/ui_main/MainWindowFixture.h"

namespace {

class ConverterControls : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mwtest::StartForWindowTest(folders)); }
  void TearDown() override {
    main.reset();
    mwtest::TakeQueuedMessages();
    mwtest::ResetRunState();
  }
  TDelvoramain& CreateShown() {
    main = std::make_unique<TDelvoramain>();
    main->ShowAtStart();
    QApplication::processEvents();
    return *main;
  }
  std::vector<std::string> Rows(QComboBox* box) {
    std::vector<std::string> out;
    for (int r = 0; r < box->count(); ++r) out.push_back(box->itemText(r).toStdString());
    return out;
  }

  testsupport::TRecordingUi ui;
  std::unique_ptr<mwtest::TProgramFolders> folders;
  std::unique_ptr<TDelvoramain> main;
};

TEST_F(ConverterControls, TheShowHandlerFillsTheSelectorAndTheCheckBox) {
  ConvID = 10;
  NeedConvert = true;
  TDelvoramain& w = CreateShown();
  EXPECT_EQ(w.CBoxNeedConvert->text(), "Convert to below format");
  EXPECT_TRUE(w.CBoxNeedConvert->isChecked());
  ASSERT_EQ(w.ConvertFmtList->count(), 13);
  EXPECT_EQ(w.ConvertFmtList->itemText(0), "Audio");
  EXPECT_EQ(w.ConvertFmtList->itemText(5), "Video");
  EXPECT_EQ(w.ConvertFmtList->itemText(1).trimmed(), "MP3 CD Quality(128 Kbps)");
  // Groups cannot be chosen.
  auto* model = static_cast<QStandardItemModel*>(w.ConvertFmtList->model());
  EXPECT_FALSE(model->item(0)->isEnabled());
  EXPECT_FALSE(model->item(5)->isSelectable());
  EXPECT_TRUE(model->item(6)->isEnabled());
  // Profile 10 is the fifth of the video group.
  EXPECT_EQ(w.ConvertFmtList->currentIndex(), 11);
  EXPECT_EQ(w.ConvertFmtList->currentText().trimmed(), "Windows Media Video(v.7 WMV)");

  // Choosing a profile sets ConvID; the check box sets NeedConvert.
  emit w.ConvertFmtList->activated(2);
  EXPECT_EQ(ConvID, 2);
  w.CBoxNeedConvert->click();
  EXPECT_FALSE(NeedConvert);
  EXPECT_EQ(w.WZ_ToolButConvert->toolTip(), "Convert selected files");
  EXPECT_EQ(w.PMenuConvert->text(), "Convert selected files");
  EXPECT_FALSE(w.PMenuItemConvert->isVisible());
  EXPECT_EQ(w.PMenuQuilloConvertLocalFiles->text(), "Select local files to convert");
  bool inFileMenu = false;
  for (QAction* a : w.menuBar()->actions())
    if (a->menu() && a->menu()->actions().contains(w.PMenuQuilloConvertLocalFiles)) inFileMenu = true;
  EXPECT_TRUE(inFileMenu);
}

TEST_F(ConverterControls, AStoredProfileThatIsNoneSelectsNothing) {
  ConvID = 42;
  TDelvoramain& w = CreateShown();
  EXPECT_EQ(ConvID, 0);
  EXPECT_EQ(w.ConvertFmtList->currentIndex(), -1);
  // Without a profile the command asks for one.
  w.WZ_ToolButConvert->trigger();
  const auto boxes = ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "Select the target format");
}

TEST_F(ConverterControls, NothingSelectedNeedsNoConversion) {
  ConvID = 1;
  TDelvoramain& w = CreateShown();
  w.PMenuConvert->trigger();
  const auto boxes = ui.Calls(testsupport::TRecordingUi::TCallKind::MessageBox);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, "No files need to be converted");
}

}  // namespace
