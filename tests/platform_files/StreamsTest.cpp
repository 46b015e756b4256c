/*
 * Checks the file, memory and string streams, which share one set of calls for reading, writing,
 * seeking and copying. Read and Write report how many bytes they moved, while ReadBuffer and
 * WriteBuffer raise unless the whole count goes through. Each stream has its own position, which
 * reads and writes advance; several tests set it on purpose before a call to show whether that
 * call respects or ignores it. Results on disk are read back with ReadWholeFile, not through the
 * stream under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// E is named by the caller and F is deduced. Only E and types derived from it are caught, so an
// error of the wrong type fails the test, and ADD_FAILURE records a call that raised nothing.
template <typename E, typename F>
std::string MessageOf(F&& f) {
  try {
    f();
  } catch (const E& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception";
  return {};
}

TEST(FileStream, CreateWriteSeekAndSize) {
  testsupport::TempDir dir;
  std::string path = dir / "a.bin";
  {
    TFileStream f(path, fmCreate);
    f.WriteBuffer("hello world", 11);
    EXPECT_EQ(f.Position(), 11);
    EXPECT_EQ(f.Size(), 11);
    // Offset 6 is the start of "world", so the write replaces those five bytes and the size stays
    // 11.
    EXPECT_EQ(f.Seek(6, soBeginning), 6);
    f.WriteBuffer("WORLD", 5);
    // Counted from the end: 11 - 5 = 6.
    EXPECT_EQ(f.Seek(-5, soEnd), 6);
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "WORLD");
    EXPECT_EQ(f.Read(buf, 5), 0);  // at the end
    // A seek to before the start returns -1 and leaves the position where it was.
    EXPECT_EQ(f.Seek(-1, soBeginning), -1);
    EXPECT_EQ(f.Position(), 11);
  }
  EXPECT_EQ(ReadWholeFile(path), "hello WORLD");
  // fmCreate truncates an existing file.
  { TFileStream f(path, fmCreate); }
  EXPECT_EQ(ReadWholeFile(path), "");
}

TEST(FileStream, SetSizeGrowsWithZerosShrinksAndKeepsPosition) {
  testsupport::TempDir dir;
  std::string path = dir / "sized.bin";
  TFileStream f(path, fmCreate | fmShareDenyWrite);
  f.WriteBuffer("abc", 3);
  // 5 << 30 is 5368709120, more than 32 bits can hold. Growing the file must not move the position
  // away from 3.
  f.SetSize(5LL << 30);  // a sparse 5 GiB file: sizes are 64-bit
  EXPECT_EQ(f.Size(), 5LL << 30);
  EXPECT_EQ(f.Position(), 3);
  // Bytes 3 to 5 were never written, so they must read as zeros.
  f.SetSize(6);
  EXPECT_EQ(f.Size(), 6);
  f.SetPosition(0);
  char buf[6];
  f.ReadBuffer(buf, 6);
  EXPECT_EQ(std::string(buf, 6), std::string("abc\0\0\0", 6));
  f.SetSize(2);
  // The stream is still open, so the file must have the new size without waiting for a close.
  EXPECT_EQ(ReadWholeFile(path), "ab");
}

TEST(FileStream, SeveralWritersOfOneFileAtTheirOwnPositions) {
  testsupport::TempDir dir;
  std::string path = dir / "parts.bin";
  constexpr int kParts = 4;
  constexpr int kPartSize = 256 * 1024;
  {
    TFileStream f(path, fmCreate);
    // The file gets its full 1 MiB first, so each thread writes within the file and none has to
    // extend it.
    f.SetSize(int64_t{kParts} * kPartSize);
  }
  // Each thread writes its own range in small blocks through its own stream, as the download
  // connections do.
  std::vector<std::thread> threads;
  for (int p = 0; p < kParts; ++p) {
    // p is captured by value because the loop goes on changing it. path can be a reference, since
    // the threads are joined before it goes away.
    threads.emplace_back([&path, p] {
      TFileStream s(path, fmOpenReadWrite | fmShareDenyNone);
      // Each stream has its own position, so the seek of one thread does not disturb the others.
      // 64 blocks of 4096 bytes then fill the part.
      s.Seek(int64_t{p} * kPartSize, soBeginning);
      std::vector<char> block(4096, static_cast<char>('A' + p));
      for (int done = 0; done < kPartSize; done += 4096) s.WriteBuffer(block.data(), 4096);
    });
  }
  for (auto& t : threads) t.join();
  std::string data = ReadWholeFile(path);
  ASSERT_EQ(data.size(), size_t{kParts} * kPartSize);
  // The search starts at a part and must stop exactly where the next begins: for part 1 from
  // 262144 to 524288. After the last part nothing follows, so the result is npos.
  for (int p = 0; p < kParts; ++p)
    EXPECT_EQ(data.find_first_not_of(static_cast<char>('A' + p), static_cast<size_t>(p) * kPartSize), p + 1 < kParts ? static_cast<size_t>(p + 1) * kPartSize : std::string::npos)
        << "part " << p;
}

TEST(FileStream, ErrorsNameTheFile) {
  testsupport::TempDir dir;
  std::string missing = dir / "missing.bin";
  std::string msg = MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); });
  EXPECT_NE(msg.find(missing), std::string::npos) << msg;
  EXPECT_NE(msg.find("No such file"), std::string::npos) << msg;

  std::string noFolder = dir / "no/such/folder/x.bin";
  // A failed creation has its own exception type, different from that of a failed open.
  msg = MessageOf<EFCreateError>([&] { TFileStream f(noFolder, fmCreate); });
  EXPECT_NE(msg.find(noFolder), std::string::npos) << msg;

  // A folder is not a file stream.
  msg = MessageOf<EFOpenError>([&] { TFileStream f(dir.path(), fmOpenRead); });
  EXPECT_NE(msg.find(dir.path()), std::string::npos) << msg;

  std::string path = dir / "short.bin";
  WriteWholeFile(path, "12345");
  TFileStream r(path, fmOpenRead);
  char buf[10];
  // Only 5 of the 10 bytes exist. ReadBuffer must raise rather than return a part.
  msg = MessageOf<EReadError>([&] { r.ReadBuffer(buf, 10); });
  EXPECT_NE(msg.find(path), std::string::npos) << msg;
  // A read-only stream cannot write: Write reports 0 bytes and WriteBuffer raises.
  EXPECT_EQ(r.Write("x", 1), 0);
  msg = MessageOf<EWriteError>([&] { r.WriteBuffer("x", 1); });
  EXPECT_NE(msg.find(path), std::string::npos) << msg;
  EXPECT_EQ(ReadWholeFile(path), "12345");
}

TEST(FileStream, CreateRightsAndOpenModes) {
  testsupport::TempDir dir;
  std::string path = dir / "secret.dat";
  { TFileStream f(path, fmCreate, 0600); }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  WriteWholeFile(path, "abcdef");
  {
    // Opened for writing, the file keeps its content: "XY" replaces the first two bytes and "cdef"
    // remains.
    TFileStream w(path, fmOpenWrite);  // no truncation
    w.WriteBuffer("XY", 2);
    char c;
    EXPECT_EQ(w.Read(&c, 1), 0);  // write-only
  }
  EXPECT_EQ(ReadWholeFile(path), "XYcdef");
}

TEST(MemoryStream, GrowsSetSizeAndFileRoundTrip) {
  testsupport::TempDir dir;
  TMemoryStream m;
  m.WriteBuffer("0123456789", 10);
  EXPECT_EQ(m.Size(), 10);
  EXPECT_EQ(std::memcmp(m.Memory(), "0123456789", 10), 0);
  // The position was 10 and would now lie past the end, so it moves back to 4.
  m.SetSize(4);
  EXPECT_EQ(m.Position(), 4);  // moved back to the new end
  m.SetPosition(8);             // past the end: a write fills the gap with zeros
  // The write makes the size 9. Bytes 4 to 7 held "4567" before the cut, and they must now be
  // zeros, not the old digits.
  m.WriteBuffer("Z", 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 9), std::string("0123\0\0\0\0Z", 9));

  std::string path = dir / "mem.bin";
  m.SaveToFile(path);
  EXPECT_EQ(ReadWholeFile(path), std::string("0123\0\0\0\0Z", 9));
  TMemoryStream back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Size(), 9);
  EXPECT_EQ(back.Position(), 0);
  char buf[9];
  back.ReadBuffer(buf, 9);
  EXPECT_EQ(std::string(buf, 9), std::string("0123\0\0\0\0Z", 9));
  // All 9 bytes have been read, so even one more must raise.
  EXPECT_THROW(back.ReadBuffer(buf, 1), EReadError);
  EXPECT_THROW(back.LoadFromFile(dir / "absent"), EFOpenError);

  back.Clear();
  EXPECT_EQ(back.Size(), 0);
  EXPECT_EQ(back.Position(), 0);
}

TEST(Stream, CopyFromAndStreamToStream) {
  TStringStream src("abcdefghij");
  TMemoryStream dst;
  // The position is set off the start on purpose: a count of 0 has to rewind the source and copy
  // all 10 bytes.
  src.SetPosition(7);
  EXPECT_EQ(dst.CopyFrom(src, 0), 10);  // 0 = everything, from the start
  src.SetPosition(2);
  // A count above 0 copies from the current position. "cde" lands after the first ten bytes, which
  // makes 13.
  EXPECT_EQ(dst.CopyFrom(src, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.Memory()), 13), "abcdefghijcde");
  src.SetPosition(8);
  // From position 8 only 2 bytes are left, fewer than the 5 asked for.
  EXPECT_THROW(dst.CopyFrom(src, 5), EReadError);

  TStringStream out;
  // The whole content is saved, wherever the position of dst stands.
  dst.SaveToStream(out);
  EXPECT_EQ(out.DataString(), "abcdefghijcde");
  out.SetPosition(3);
  EXPECT_EQ(out.ReadString(4), "defg");
  // Reading 4 bytes from 3 moved the position to 7, so "XY" overwrites "hi".
  out.WriteString("XY");
  EXPECT_EQ(out.DataString(), "abcdefgXYjcde");

  TMemoryStream loaded;
  // The position of out is now 9, yet all 13 bytes are loaded.
  loaded.LoadFromStream(out);
  EXPECT_EQ(loaded.Size(), 13);
}

}  // namespace
