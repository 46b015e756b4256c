#!/usr/bin/env bash
# Measures bench_download on ftp:// addresses against vsftpd on loopback: vsftpd serves each
# connection to a free port of 127.0.0.1 with a configuration of its own in a temporary folder
# (anonymous and read-only); a file of SIZE_MIB (default 512) MiB is made, and bench_download runs
# RUNS times (default 5) with 1 and with 4 connections (each run also fetches the file with curl
# and aria2c when they are installed), then the medians of each setting's figures are printed.
# The listener is ended by its process id at the end.
#   bench/run_ftp_download_bench.sh [build/bin/bench_download] [SIZE_MIB] [RUNS]
source "$(dirname "$0")/lib.sh"
bench="${1:-$(dirname "$0")/../build/bin/bench_download}"
size_mib="${2:-512}"
runs="${3:-5}"
vsftpd_bin="$(need vsftpd)"
chmod 755 "$work"
mkdir -p "$work/ftp" "$work/save"
chmod 755 "$work/ftp"
head -c "$((size_mib * 1048576))" /dev/urandom > "$work/ftp/big.bin"
chmod 644 "$work/ftp/big.bin"
# vsftpd runs as the launching user without a change of root: the URL's path is taken from the
# login folder (anon_root), by the engine as by curl and aria2c. It serves in its inetd mode, on
# connections that the script's listener accepts: on its own it tells nobody when it listens.
cat > "$work/vsftpd.conf" <<CONF
listen=NO
listen_ipv6=NO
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
xferlog_enable=NO
syslog_enable=NO
vsftpd_log_file=$work/vsftpd.log
secure_chroot_dir=$work/ftp
CONF
start_inetd_server "$vsftpd_bin" "$work/vsftpd.conf"
port="$server_port"
fetch() {  # fetch CONNECTIONS
  local status=0
  "$bench" "ftp://127.0.0.1:$port/big.bin" "$work/save/run$1" "$1" || status=$?
  cmp -s "$work/ftp/big.bin" "$work/save/run$1/big.bin" && echo "same_bytes: 1 flag" || echo "same_bytes: 0 flag"
  rm -rf "$work/save/run$1"
  return "$status"
}
for conns in 1 4; do
  echo "== ${size_mib} MiB over FTP, $conns connection(s)"
  median_of_runs "$runs" fetch "$conns"
done
