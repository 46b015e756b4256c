#include "libs/rtmprecord/Adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pcap/pcap.h>

#include <cstdio>
#include <cstring>

#include "libs/rtmprecord/RecordTexts.h"

namespace ravelin {

std::string AdapterListText() {
  char err[PCAP_ERRBUF_SIZE] = {};
  pcap_if_t* all = nullptr;
  if (pcap_findalldevs(&all, err) != 0) return "";
  std::string text;
  for (pcap_if_t* d = all; d; d = d->next) {
    std::string address = "N/A";
    int32_t mask = 16777215;  // 255.255.255.0 read as bytes in network order
    for (pcap_addr_t* a = d->addresses; a; a = a->next) {
      if (!a->addr || a->addr->sa_family != AF_INET) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->addr);
      address = AddressText(reinterpret_cast<const uint8_t*>(&in->sin_addr));
      if (a->netmask && a->netmask->sa_family == AF_INET) {
        uint32_t m;
        std::memcpy(&m, &reinterpret_cast<const sockaddr_in*>(a->netmask)->sin_addr, 4);
        mask = int32_t(m);  // the mask's bytes in network order, as a little-endian value
      }
    }
    char maskText[16];
    std::snprintf(maskText, sizeof maskText, "%d", mask);
    text += std::string(d->name) + "|" + AdapterOwnDescription(d->description ? d->description : "") + "|" + maskText +
            "|" + address + "<|>";
  }
  pcap_freealldevs(all);
  return text;
}

std::string UsableAddressText() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return "";
  std::string text;
  for (ifaddrs* a = all; a; a = a->ifa_next) {
    // The usable rows: addresses of interfaces that are up and connected (running: they have a
    // carrier), as the address table's primary rows of connected adapters; loopback addresses
    // reach no other machine and are not among them.
    const unsigned wanted = IFF_UP | IFF_RUNNING;
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & wanted) != wanted ||
        (a->ifa_flags & IFF_LOOPBACK))
      continue;
    text += "|" + AddressText(reinterpret_cast<const uint8_t*>(&reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr));
  }
  freeifaddrs(all);
  return text;
}

}  // namespace ravelin
