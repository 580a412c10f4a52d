#!/usr/bin/env bash
# FTP over explicit TLS beside curl. Builds the release program into
# build/release, starts one vsftpd on a loopback port that requires TLS for
# the logon and the data connections (with TLS session reuse, its default),
# serving files from /dev/shm with a certificate made for the run, and
# measures in the same run, several runs each (medians):
#   - a 1 GiB RETR and a 1 GiB STOR by korval in batch mode (ftpes:// URL,
#     the certificate trusted with -t), with the default blocks and with
#     64 KiB blocks set in its INI, and by curl --ssl-reqd;
#   - the peak memory (maximum resident size) of every client.
# Prints one table with the ratio of each time to curl's. Needs root (vsftpd
# logs in a system user) and about 4 GiB in /dev/shm; everything it makes
# there is removed at the end.
#
#   bash bench/ftps/run.sh [RUNS]        (default 3)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-3}
source_dir=$PWD

# --- what it needs -------------------------------------------------------
packages=(build-essential cmake g++ libssl-dev openssl vsftpd tini util-linux passwd curl time python3)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "bench/ftps/run.sh runs vsftpd, which logs in a system user: run it as root" >&2
  exit 1
fi

# KORVAL=path measures another build of the program (a before/after
# comparison, or a release build already made) and skips the build.
build=build/release
if [ -z "${KORVAL:-}" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVAL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target korval >/dev/null
fi
korval=${KORVAL:-$source_dir/$build/app/korval}

# --- the server -----------------------------------------------------------
user=korvalbench
password=korval-Bench-4
if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
fi
echo "$user:$password" | chpasswd
uid=$(id -u "$user")
gid=$(id -g "$user")

work=$(mktemp -d /dev/shm/korval-ftps-bench.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 0711 "$work"
root=$work/root
client=$work/client
mkdir -p "$root" "$work/empty" "$client"
chown "$uid:$gid" "$root"

# A control port and 15 passive ports above the ephemeral range, all free.
port=$(/usr/bin/python3 - <<'PY'
import socket
for base in range(61000, 64000, 16):
    try:
        held = []
        for port in range(base, base + 16):
            s = socket.socket()
            s.bind(("127.0.0.1", port))
            held.append(s)
        print(base)
        break
    except OSError:
        pass
    finally:
        for s in held:
            s.close()
PY
)
cat >"$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_root=$root
chroot_local_user=YES
allow_writeable_chroot=YES
secure_chroot_dir=$work/empty
local_umask=022
file_open_mode=0666
pasv_enable=YES
pasv_min_port=$((port + 1))
pasv_max_port=$((port + 15))
port_enable=YES
connect_from_port_20=NO
pam_service_name=vsftpd
userlist_enable=NO
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
xferlog_enable=NO
syslog_enable=NO
dual_log_enable=NO
dirmessage_enable=NO
delay_failed_login=0
ssl_enable=YES
rsa_cert_file=$work/certificate.pem
rsa_private_key_file=$work/key.pem
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
ssl_ciphers=HIGH
CONF
chmod 0600 "$work/vsftpd.conf"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" \
  -out "$work/certificate.pem" -days 1 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 2>/dev/null
fingerprint=$(openssl x509 -in "$work/certificate.pem" -noout -fingerprint -sha256 | cut -d= -f2)

echo "making the files in $work ..." >&2
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$root/big.bin"
cp "$root/big.bin" "$client/up.bin"
chown -R "$uid:$gid" "$root"

unshare --pid --fork --kill-child -- tini -s -- /usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.05
done
url=ftpes://$user:$password@127.0.0.1:$port
curl_url=ftp://$user:$password@127.0.0.1:$port

printf '[_config_]\nBELL=0\nPASVMODE=1\n' >"$work/default.ini"
printf '[_config_]\nBELL=0\nPASVMODE=1\nRBP=65536\nSBP=65536\n' >"$work/blocks64k.ini"

# --- measuring ------------------------------------------------------------
results=$work/results.txt
: >"$results"

# measure NAME KIND COMMAND...: runs the command in the client directory,
# records wall seconds and peak memory (KiB), fails on a non-zero exit.
measure() {
  local name=$1 kind=$2
  shift 2
  local start end
  start=$(date +%s%N)
  if ! (cd "$client" && /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >"$work/out.txt" 2>&1); then
    echo "$name $kind failed:" >&2
    cat "$work/out.txt" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo "$kind $name $(( (end - start) / 1000 )) $(tail -1 "$work/time.txt")" >>"$results"
}

expect_size() {  # expect_size FILE BYTES
  local size
  size=$(stat -c %s "$1" 2>/dev/null || echo 0)
  if [ "$size" != "$2" ]; then
    echo "$1 has $size bytes, not $2" >&2
    exit 1
  fi
}

gib=$((1024 * 1024 * 1024))
retr() {
  local name=$1
  shift
  rm -f "$client/got.bin"
  measure "$name" retr "$@"
  expect_size "$client/got.bin" "$gib"
}
stor() {
  local name=$1 target=$2
  shift 2
  rm -f "$root/$target"
  measure "$name" stor "$@"
  expect_size "$root/$target" "$gib"
  rm -f "$root/$target"
}

# curl trusts the run's certificate as korval does: by the file itself.
curl_tls=(--ssl-reqd --cacert "$work/certificate.pem" --ftp-pasv)
echo "measuring, $runs runs of each ..." >&2
for run in $(seq "$runs"); do
  retr curl curl -sS --fail "${curl_tls[@]}" -o "$client/got.bin" "$curl_url/big.bin"
  retr korval-defaults "$korval" -i "$work/default.ini" -t "$fingerprint" "$url/big.bin" "local:$client/got.bin"
  retr korval-64k "$korval" -i "$work/blocks64k.ini" -t "$fingerprint" "$url/big.bin" "local:$client/got.bin"
  if [ "$run" = 1 ]; then cmp "$root/big.bin" "$client/got.bin"; fi

  stor curl up-curl.bin curl -sS --fail "${curl_tls[@]}" -T "$client/up.bin" "$curl_url/up-curl.bin"
  stor korval-defaults up-korval.bin "$korval" -i "$work/default.ini" -t "$fingerprint" "local:$client/up.bin" \
    "$url/up-korval.bin"
  stor korval-64k up-korval.bin "$korval" -i "$work/blocks64k.ini" -t "$fingerprint" "local:$client/up.bin" \
    "$url/up-korval.bin"
  echo "  run $run of $runs done" >&2
done

# --- the table -------------------------------------------------------------
/usr/bin/python3 - "$results" "$runs" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    kind, name, micros, kib = line.split()
    rows.setdefault((kind, name), []).append((int(micros) / 1e6, int(kib)))
runs = sys.argv[2]
labels = {"curl": "curl --ssl-reqd", "korval-defaults": "korval RBP 4096 / SBP 512",
          "korval-64k": "korval 64 KiB blocks"}
print("1 GiB over explicit FTPS on loopback from vsftpd (/dev/shm to /dev/shm), median of %s runs" % runs)
print("%-5s %-27s %9s %9s %10s %10s %9s" % ("", "client", "median s", "MiB/s", "min..max s", "vs curl", "peak MiB"))
for kind in ("retr", "stor"):
    base = statistics.median(t for t, _ in rows[(kind, "curl")])
    for name in ("curl", "korval-defaults", "korval-64k"):
        times = [t for t, _ in rows[(kind, name)]]
        peak = max(k for _, k in rows[(kind, name)]) / 1024
        median = statistics.median(times)
        print("%-5s %-27s %9.3f %9.0f %4.2f..%-5.2f %9.2fx %9.1f" % (
            kind.upper(), labels[name], median, 1024 / median, min(times), max(times), median / base, peak))
print("ratios: each time to curl's median in the same run")
PY
