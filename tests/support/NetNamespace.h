// Live-capture tests run inside a network namespace of their own, so that parallel tests never
// see each other's traffic: the calling thread (and every thread and process it starts later)
// moves to a fresh namespace whose loopback interface "lo" is brought up.
#pragma once

#include <string>

namespace testsupport {

// True once the calling thread is in a new namespace with "lo" up; false with the reason (no
// privilege to create namespaces, ...) in why. Tests skip with that reason.
bool EnterNetworkNamespace(std::string& why);

// Inside such a namespace: a veth pair a <-> b (iproute2's "ip"), a with the IPv4 address in CIDR
// form when one is given, a brought up and b up too when bothUp (else a stays without carrier,
// as an unplugged adapter). False with the reason in why.
bool AddVethPair(const std::string& a, const std::string& b, const std::string& address, bool bothUp,
                 std::string& why);
// Brings a link up or down.
bool SetLinkUp(const std::string& name, bool up, std::string& why);
// Waits at most ms until the link's running flag (it is up and has a carrier) is as wanted,
// woken by the kernel's link notices.
bool WaitForLinkRunning(const std::string& name, bool running, int ms);

}  // namespace testsupport

// Skips the current test when a namespace cannot be made.
#define SKIP_WITHOUT_NETWORK_NAMESPACE()                                          \
  do {                                                                            \
    std::string why_;                                                             \
    if (!testsupport::EnterNetworkNamespace(why_))                                \
      GTEST_SKIP() << "live capture needs a network namespace: " << why_;         \
  } while (0)
