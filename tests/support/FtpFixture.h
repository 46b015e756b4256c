// A scripted FTP server on 127.0.0.1 for tests: login, TYPE, PASV and PORT data connections,
// LIST in UNIX or DOS layout, SIZE, REST and RETR over a table of files, and failures on
// request: another reply for the next uses of a command, a reply cut into several writes, a
// control connection that closes or goes silent, transfers that break off.
//
//   FtpFixture ftp;
//   ftp.AddUser("bob", "pw");
//   ftp.AddFile("/pub/a.bin", data);
//   ftp.Script("SIZE", {"550 Could not get file size."});   // the next SIZE fails
//   ftp.Start();
//
// Data connections are made only on loopback: PORT to any other address is refused with 500.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/LoopbackServer.h"

namespace testsupport {

class FtpFixture : public LoopbackServer {
 public:
  enum ListStyle { kUnix, kDos };

  // What the server does instead of its own reply to one use of a command.
  struct Action {
    std::string reply;            // sent as is, with CR LF added when missing; empty sends nothing
    std::vector<size_t> splitAt;  // cut the reply into writes at these offsets
    bool closeAfter = false;      // close the control connection after the reply
    bool stall = false;           // then keep silent until the client goes away
  };

  // One data connection as the server saw it.
  struct DataConn {
    std::string mode;  // "PASV" or "PORT"
    std::string peer;  // the client's address on it
    std::string command;
  };

  explicit FtpFixture(int timeLimitMs = 10000) : LoopbackServer(timeLimitMs) {}
  ~FtpFixture() override { Stop(); }

  // Without users, "anonymous" logs in with any password.
  void AddUser(const std::string& user, const std::string& password);
  // Files by absolute path; their folders appear in listings.
  void AddFile(const std::string& path, std::string content);
  // Listings and SIZE give this size for the file instead of its length, as for a file that
  // changed on the server between its listing and its transfer.
  void AnnounceSize(const std::string& path, size_t size);
  void SetListStyle(ListStyle style);
  // The welcome reply (default "220 Loopback FTP ready"), optionally cut into writes.
  void SetWelcome(std::string reply, std::vector<size_t> splitAt = {});
  // The next uses of a verb ("USER", "SIZE", "RETR" ...) get these actions, one per use, in order;
  // the command then has no other effect (but USER still names the user). "WELCOME" scripts the
  // welcome of the next connections.
  void Script(const std::string& verb, Action a);
  // RETR sends only this many bytes of the file, then ends the data connection (reset or close)
  // and replies 426; -1 switches it off.
  void BreakTransfersAfter(long long bytes, bool reset);
  // RETR sends this many bytes and then keeps the data connection open without sending more
  // until the client goes away; -1 switches it off.
  void StallTransfersAfter(long long bytes);
  // The final reply of a transfer goes out before the data connection is closed (some servers do).
  void ReplyBeforeDataClose(bool on);
  // The host part of the 227 reply ("h1,h2,h3,h4"; the fixture still listens on 127.0.0.1).
  void SetPasvAddress(std::string hostPart);
  // Active-mode data connections come from this loopback address (default 127.0.0.1).
  void SetDataSource(std::string addr);

  // Commands as received, in order (over all connections), PASS with its password.
  std::vector<std::string> Commands() const;
  std::vector<DataConn> DataConnections() const;
  // Where each RETR began, in order (over all connections): the position of the REST the same
  // session sent before it, 0 without one.
  std::vector<long long> RetrStarts() const;
  // The listing the server sends for a folder or a file, in the set style.
  std::string ListingOf(const std::string& path) const;

 protected:
  void Serve(FixtureConn& c, int index) override;

 private:
  struct Session;
  bool Reply(FixtureConn& c, const std::string& text, const std::vector<size_t>& splitAt = {});
  bool TakeAction(const std::string& verb, Action& a);
  std::string Resolve(const std::string& cwd, const std::string& arg) const;
  bool IsDir(const std::string& path) const;
  std::string EntryLine(const std::string& name, bool dir, size_t size) const;
  // The size listings and SIZE give for a file (under mu_).
  size_t ListedSize(const std::string& path, const std::string& content) const;
  bool OpenData(Session& s, FixtureConn& c, std::unique_ptr<FixtureConn>& data, const std::string& command);

  mutable std::mutex mu_;
  std::map<std::string, std::string> users_;
  std::map<std::string, std::string> files_;
  std::map<std::string, size_t> announced_;
  ListStyle style_ = kUnix;
  std::string welcome_ = "220 Loopback FTP ready";
  std::vector<size_t> welcomeSplit_;
  std::map<std::string, std::vector<Action>> scripts_;
  long long breakAfter_ = -1;
  bool breakReset_ = false;
  long long stallAfter_ = -1;
  bool replyFirst_ = false;
  std::string pasvHost_ = "127,0,0,1";
  std::string dataSource_;
  std::vector<std::string> commands_;
  std::vector<DataConn> dataConns_;
  std::vector<long long> retrStarts_;
};

}  // namespace testsupport
