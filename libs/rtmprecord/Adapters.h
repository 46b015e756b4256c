// The adapter list ("name|description|netmask|address<|>" per adapter, in the capture library's
// order) and the local IPv4 address list ("|" + address per usable address).
#pragma once

#include <string>

namespace ravelin {
std::string AdapterListText();
std::string UsableAddressText();
}  // namespace ravelin
