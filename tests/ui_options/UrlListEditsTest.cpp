// The URL filter (its entries, the tri-state select-all boxes and the row test), the row editor's
// and the mirror window's checks, and the file-type list dialogs.
#include <QTimer>
#include <functional>

#include "app/ui/adddlg/UAddDownTaskWin.h"
#include "app/ui/adddlg/UrlListEdits.h"
#include "app/ui/dialogs/UFileTypesWin.h"
#include "app/ui/dialogs/UFilterWin.h"
#include "app/ui/dialogs/UUrlRowWins.h"
#include "tests/ui_options/OptionsFixture.h"

namespace {

// The extension is passed in, not taken from the URL, so a test can make a row whose extension is
// empty.
TUrlListRow Row(const std::string& url, const std::string& ext, int image = 33) {
  TUrlListRow r;
  r.Url = url;
  r.Extension = ext;
  r.Image = image;
  return r;
}

// The expected vectors in these tests go by position, so a row added or moved here changes all of
// them. The first two rows spell one host in two cases, the third has no extension, and the image
// values differ so that the stream choice can tell rows apart.
std::vector<TUrlListRow> SampleRows() {
  return {Row("http://a.example/x.mp3", "mp3"), Row("http://A.EXAMPLE/y.zip", "zip"),
          Row("http://b.example/page", "", 39), Row("ftp://c.example/z.mp3", "mp3", 40),
          Row("http://b.example/q.mp3", "mp3", 99)};
}

}  // namespace

TEST(UrlFilterLogic, EntriesAreGatheredOncePerHostAndExtension) {
  std::vector<TFilterEntry> hosts, exts;
  GatherFilterEntries(SampleRows(), hosts, exts);
  // Hosts are merged regardless of case and keep the spelling met first: five rows give three
  // entries. Hosts start checked and extensions unchecked.
  EXPECT_EQ(hosts, (std::vector<TFilterEntry>{{"a.example", true}, {"b.example", true}, {"c.example", true}}));
  EXPECT_EQ(exts, (std::vector<TFilterEntry>{{"mp3", false}, {"zip", false}, {"(None)", false}}));
}

TEST(UrlFilterLogic, RowsPassAsTheChoicesSay) {
  const std::vector<TUrlListRow> rows = SampleRows();
  TUrlFilterChoice base;
  GatherFilterEntries(rows, base.Hosts, base.Extensions);
  // Gives one flag per row in the order of the rows, so a failed comparison shows which row went
  // wrong.
  auto passes = [&](const TUrlFilterChoice& c) {
    std::vector<bool> out;
    for (const auto& r : rows) out.push_back(UrlPassesFilter(r, c));
    return out;
  };
  // Right after opening no extension is checked: nothing passes.
  EXPECT_EQ(passes(base), (std::vector<bool>{false, false, false, false, false}));
  // Each choice starts as a copy, so what one case sets does not leak into the next.
  TUrlFilterChoice mp3 = base;
  mp3.Extensions[0].Checked = true;
  EXPECT_EQ(passes(mp3), (std::vector<bool>{true, false, false, true, true}));
  TUrlFilterChoice none = base;
  none.Extensions[2].Checked = true;
  EXPECT_EQ(passes(none), (std::vector<bool>{false, false, true, false, false}));
  TUrlFilterChoice noHost = mp3;
  noHost.Hosts[0].Checked = false;  // "A.EXAMPLE" follows the same entry
  // The first row drops out for its host; the second was already out for its zip extension.
  EXPECT_EQ(passes(noHost), (std::vector<bool>{false, false, false, true, true}));
  TUrlFilterChoice strings = mp3;
  // The strings narrow the result further: a row must still pass by host and extension, and of the
  // three mp3 rows only the last has "q.mp" in its URL.
  strings.UseStrings = true;
  strings.Strings = {"", "q.mp"};
  EXPECT_EQ(passes(strings), (std::vector<bool>{false, false, false, false, true}));
  strings.Strings = {"Q.MP"};  // case-sensitive
  EXPECT_EQ(passes(strings), (std::vector<bool>{false, false, false, false, false}));
  TUrlFilterChoice noReal = mp3;
  // Switching off this stream drops the fourth row, with image 40, and leaves the other two mp3
  // rows.
  noReal.Streams[2] = false;  // RealMedia rows out; the row of an unknown image stays
  EXPECT_EQ(passes(noReal), (std::vector<bool>{true, false, false, false, true}));
}

TEST(UrlFilterLogic, EditorAndMirrorChecks) {
  // Case is ignored in the scheme. The row editor takes fewer schemes than the mirror check below,
  // which lets rtmp through.
  EXPECT_TRUE(RowEditorAcceptsUrl("PNM://x/"));
  EXPECT_TRUE(RowEditorAcceptsUrl("ftp://x/"));
  EXPECT_FALSE(RowEditorAcceptsUrl("rtmp://x/"));
  EXPECT_FALSE(RowEditorAcceptsUrl("https://x/"));
  const std::vector<std::string> listed = {"http://m1.example/f.iso"};
  struct Case {
    const char* url;
    const char* message;
  } cases[] = {
      {"", "Please input url"},
      {"gopher://m2.example/f.iso", "protocol error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM"},
      {"HTTP://M1.EXAMPLE/f.iso", "The URL exists, please input other URL"},
      {"http://m1.example/f.iso", "The URL exists, please input other URL"},
      {"rtmp://m2.example/live", ""},
      {"http://m2.example/f.iso", ""},
  };
  // An empty message means the URL is accepted.
  for (const Case& c : cases) EXPECT_EQ(CheckMirrorUrl(c.url, listed), c.message) << c.url;
}

TEST_F(OptionsTest, FilterSelectAllIsTriState) {
  // The rows are handed over before the window is shown; the lists are read only after the pending
  // events have run.
  TFilterWin f;
  f.Rows = SampleRows();
  f.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(f.HostNameList->count(), 3);
  EXPECT_EQ(f.HostNameSelectAll->checkState(), Qt::Checked);
  EXPECT_EQ(f.FileExtentionSelectAll->checkState(), Qt::Unchecked);
  // Checks in the list set the box only while the list has the focus.
  f.FocusMarker = 2;
  // FocusMarker tells the handlers which control has the focus: 0 is the host list, 1 the host
  // box, 2 the extension list and 3 the extension box. One of three items checked makes the box
  // partial.
  f.FileExtentionList->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(f.FileExtentionSelectAll->checkState(), Qt::PartiallyChecked);
  f.FileExtentionList->item(1)->setCheckState(Qt::Checked);
  f.FileExtentionList->item(2)->setCheckState(Qt::Checked);
  EXPECT_EQ(f.FileExtentionSelectAll->checkState(), Qt::Checked);
  f.FileExtentionList->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(f.FileExtentionSelectAll->checkState(), Qt::PartiallyChecked);
  // Clicking the grayed box unchecks the whole list.
  f.FocusMarker = 3;
  // A plain Qt tri-state box goes from partly checked to checked on a click; here the click must
  // lead to unchecked first.
  f.FileExtentionSelectAll->click();
  EXPECT_EQ(f.FileExtentionSelectAll->checkState(), Qt::Unchecked);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.FileExtentionList->item(i)->checkState(), Qt::Unchecked);
  // Clicked again it is checked and checks all.
  f.FileExtentionSelectAll->click();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.FileExtentionList->item(i)->checkState(), Qt::Checked);
  // Without the focus the box does nothing to the list, and list checks leave the box alone.
  f.FocusMarker = 0;
  f.FileExtentionSelectAll->click();
  EXPECT_EQ(f.FileExtentionList->item(0)->checkState(), Qt::Checked);
  // Marker 0 stands for the host list, so this change does reach the host box: two of three hosts
  // are still checked.
  f.HostNameList->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(f.HostNameSelectAll->checkState(), Qt::PartiallyChecked);
  f.FocusMarker = 1;
  f.HostNameSelectAll->click();  // grayed -> unchecked
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f.HostNameList->item(i)->checkState(), Qt::Unchecked);
  f.FocusMarker = 2;
  f.HostNameList->item(1)->setCheckState(Qt::Checked);  // the host list has no focus
  EXPECT_EQ(f.HostNameSelectAll->checkState(), Qt::Unchecked);
  f.ButtOKClick();
  // The item checks decide, not the boxes: the host box is unchecked, yet b.example is checked in
  // the list. With all extensions checked, its two rows pass.
  EXPECT_EQ(f.Passes, (std::vector<bool>{false, false, true, false, true}));
}

TEST_F(OptionsTest, FileTypeListAddsEditsAndDeletes) {
  TFileTypesWin w;
  w.AddFileTypeWin->EditMode = false;
  w.AddFileTypeWin->ButtOKClick();  // nothing is checked: an empty row
  ASSERT_EQ(w.FileTypeList->topLevelItemCount(), 1);
  EXPECT_EQ(w.FileTypeList->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(w.FileTypeList->topLevelItem(0)->text(0), "");
  // Blanks around both texts are trimmed before the row is added.
  w.AddFileTypeWin->FileExtEdit->setText(" mp3 ");
  w.AddFileTypeWin->MimetypeEdit->setText("audio/mpeg ");
  w.AddFileTypeWin->ButtOKClick();
  ASSERT_EQ(w.FileTypeList->topLevelItemCount(), 2);
  EXPECT_EQ(w.FileTypeList->topLevelItem(1)->text(0), "mp3");
  EXPECT_EQ(w.FileTypeList->topLevelItem(1)->text(1), "audio/mpeg");
  w.Button4Click();  // nothing selected: nothing removed
  EXPECT_EQ(w.FileTypeList->topLevelItemCount(), 2);
  w.FileTypeList->setCurrentItem(w.FileTypeList->topLevelItem(1));
  // Queued before the click because Button5Click blocks in the modal editor; the timer fires
  // inside that window's event loop and closes it through OK.
  QTimer::singleShot(0, [&] {
    EXPECT_EQ(w.AddFileTypeWin->FileExtEdit->text(), "mp3");
    w.AddFileTypeWin->FileExtEdit->setText("ogg");
    w.AddFileTypeWin->ButtOKClick();
  });
  w.Button5Click();
  EXPECT_EQ(w.FileTypeList->topLevelItem(1)->text(0), "ogg");
  // With both rows selected, a single delete must remove both.
  w.FileTypeList->topLevelItem(0)->setSelected(true);
  w.FileTypeList->topLevelItem(1)->setSelected(true);
  w.Button4Click();
  EXPECT_EQ(w.FileTypeList->topLevelItemCount(), 0);
}

namespace {

// Runs f on the modal window that opens next, once it is up.
template <class W>
void OnNextModal(std::function<void(W&)> f) {
  // Must be called before the click that opens the window, since that click returns only after the
  // window closes. The callback is captured by value because this function has returned by the
  // time the timer fires. The callback has to close the window, or the click never returns.
  QTimer::singleShot(0, [f] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<W*>(w); d && d->isVisible()) {
        // Hidden windows of the same type are passed over, so the callback gets the one on screen.
        f(*d);
        return;
      }
    ADD_FAILURE() << "no window opened";
  });
}

}  // namespace

// Opens the add dialog on its URL list with three pending URLs. The pending list and its count are
// globals, filled before the dialog is shown and emptied afterwards so that the next test starts
// without them.
class AddDialogListTest : public OptionsTest {
 public:
  void SetUp() override {
    OptionsTest::SetUp();
    add = std::make_unique<TAddDownTaskWin>();
    PendingUrls.clear();
    for (const char* u : {"http://a.example/x.mp3", "http://b.example/y.zip", "http://b.example/z.mp3"}) {
      NotifyWinInfo e;
      e.Text1 = u;
      PendingUrls.push_back(e);
    }
    // The count is kept apart from the vector and has to be set to match it.
    PendingUrlCount = static_cast<int>(PendingUrls.size());
    add->OpenMode = 2;
    add->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    add->hide();
    // The dialog goes before the base class tears down the store and the environment it was built
    // on.
    add.reset();
    PendingUrls.clear();
    PendingUrlCount = 0;
    OptionsTest::TearDown();
  }
  std::unique_ptr<TAddDownTaskWin> add;
};

TEST_F(AddDialogListTest, FilterChecksThePassingRowsAndCountsThem) {
  ASSERT_EQ(add->MultiUrlList->topLevelItemCount(), 3);
  ASSERT_TRUE(add->ButtFilter->isEnabled());
  OnNextModal<TFilterWin>([](TFilterWin& f) {
    ASSERT_EQ(f.FileExtentionList->count(), 2);
    f.FileExtentionList->item(0)->setCheckState(Qt::Checked);  // "mp3"
    f.ButtOKClick();
  });
  add->ButtFilterClick();
  std::vector<bool> checked;
  for (const auto& r : add->ListRows()) checked.push_back(r.Checked);
  // The hosts start checked, so checking "mp3" alone passes the first and third rows.
  EXPECT_EQ(checked, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(T(add->LabelSelectedCount->text()), "Selected: 2");
}

TEST_F(AddDialogListTest, RowEditorChangesTheSelectedRow) {
  EXPECT_FALSE(add->ButtUpdate->isEnabled());
  add->MultiUrlList->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(add->ButtUpdate->isEnabled());
  OnNextModal<TMultiUrlDownloadUpdateWin>([](TMultiUrlDownloadUpdateWin& w) {
    EXPECT_EQ(T(w.Url->text()), "http://b.example/y.zip");
    w.Url->setText("rtmp://b.example/live");
    w.ButtOKClick();  // refused: the window stays
    EXPECT_TRUE(w.isVisible());
    w.Url->setText(" mms://b.example/y.wmv ");
    w.Memo->setText(" memo ");
    // The second stream choice shows up as image 39 in the row checked below.
    w.DownloadStreamFlag->setCurrentIndex(1);
    w.ButtOKClick();
  });
  add->ButtUpdateClick();
  // Only the rtmp attempt leaves a message; the second OK is accepted silently, with its blanks
  // trimmed.
  EXPECT_EQ(Messages(), std::vector<std::string>{"URL error: now support HTTP/FTP/MMS/MMST/MMSU/RTSP/PNM"});
  const TUrlListRow row = add->ListRows()[1];
  EXPECT_EQ(row.Url, "mms://b.example/y.wmv");
  EXPECT_EQ(row.Information, "memo");
  EXPECT_EQ(row.Image, 39);
}

TEST_F(AddDialogListTest, MirrorsAreAddedAndUpdatedWithoutDuplicates) {
  // The fixture has opened the dialog in list mode, so it is hidden and shown again in mode 0 with
  // nothing pending.
  add->hide();
  add->OpenMode = 0;
  PendingUrls.clear();
  PendingUrlCount = 0;
  add->show();
  QCoreApplication::processEvents();
  OnNextModal<TMirrorURLWindow>([](TMirrorURLWindow& w) {
    w.URLEdit->setText(" http://m1.example/f.iso ");
    w.ButtOKClick();
  });
  add->ButtAddMirrorURLClick();
  OnNextModal<TMirrorURLWindow>([](TMirrorURLWindow& w) {
    w.URLEdit->setText("HTTP://M1.example/f.iso");
    w.ButtOKClick();  // a duplicate in another case: refused
    EXPECT_TRUE(w.isVisible());
    // A refused OK leaves the window open, so it is closed here to let the add click return.
    w.reject();
  });
  add->ButtAddMirrorURLClick();
  ASSERT_EQ(add->MirrorURLList->topLevelItemCount(), 1);
  EXPECT_EQ(T(add->MirrorURLList->topLevelItem(0)->text(0)), "http://m1.example/f.iso");
  EXPECT_FALSE(add->ButtUpdateMirrorURL->isEnabled());
  add->MirrorURLList->topLevelItem(0)->setSelected(true);
  EXPECT_TRUE(add->ButtUpdateMirrorURL->isEnabled());
  EXPECT_TRUE(add->ButtDeleteMirrorURL->isEnabled());
  OnNextModal<TMirrorURLWindow>([](TMirrorURLWindow& w) {
    EXPECT_EQ(w.URLEdit->text(), "http://m1.example/f.iso");
    w.ButtOKClick();  // its own text counts as a duplicate
    EXPECT_TRUE(w.isVisible());
    w.URLEdit->setText("ftp://m2.example/f.iso");
    w.ButtOKClick();
  });
  add->ButtUpdateMirrorURLClick();
  EXPECT_EQ(T(add->MirrorURLList->topLevelItem(0)->text(0)), "ftp://m2.example/f.iso");
  // One refusal comes from the second add and one from the unchanged update; the accepted entries
  // add no message.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"The URL exists, please input other URL",
                                                  "The URL exists, please input other URL"}));
  // The update replaces the entry in place, so the gathered input holds the new URL alone.
  EXPECT_EQ(add->GatherInput().Mirrors, std::vector<std::string>{"ftp://m2.example/f.iso"});
}
