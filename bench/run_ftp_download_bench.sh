#!/usr/bin/env bash
# Measures bench_download on ftp:// addresses against vsftpd on loopback: starts vsftpd with a
# configuration of its own in a temporary folder (listening on 127.0.0.1 on a free port, anonymous
# and read-only), makes a file of SIZE_MIB (default 512) MiB, and runs bench_download with 1 and
# with 4 connections (each run also fetches the file with curl and aria2c when they are
# installed). vsftpd is ended by its process id at the end.
#   bench/run_ftp_download_bench.sh [build/bin/bench_download] [SIZE_MIB]
set -euo pipefail
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
size_mib="${2:-512}"
vsftpd_bin="$(command -v vsftpd || echo /usr/sbin/vsftpd)"
[ -x "$vsftpd_bin" ] || { echo "vsftpd is not installed (scripts/install-deps.sh installs it)"; exit 1; }
work="$(mktemp -d)"
chmod 755 "$work"
vsftpd_pid=""
cleanup() {
  if [ -n "$vsftpd_pid" ]; then kill "$vsftpd_pid" 2>/dev/null || true; wait "$vsftpd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/ftp" "$work/save"
chmod 755 "$work/ftp"
head -c "$((size_mib * 1048576))" /dev/urandom > "$work/ftp/big.bin"
chmod 644 "$work/ftp/big.bin"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
# vsftpd runs as the launching user without a change of root: the URL's path is taken from the
# login folder (anon_root), by the engine as by curl and aria2c.
cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
run_as_launching_user=YES
anonymous_enable=YES
no_anon_password=NO
anon_root=$work/ftp
local_enable=NO
write_enable=NO
hide_ids=YES
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
pasv_enable=YES
pasv_address=127.0.0.1
port_enable=YES
connect_from_port_20=NO
max_clients=64
max_per_ip=64
xferlog_enable=NO
syslog_enable=NO
vsftpd_log_file=$work/vsftpd.log
secure_chroot_dir=$work/ftp
CONF
"$vsftpd_bin" "$work/vsftpd.conf" &
vsftpd_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done
for conns in 1 4; do
  echo "== ${size_mib} MiB over FTP, $conns connection(s)"
  "$bench" "ftp://127.0.0.1:$port/big.bin" "$work/save/run$conns" "$conns" || true
  cmp -s "$work/ftp/big.bin" "$work/save/run$conns/big.bin" && echo "same_bytes: 1 flag" || echo "same_bytes: 0 flag"
  rm -rf "$work/save/run$conns"
done
