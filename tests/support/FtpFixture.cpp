/*
 * Plays the server side of FTP sessions over an in-memory table of files. Serve runs one control
 * connection: it sends the welcome, then reads commands line by line, records them, and lets a
 * queued scripted action replace the normal answer. PASV and PORT only prepare the Session;
 * OpenData makes the data connection once LIST, NLST or RETR needs it. Setters, recorders and
 * sessions share their state under mu_, which is not recursive, so code that holds it must not
 * call a method that locks it. Settings are copied out under the lock, and network calls come
 * after its release.
 */
#include "tests/support/FtpFixture.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

namespace testsupport {

namespace {

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

bool IsLoopbackAddr(const std::string& a) {
  in_addr a4;
  return inet_pton(AF_INET, a.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// State of one control connection. It lives on Serve's stack, so it needs no lock, and whichever
// way Serve returns, the destructor closes a passive listener that no transfer has used.
struct FtpFixture::Session {
  std::string user;
  bool loggedIn = false;
  std::string cwd = "/";
  // Offset set by REST for the next RETR, which sets it back to 0.
  long long rest = 0;
  // Listening socket from PASV, -1 when there is none. PASV and PORT each clear what the other has
  // set, so at most one of pasvFd and portAddr is in force.
  int pasvFd = -1;
  std::string portAddr;
  uint16_t portPort = 0;
  ~Session() {
    if (pasvFd >= 0) ::close(pasvFd);
  }
};

// The first user added ends the open anonymous login: PASS then accepts only names in this table.
void FtpFixture::AddUser(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lk(mu_);
  users_[user] = password;
}

void FtpFixture::AddFile(const std::string& path, std::string content) {
  std::lock_guard<std::mutex> lk(mu_);
  files_[path] = std::move(content);
}

void FtpFixture::SetListStyle(ListStyle style) {
  std::lock_guard<std::mutex> lk(mu_);
  style_ = style;
}

void FtpFixture::SetWelcome(std::string reply, std::vector<size_t> splitAt) {
  std::lock_guard<std::mutex> lk(mu_);
  welcome_ = std::move(reply);
  welcomeSplit_ = std::move(splitAt);
}

// The verb is stored in upper case because Serve looks it up that way. Actions for one verb queue
// up behind each other.
void FtpFixture::Script(const std::string& verb, Action a) {
  std::lock_guard<std::mutex> lk(mu_);
  scripts_[Upper(verb)].push_back(std::move(a));
}

void FtpFixture::BreakTransfersAfter(long long bytes, bool reset) {
  std::lock_guard<std::mutex> lk(mu_);
  breakAfter_ = bytes;
  breakReset_ = reset;
}

void FtpFixture::StallTransfersAfter(long long bytes) {
  std::lock_guard<std::mutex> lk(mu_);
  stallAfter_ = bytes;
}

void FtpFixture::ReplyBeforeDataClose(bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  replyFirst_ = on;
}

void FtpFixture::SetPasvAddress(std::string hostPart) {
  std::lock_guard<std::mutex> lk(mu_);
  pasvHost_ = std::move(hostPart);
}

void FtpFixture::SetDataSource(std::string addr) {
  std::lock_guard<std::mutex> lk(mu_);
  dataSource_ = std::move(addr);
}

std::vector<std::string> FtpFixture::Commands() const {
  std::lock_guard<std::mutex> lk(mu_);
  return commands_;
}

std::vector<long long> FtpFixture::RetrStarts() const {
  std::lock_guard<std::mutex> lk(mu_);
  return retrStarts_;
}

std::vector<FtpFixture::DataConn> FtpFixture::DataConnections() const {
  std::lock_guard<std::mutex> lk(mu_);
  return dataConns_;
}

// Takes the oldest action queued for the verb and removes it, so each one serves a single use. The
// lookup is exact: the caller passes the verb in upper case. False leaves a untouched and means
// the normal answer applies.
bool FtpFixture::TakeAction(const std::string& verb, Action& a) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = scripts_.find(verb);
  if (it == scripts_.end() || it->second.empty()) return false;
  a = it->second.front();
  it->second.erase(it->second.begin());
  return true;
}

// Only a missing line end is added, so a scripted multi-line reply goes out as written. An empty
// text would become a bare CR LF, which is why Serve tests scripted replies for empty first. The
// offsets in splitAt apply to the bytes with the line end included.
bool FtpFixture::Reply(FixtureConn& c, const std::string& text, const std::vector<size_t>& splitAt) {
  std::string bytes = text;
  if (bytes.empty() || bytes.back() != '\n') bytes += "\r\n";
  return splitAt.empty() ? c.Write(bytes) : c.WriteSplit(bytes, splitAt);
}

// Makes an absolute path without a trailing slash, the form in which files_ is searched. With cwd
// "/pub", "a.bin" gives "/pub/a.bin", "/x/" gives "/x" and an empty argument gives "/pub". The
// root needs its own case, or "/" plus "a.bin" would become "//a.bin". Dot segments are kept as
// plain text.
std::string FtpFixture::Resolve(const std::string& cwd, const std::string& arg) const {
  std::string p = arg.empty() ? cwd : (arg[0] == '/' ? arg : (cwd == "/" ? "/" : cwd + "/") + arg);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// Folders are not stored: one exists as long as some file lies below it, and the root exists even
// with no files. The slash in the prefix keeps "/pub" from matching "/public/a.bin". Reads files_,
// so the caller holds mu_.
bool FtpFixture::IsDir(const std::string& path) const {
  if (path == "/") return true;
  const std::string prefix = path + "/";
  for (const auto& f : files_)
    if (f.first.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Reads style_, so the caller holds mu_. A line that doesn't fit the buffer is cut at 511
// characters.
std::string FtpFixture::EntryLine(const std::string& name, bool dir, size_t size) const {
  char line[512];
  if (style_ == kUnix) {
    if (dir)
      snprintf(line, sizeof line, "drwxr-xr-x    2 ftp      ftp          4096 Jan 15 10:30 %s", name.c_str());
    else
      snprintf(line, sizeof line, "-rw-r--r--    1 ftp      ftp      %10zu Jan 15 10:30 %s", size, name.c_str());
  } else {
    if (dir)
      snprintf(line, sizeof line, "2024-01-15  10:30AM       <DIR>          %s", name.c_str());
    else
      snprintf(line, sizeof line, "2024-01-15  10:30AM %20zu %s", size, name.c_str());
  }
  return line;
}

// Changes only what listings and SIZE report. RETR still sends the stored content, and its 150
// reply names the real length.
void FtpFixture::AnnounceSize(const std::string& path, size_t size) {
  std::lock_guard<std::mutex> lk(mu_);
  announced_[path] = size;
}

size_t FtpFixture::ListedSize(const std::string& path, const std::string& content) const {
  auto a = announced_.find(path);
  return a == announced_.end() ? content.size() : a->second;
}

// Locks mu_ itself, so LIST must call it with the lock released. The path must be in the form
// Resolve gives, without a trailing slash.
std::string FtpFixture::ListingOf(const std::string& path) const {
  std::lock_guard<std::mutex> lk(mu_);
  auto f = files_.find(path);
  // The path of a file gives a listing of that one entry.
  if (f != files_.end()) return EntryLine(BaseName(path), false, ListedSize(path, f->second)) + "\r\n";
  std::string out;
  const std::string prefix = path == "/" ? "/" : path + "/";
  // Folders already listed, as several files may lie below the same one.
  std::set<std::string> dirs;
  for (const auto& [p, content] : files_) {
    if (p.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = p.substr(prefix.size());
    // A slash in the rest means the file is deeper down, so only its first folder is listed. For
    // "/pub", the file "/pub/x/y/a.bin" leaves "x/y/a.bin" and yields the folder "x".
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      out += EntryLine(rest, false, ListedSize(p, content)) + "\r\n";
    } else if (dirs.insert(rest.substr(0, slash)).second) {
      out += EntryLine(rest.substr(0, slash), true, 0) + "\r\n";
    }
  }
  return out;
}

// Turns what PASV or PORT prepared into a data connection and uses it up, so each transfer needs a
// new PASV or PORT. On failure it has already sent the 425 itself: the caller sends nothing more,
// and the control connection carries on.
bool FtpFixture::OpenData(Session& s, FixtureConn& c, std::unique_ptr<FixtureConn>& data, const std::string& command) {
  DataConn rec;
  rec.command = command;
  if (s.pasvFd >= 0) {
    const int fd = s.pasvFd;
    // Cleared before the accept, so that the session's destructor doesn't close a descriptor that
    // has been handed on.
    s.pasvFd = -1;
    data = AcceptData(fd);
    rec.mode = "PASV";
  } else if (!s.portAddr.empty()) {
    std::string from;
    {
      std::lock_guard<std::mutex> lk(mu_);
      from = dataSource_;
    }
    data = Dial(s.portAddr, s.portPort, from);
    s.portAddr.clear();
    rec.mode = "PORT";
  } else {
    Reply(c, "425 Use PORT or PASV first.");
    return false;
  }
  if (!data) {
    Reply(c, "425 Failed to establish connection.");
    return false;
  }
  rec.peer = data->PeerAddr();
  std::lock_guard<std::mutex> lk(mu_);
  // Only connections that were made are recorded; failed attempts leave no entry.
  dataConns_.push_back(rec);
  return true;
}

void FtpFixture::Serve(FixtureConn& c, int) {
  Session s;
  std::string welcome;
  std::vector<size_t> welcomeSplit;
  {
    std::lock_guard<std::mutex> lk(mu_);
    welcome = welcome_;
    welcomeSplit = welcomeSplit_;
  }
  Action wa;
  // A scripted welcome replaces the set one. An empty reply sends nothing, and without closeAfter
  // or stall the session then goes on to read commands.
  if (TakeAction("WELCOME", wa)) {
    welcome = wa.reply;
    welcomeSplit = wa.splitAt;
    if (!welcome.empty() && !Reply(c, welcome, welcomeSplit)) return;
    if (wa.closeAfter) return;
    if (wa.stall) {
      c.WaitPeerClose();
      return;
    }
  } else if (!Reply(c, welcome, welcomeSplit)) {
    return;
  }
  std::string line;
  while (c.ReadLine(line)) {
    {
      // Recorded before a scripted action can step in, so Commands() also shows the commands that
      // were scripted.
      std::lock_guard<std::mutex> lk(mu_);
      commands_.push_back(line);
    }
    const size_t sp = line.find(' ');
    const std::string verb = Upper(line.substr(0, sp));
    // Everything after the first space, so passwords and file names may contain spaces.
    const std::string arg = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    // Done before the scripted action, so a scripted USER still names the user for the PASS that
    // follows. A new USER also ends the current login.
    if (verb == "USER") {
      s.user = arg;
      s.loggedIn = false;
    }
    Action a;
    if (TakeAction(verb, a)) {
      if (!a.reply.empty() && !Reply(c, a.reply, a.splitAt)) return;
      if (a.closeAfter) return;
      if (a.stall) {
        c.WaitPeerClose();
        return;
      }
      // A scripted command skips its normal work: a scripted RETR, for example, neither uses up
      // the REST offset nor appears in RetrStarts().
      continue;
    }
    bool ok = true;
    if (verb == "USER") {
      ok = Reply(c, "331 Please specify the password.");
    } else if (verb == "PASS") {
      bool good;
      {
        std::lock_guard<std::mutex> lk(mu_);
        auto u = users_.find(s.user);
        // With no users the password isn't looked at. The size test comes first in effect, as u is
        // read only when it was found.
        good = users_.empty() ? s.user == "anonymous" : (u != users_.end() && u->second == arg);
      }
      if (s.user.empty()) {
        ok = Reply(c, "503 Login with USER first.");
      } else {
        s.loggedIn = good;
        ok = Reply(c, good ? "230 Login successful." : "530 Login incorrect.");
      }
    } else if (verb == "QUIT") {
      Reply(c, "221 Goodbye.");
      return;
    } else if (verb == "NOOP") {
      ok = Reply(c, "200 NOOP ok.");
    } else if (verb == "SYST") {
      // Commands handled above this point work without a login. From the next test on, an unknown
      // verb also gets 530 until the user has logged in.
      ok = Reply(c, "215 UNIX Type: L8");
    } else if (!s.loggedIn) {
      ok = Reply(c, "530 Please login with USER and PASS.");
    } else if (verb == "PWD") {
      ok = Reply(c, "257 \"" + s.cwd + "\" is the current directory");
    } else if (verb == "CWD") {
      std::string p = Resolve(s.cwd, arg);
      bool dir;
      {
        std::lock_guard<std::mutex> lk(mu_);
        dir = IsDir(p);
      }
      if (dir) s.cwd = p;
      ok = Reply(c, dir ? "250 Directory successfully changed." : "550 Failed to change directory.");
    } else if (verb == "TYPE") {
      const std::string t = Upper(arg);
      ok = Reply(c, t == "I" || t == "L 8" ? "200 Switching to Binary mode."
                    : t == "A"           ? "200 Switching to ASCII mode."
                                         : "504 Bad TYPE command.");
    } else if (verb == "PASV") {
      // A second PASV replaces the first listener, and an earlier PORT is dropped.
      if (s.pasvFd >= 0) ::close(s.pasvFd);
      s.portAddr.clear();
      uint16_t port = 0;
      s.pasvFd = ListenData(port);
      if (s.pasvFd < 0) {
        ok = Reply(c, "425 Cannot listen.");
      } else {
        std::string host;
        {
          std::lock_guard<std::mutex> lk(mu_);
          host = pasvHost_;
        }
        // The port goes out as two bytes, high one first: 51210 is sent as 200,10, since 200 * 256
        // + 10 = 51210.
        ok = Reply(c, "227 Entering Passive Mode (" + host + "," + std::to_string(port / 256) + "," +
                          std::to_string(port % 256) + ").");
      }
    } else if (verb == "PORT") {
      // Four address bytes and two port bytes. Each must lie in 0 to 255, which also keeps the
      // computed port within 16 bits.
      int v[6];
      if (sscanf(arg.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6 ||
          std::any_of(v, v + 6, [](int x) { return x < 0 || x > 255; })) {
        ok = Reply(c, "500 Illegal PORT command.");
      } else {
        const std::string addr = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
                                 "." + std::to_string(v[3]);
        if (!IsLoopbackAddr(addr)) {
          ok = Reply(c, "500 Illegal PORT command.");
        } else {
          // Changed only once the address is accepted: a refused PORT leaves an earlier PASV or
          // PORT in force.
          if (s.pasvFd >= 0) ::close(s.pasvFd);
          s.pasvFd = -1;
          s.portAddr = addr;
          s.portPort = static_cast<uint16_t>(v[4] * 256 + v[5]);
          ok = Reply(c, "200 PORT command successful. Consider using PASV.");
        }
      }
    } else if (verb == "REST") {
      // The limit of 18 digits keeps std::stoll from overflowing, as the largest long long has 19.
      if (arg.empty() || !std::all_of(arg.begin(), arg.end(), ::isdigit) || arg.size() > 18) {
        ok = Reply(c, "501 REST needs a number.");
      } else {
        s.rest = std::stoll(arg);
        ok = Reply(c, "350 Restart position accepted (" + arg + ").");
      }
    } else if (verb == "SIZE") {
      const std::string p = Resolve(s.cwd, arg);
      std::string reply;
      {
        std::lock_guard<std::mutex> lk(mu_);
        auto f = files_.find(p);
        reply = f == files_.end() ? "550 Could not get file size." : "213 " + std::to_string(ListedSize(p, f->second));
      }
      ok = Reply(c, reply);
    } else if (verb == "LIST" || verb == "NLST") {
      std::string a2 = arg;
      // Drops leading option words: "-la /pub" leaves "/pub", and "-la" alone leaves nothing,
      // which Resolve turns into the current folder.
      while (!a2.empty() && a2[0] == '-') {  // options such as -la
        const size_t e = a2.find(' ');
        a2 = e == std::string::npos ? std::string() : a2.substr(e + 1);
      }
      const std::string p = Resolve(s.cwd, a2);
      bool exists;
      {
        std::lock_guard<std::mutex> lk(mu_);
        exists = files_.count(p) > 0 || IsDir(p);
      }
      if (!exists) {
        ok = Reply(c, "550 No such file or directory.");
      } else {
        std::unique_ptr<FixtureConn> data;
        if (OpenData(s, c, data, verb)) {
          const bool first = [&] {
            std::lock_guard<std::mutex> lk(mu_);
            return replyFirst_;
          }();
          ok = Reply(c, "150 Here comes the directory listing.");
          data->Write(ListingOf(p));
          // The client sees the final reply either before or after the end of the data, as
          // ReplyBeforeDataClose asks.
          if (first) ok = ok && Reply(c, "226 Directory send OK.");
          data->Close();
          if (!first) ok = ok && Reply(c, "226 Directory send OK.");
        }
      }
    } else if (verb == "RETR") {
      const std::string p = Resolve(s.cwd, arg);
      std::string content;
      bool exists;
      long long breakAfter, stallAfter;
      bool breakReset, first;
      {
        // All settings are taken at one moment, so a change made by the test during this transfer
        // counts from the next RETR on.
        std::lock_guard<std::mutex> lk(mu_);
        auto f = files_.find(p);
        exists = f != files_.end();
        if (exists) content = f->second;
        breakAfter = breakAfter_;
        breakReset = breakReset_;
        stallAfter = stallAfter_;
        first = replyFirst_;
      }
      // The offset is used up and recorded before the file is looked at, so a RETR that ends in
      // 550 also clears it and appears in RetrStarts().
      const long long rest = s.rest;
      s.rest = 0;
      {
        std::lock_guard<std::mutex> lk(mu_);
        retrStarts_.push_back(rest);
      }
      std::unique_ptr<FixtureConn> data;
      if (!exists) {
        ok = Reply(c, "550 Failed to open file.");
      } else if (OpenData(s, c, data, "RETR")) {
        // An offset at or past the end gives an empty transfer that still completes with 226.
        const std::string part = rest < static_cast<long long>(content.size()) ? content.substr(static_cast<size_t>(rest)) : "";
        ok = Reply(c, "150 Opening BINARY mode data connection for " + BaseName(p) + " (" +
                          std::to_string(content.size()) + " bytes).");
        // The limit counts from the restart position: with a file of 1000 bytes, REST 400 and a
        // limit of 100, bytes 400 to 499 go out. A limit of 600 equals what is left, so that
        // transfer completes. When a break and a stall would both apply, the break wins.
        if (breakAfter >= 0 && breakAfter < static_cast<long long>(part.size())) {
          data->Write(part.substr(0, static_cast<size_t>(breakAfter)));
          if (breakReset) data->Reset();
          else data->Close();
          ok = ok && Reply(c, "426 Connection closed; transfer aborted.");
        } else if (stallAfter >= 0 && stallAfter < static_cast<long long>(part.size())) {
          data->Write(part.substr(0, static_cast<size_t>(stallAfter)));
          // Holds the data connection open in silence; the 426 follows only after this wait ends.
          data->WaitPeerClose();
          ok = ok && Reply(c, "426 Connection closed; transfer aborted.");
        } else {
          const bool sent = data->Write(part);
          if (first && sent) ok = ok && Reply(c, "226 Transfer complete.");
          data->Close();
          // A failed write is reported after the close in either mode, so 226 is sent early only
          // for data that was written in full.
          if (!first || !sent) ok = ok && Reply(c, sent ? "226 Transfer complete." : "426 Failure writing network stream.");
        }
      }
    } else if (verb == "ABOR") {
      ok = Reply(c, "225 No transfer to abort.");
    } else {
      ok = Reply(c, "500 Unknown command.");
    }
    // A reply that couldn't be written ends the session. Failed transfers don't: after a 426 the
    // client can send REST and RETR again on the same connection.
    if (!ok) return;
  }
}

}  // namespace testsupport
