/*
 * Moves the calling thread into a new network namespace and then builds, changes and watches links
 * there. Changes to veth links run the ip program, while link state is read by ioctl and awaited
 * on an rtnetlink socket. EnterNetworkNamespace has to come first and on the same thread, because
 * sockets and child processes belong to the namespace of the thread that creates them.
 */
#include "tests/support/NetNamespace.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/Process.h"

namespace testsupport {

bool EnterNetworkNamespace(std::string& why) {
  if (::unshare(CLONE_NEWNET) != 0) {
    why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return false;
  }
  // Opened after unshare on purpose: a socket stays in the namespace it was created in, so an
  // earlier one would reach the old "lo".
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
  if (ok) {
    // The flags read above are kept and only these two added, since SIOCSIFFLAGS sets the whole
    // set.
    ifr.ifr_flags = short(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    ok = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
  }
  // The reason is taken before close, which may change errno.
  if (!ok) why = std::string("bringing lo up: ") + std::strerror(errno);
  ::close(s);
  return ok;
}

namespace {

bool RunIp(const std::vector<std::string>& args, std::string& why) {
  TProcessOptions o;
  o.Output = TProcessOutput::Capture;
  o.Wait = true;
  o.WaitTimeoutMs = 5000;
  const TProcessResult r = StartProcess("ip", args, o);
  if (r.Started && r.Finished && r.ExitCode == 0) return true;
  why = "ip";
  for (const std::string& a : args) why += " " + a;
  // A command that ran explains itself by its output; one that never started has only the start
  // error.
  why += ": " + (r.Started ? r.Output : r.Error);
  return false;
}

// The link's flags; -1 when it has none.
int LinkFlags(const std::string& name) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  // ifr_flags is a signed short. The mask undoes the sign extension, so flags with the top bit
  // set, such as 0x9043, stay positive and -1 can only mean failure.
  const int flags = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0 ? ifr.ifr_flags & 0xffff : -1;
  ::close(s);
  return flags;
}

}  // namespace

bool AddVethPair(const std::string& a, const std::string& b, const std::string& address, bool bothUp,
                 std::string& why) {
  if (!RunIp({"link", "add", a, "type", "veth", "peer", "name", b}, why)) return false;
  if (!address.empty() && !RunIp({"addr", "add", address, "dev", a}, why)) return false;
  if (!SetLinkUp(a, true, why)) return false;
  return !bothUp || SetLinkUp(b, true, why);
}

bool SetLinkUp(const std::string& name, bool up, std::string& why) {
  return RunIp({"link", "set", name, up ? "up" : "down"}, why);
}

bool WaitForLinkRunning(const std::string& name, bool running, int ms) {
  // Subscribed before the first look, so that no change between the look and the wait is missed.
  const int nl = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (nl < 0) return false;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  // This group reports changes of every link in the namespace, so a wake-up may concern another
  // link and the loop looks again.
  local.nl_groups = RTMGRP_LINK;
  if (::bind(nl, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(nl);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  bool ok = false;
  for (;;) {
    const int flags = LinkFlags(name);
    // A link that cannot be read matches neither wanted state, so waiting for "not running" does
    // not succeed on a missing link.
    if (flags >= 0 && ((flags & IFF_RUNNING) != 0) == running) {
      ok = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{nl, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    char buf[8192];
    // The notice is only a wake-up and its content is ignored. ENOBUFS means notices were dropped,
    // which does no harm because the flags are read afresh on the next turn.
    if (::recv(nl, buf, sizeof buf, 0) < 0 && errno != EINTR && errno != ENOBUFS) break;
  }
  ::close(nl);
  return ok;
}

}  // namespace testsupport
