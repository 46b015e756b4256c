#include "tests/support/VsftpdServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

extern char** environ;

namespace testsupport {

VsftpdServer::VsftpdServer(std::string root, int timeLimitMs) : LoopbackServer(timeLimitMs), root_(std::move(root)) {
  if (!root_.empty() && root_.back() == '/') root_.pop_back();
  conf_ = dir_ / "vsftpd.conf";
  // vsftpd reads only a configuration owned by the user that runs it: this file is ours.
  std::ofstream f(conf_);
  f << "listen=NO\n"
       "listen_ipv6=NO\n"
       "run_as_launching_user=YES\n"
       "anonymous_enable=YES\n"
       "no_anon_password=NO\n"
       "anon_root=" << root_ << "\n"
       "local_enable=NO\n"
       "write_enable=NO\n"
       "hide_ids=YES\n"
       "seccomp_sandbox=NO\n"
       "isolate=NO\n"
       "isolate_network=NO\n"
       "pasv_enable=YES\n"
       "port_enable=YES\n"
       "connect_from_port_20=NO\n"
       "xferlog_enable=NO\n"
       "syslog_enable=NO\n"
       "ftpd_banner=vsftpd on loopback\n"
       "secure_chroot_dir=" << root_ << "\n";
}

bool VsftpdServer::Installed() { return access(kProgram, X_OK) == 0; }

std::string VsftpdServer::ErrorOutput() const { return ReadWholeFile(dir_ / "stderr.txt"); }

void VsftpdServer::Serve(FixtureConn& c, int) {
  const int fd = c.Release();
  // The server reads its standard input the ordinary, blocking way.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&fa);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&fa, fd, 0);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  const std::string errPath = dir_ / "stderr.txt";
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // A group of its own, so that a stop ends whatever the server has started.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::string prog = kProgram;
  std::string conf = conf_;
  char* argv[] = {prog.data(), conf.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, kProgram, &fa, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(fd);  // the server has its own copy of the connection
  if (rc != 0) return;

  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Without a process descriptor, wait for its end below.
  const bool ended = pidfd < 0 || (WaitEvents(pidfd, POLLIN) & POLLIN) != 0;
  if (!ended) kill(-pid, SIGKILL);
  if (pidfd >= 0) ::close(pidfd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace testsupport
