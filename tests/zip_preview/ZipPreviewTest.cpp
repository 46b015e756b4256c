// The zip preview against nginx serving archives that Python's zipfile writes at test time.
#include <gtest/gtest.h>

#include <sstream>

#include "app/engine/WorkerHooks.h"
#include "app/protocols/http/ZipPreview.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "tests/support/NginxServer.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::NginxServer;

// Writes the archives into folder, each with a listing "<name>.txt": one line per entry,
// name|size|packed|yyyy-mm-dd hh:mm:ss|local header offset.
constexpr const char* kMakeZips = R"PY(
import io, sys, zipfile
out = sys.argv[1]
def write(name, entries, comment=b"", cut=0):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", allowZip64=True) as z:
        for info, data, comp in entries:
            info.compress_type = comp
            z.writestr(info, data)
        z.comment = comment
        infos = z.infolist()
    raw = b.getvalue()
    if cut:
        raw = raw[:-cut]
    open(out + name, "wb").write(raw)
    with open(out + name + ".txt", "w") as f:
        for i in infos:
            f.write("%s|%d|%d|%04d-%02d-%02d %02d:%02d:%02d|%d\n" % ((i.filename, i.file_size, i.compress_size) + i.date_time + (i.header_offset,)))
def info(name, extra=b""):
    i = zipfile.ZipInfo(name, (2021, 3, 4, 5, 6, 8))
    i.extra = extra
    return i
pad = bytes(range(256)) * 40
three = [(info("one.bin"), pad[:6000], zipfile.ZIP_STORED), (info("two.bin"), pad[:6000], zipfile.ZIP_STORED),
         (info("three.bin"), pad[:7000], zipfile.ZIP_STORED)]
write("three.zip", three)
write("cut.zip", three, cut=7)
write("comment.zip", three, comment=b"made for a test")
ext = b"\x55\x54\x05\x00\x01\x00\x00\x00\x00" + b"\xfe\xca\x04\x00abcd"
write("extra.zip", [(info("dir/", ext), b"", zipfile.ZIP_STORED),
                    (info("dir/packed.txt", ext), b"text " * 4000, zipfile.ZIP_DEFLATED),
                    (info("../escape.txt", ext), b"x" * 9000, zipfile.ZIP_STORED)])
write("small.zip", [(info("tiny.txt"), b"tiny", zipfile.ZIP_STORED)])
write("many.zip", [(info("f%05d" % n), b"", zipfile.ZIP_STORED) for n in range(65536)])
)PY";

struct TListed {
  std::string Name, Date;
  int64_t Size = 0, Packed = 0, Offset = 0;
};

std::vector<TListed> Listing(const std::string& path) {
  std::vector<TListed> out;
  std::istringstream in(testsupport::ReadWholeFile(path));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
      f.push_back(line.substr(start, bar - start));
    f.push_back(line.substr(start));
    if (f.size() != 5) continue;
    out.push_back({f[0], f[3], std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[4])});
  }
  return out;
}

class ZipPreviewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!NginxServer::Available()) return;
    server = new NginxServer;
    TProcessOptions o;
    o.Wait = true;
    o.WaitTimeoutMs = 30000;
    o.Output = TProcessOutput::Capture;
    const TProcessResult r = StartProcess("/usr/bin/python3", {"-c", kMakeZips, server->root() + "/"}, o);
    ASSERT_TRUE(r.Finished && r.ExitCode == 0) << r.Output << r.Error;
    server->Start();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server) GTEST_SKIP() << NginxServer::kMissingText;
  }
  // The preview's two requests and the reader; the reason when it failed.
  bool Preview(const std::string& name, std::vector<TDispZipPriview>& entries, std::string& why) {
    TAbortHook hook;
    std::string tail;
    int64_t size = 0;
    entries.clear();
    if (!FetchZipTail(server->Url("/" + name), "", hook, tail, size, why)) return false;
    EXPECT_EQ(static_cast<size_t>(size), testsupport::ReadWholeFile(server->root() + "/" + name).size());
    if (!ReadZipTail(tail, size, entries)) {
      why = "unreadable tail";
      return false;
    }
    return true;
  }
  static void ExpectListed(const std::vector<TDispZipPriview>& entries, const std::vector<TListed>& listed) {
    ASSERT_EQ(entries.size(), listed.size());
    for (size_t k = 0; k < listed.size(); ++k) {
      EXPECT_EQ(entries[k].FileName, listed[k].Name) << k;
      EXPECT_EQ(entries[k].Size, listed[k].Size) << k;
      EXPECT_EQ(entries[k].PackedSize, listed[k].Packed) << k;
      EXPECT_EQ(entries[k].ModifiedText, listed[k].Date) << k;
      EXPECT_EQ(entries[k].LocalHeaderOffset, listed[k].Offset) << k;
    }
  }
  static NginxServer* server;
};
NginxServer* ZipPreviewTest::server = nullptr;

TEST_F(ZipPreviewTest, StoredFilesAreListedFromTheLast8192Bytes) {
  std::vector<TDispZipPriview> entries;
  std::string why;
  ASSERT_TRUE(Preview("three.zip", entries, why)) << why;
  ExpectListed(entries, Listing(server->root() + "/three.zip.txt"));
  for (const auto& e : entries) EXPECT_EQ(e.Ratio, 0);
  // The size request asked from byte 0; the tail request from size - 8192.
  const int64_t size = static_cast<int64_t>(testsupport::ReadWholeFile(server->root() + "/three.zip").size());
  const std::string log = server->AccessLog();
  EXPECT_NE(log.find("bytes=0-"), std::string::npos) << log;
  EXPECT_NE(log.find("bytes=" + std::to_string(size - kZipTailSize) + "-"), std::string::npos) << log;
}

TEST_F(ZipPreviewTest, ExtraFieldsAreSteppedOverAndNamesMadeSafe) {
  std::vector<TDispZipPriview> entries;
  std::string why;
  ASSERT_TRUE(Preview("extra.zip", entries, why)) << why;
  std::vector<TListed> listed = Listing(server->root() + "/extra.zip.txt");
  ASSERT_EQ(listed.size(), 3u);
  listed[2].Name = "_/escape.txt";  // ".." never survives as a folder level
  ExpectListed(entries, listed);
  EXPECT_GT(entries[1].Ratio, 90);
}

TEST_F(ZipPreviewTest, SmallArchiveIsReadFromTheSizeRequestAlone) {
  std::vector<TDispZipPriview> entries;
  std::string why;
  ASSERT_TRUE(Preview("small.zip", entries, why)) << why;
  ExpectListed(entries, Listing(server->root() + "/small.zip.txt"));
}

TEST_F(ZipPreviewTest, Zip64ArchiveOf65536EntriesListsTheRecordsInTheTail) {
  std::vector<TDispZipPriview> entries;
  std::string why;
  ASSERT_TRUE(Preview("many.zip", entries, why)) << why;
  const std::vector<TListed> listed = Listing(server->root() + "/many.zip.txt");
  ASSERT_EQ(listed.size(), 65536u);
  ASSERT_GT(entries.size(), 50u);
  ASSERT_LT(entries.size(), 200u);
  // Exactly the last records of the directory, in order.
  ExpectListed(entries, std::vector<TListed>(listed.end() - static_cast<long>(entries.size()), listed.end()));
}

TEST_F(ZipPreviewTest, CommentOrCutTailFailsWithoutAList) {
  for (const char* name : {"comment.zip", "cut.zip"}) {
    std::vector<TDispZipPriview> entries;
    std::string why;
    EXPECT_FALSE(Preview(name, entries, why)) << name;
    EXPECT_TRUE(entries.empty()) << name;
  }
  std::vector<TDispZipPriview> entries;
  std::string why;
  EXPECT_FALSE(Preview("missing.zip", entries, why));
  EXPECT_FALSE(why.empty());
}

TEST_F(ZipPreviewTest, WholeFileInsteadOfARangeIsRefused) {
  // /noranges/ answers every range with the whole file (status 200): its start is not the tail.
  std::vector<TDispZipPriview> entries;
  std::string why;
  EXPECT_FALSE(Preview("noranges/three.zip", entries, why));
  EXPECT_EQ(why, "The server sent no part of the file");
}

TEST_F(ZipPreviewTest, AbortBeforeTheRequestCancels) {
  TAbortHook hook;
  hook.Abort();
  std::string tail, why;
  int64_t size = 0;
  EXPECT_FALSE(FetchZipTail(server->Url("/three.zip"), "", hook, tail, size, why));
  EXPECT_EQ(why, "User Cancel");
}

TEST(ZipTailReader, RecordsReachingPastTheTailGiveNoEntry) {
  // An end record whose directory (offset 0 of a 100-byte file) holds a record whose name
  // length runs past the tail.
  std::string tail(46, '\0');
  tail[0] = 'P', tail[1] = 'K', tail[2] = 1, tail[3] = 2;
  tail[28] = static_cast<char>(0xff);
  std::string end(22, '\0');
  end[0] = 'P', end[1] = 'K', end[2] = 5, end[3] = 6, end[10] = 1;
  std::vector<TDispZipPriview> entries;
  EXPECT_FALSE(ReadZipTail(tail + end, static_cast<int64_t>(tail.size() + end.size()), entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(DosDateTimeText(0x52640000u | (5u << 11 | 6u << 5 | 4u)), "2021-03-04 05:06:08");
  EXPECT_EQ(SanitizeZipEntryName("..\\a/./b//c/"), "_/a/_/b/c/");
}

}  // namespace
