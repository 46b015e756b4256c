// Live-capture tests run inside a network namespace of their own, so that parallel tests never
// see each other's traffic: the calling thread (and every thread and process it starts later)
// moves to a fresh namespace whose loopback interface "lo" is brought up.
#pragma once

#include <string>

namespace testsupport {

// True once the calling thread is in a new namespace with "lo" up; false with the reason (no
// privilege to create namespaces, ...) in why. Tests skip with that reason.
bool EnterNetworkNamespace(std::string& why);

}  // namespace testsupport

// Skips the current test when a namespace cannot be made.
#define SKIP_WITHOUT_NETWORK_NAMESPACE()                                          \
  do {                                                                            \
    std::string why_;                                                             \
    if (!testsupport::EnterNetworkNamespace(why_))                                \
      GTEST_SKIP() << "live capture needs a network namespace: " << why_;         \
  } while (0)
