#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the real test peers need.
# Idempotent and quick when everything is present: apt is only called for what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpcap-dev librtmp-dev zlib1g-dev libpugixml-dev
  libavcodec-dev libavformat-dev libavutil-dev libavfilter-dev libavdevice-dev libswscale-dev libswresample-dev
  libgtest-dev libgmock-dev
  libmpv-dev  # the sniffer player panel's engine
  # run time
  ffmpeg xdg-utils
  # the desktop side of file associations: caches and their checker
  desktop-file-utils shared-mime-info
  # tests and their real peers on loopback
  iproute2  # veth pairs: adapters with and without carrier in the capture tests' namespaces
  python3 python3-pyftpdlib nginx-light libnginx-mod-rtmp rtmpdump vsftpd curl aria2 xvfb xauth procps
  x11-utils  # xwininfo: the sniffer screenshot waits for its window
  xdotool  # the task list benchmark chooses File > Exit in the real program
  time  # GNU time: the benchmarks' figure of a peer's (and the real program's) peak memory
  tshark  # its MMS dissector checks the command packets; text2pcap comes with it
  tcpdump  # the capture benchmark's bare read of its pcap
  icecast2  # the radio server (fed by ffmpeg) of the ICY stream tests
  vlc-bin vlc-plugin-base  # VLC's mmsh output (access mmsh, mux asfh) is the broadcast server of the MMSH tests
  # GStreamer's RTSP server (driven from Python) is the QuickTime-style RTSP peer of the QuickTime tests
  python3-gi gir1.2-gst-rtsp-server-1.0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
