#!/usr/bin/env bash
# Transfers beside curl and lftp. Builds the release program into
# build/release, starts one vsftpd on a loopback port serving files from
# /dev/shm, and measures in the same run, several runs each (medians):
#   - a 1 GiB RETR and a 1 GiB STOR by korval in batch mode with the default
#     blocks (RBP 4096, SBP 512) and with 64 KiB blocks set in its INI, by
#     curl and by lftp;
#   - a tree of 2,000 files of 4 KiB received by lftp's mirror and by korval
#     on one connection;
#   - the peak memory (maximum resident size) of every client.
# Prints one table with the ratio of each time to curl's (to lftp's for the
# tree). Needs root (vsftpd logs in a system user) and about 3 GiB in /dev/shm;
# everything it makes there is removed at the end.
#
#   bash bench/transfers/run.sh [RUNS]        (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
source_dir=$PWD

# --- what it needs -------------------------------------------------------
packages=(build-essential cmake g++ vsftpd tini util-linux passwd curl lftp time python3)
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
  echo "bench/transfers/run.sh runs vsftpd, which logs in a system user: run it as root" >&2
  exit 1
fi

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVAL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target korval korval_core >/dev/null
# KORVAL=path measures another build of the program (a before/after comparison).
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

work=$(mktemp -d /dev/shm/korval-bench.XXXXXX)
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
CONF
chmod 0600 "$work/vsftpd.conf"

echo "making the files in $work ..." >&2
head -c $((1024 * 1024 * 1024)) /dev/urandom >"$root/big.bin"
cp "$root/big.bin" "$client/up.bin"
/usr/bin/python3 - "$root/tree" <<'PY'
import os, sys
root = sys.argv[1]
block = os.urandom(4096)
for d in range(20):
    folder = os.path.join(root, "dir%02d" % d)
    os.makedirs(folder)
    for f in range(100):
        with open(os.path.join(folder, "file%03d.dat" % f), "wb") as out:
            out.write(block[f:] + block[:f])
PY
chown -R "$uid:$gid" "$root"

# vsftpd in a PID namespace of its own (tini reaps its session processes), so
# killing unshare ends every process of the server.
unshare --pid --fork --kill-child -- tini -s -- /usr/sbin/vsftpd "$work/vsftpd.conf" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
  sleep 0.05
done
url=ftp://$user:$password@127.0.0.1:$port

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

lftp_script() {  # the commands after the logon
  printf 'set cmd:fail-exit yes; set xfer:clobber yes; set net:max-retries 1; open -u %s,%s -p %s 127.0.0.1; %s' \
    "$user" "$password" "$port" "$1"
}

tree_files() { find "$1" -type f | wc -l; }

# The korval half of the tree: the program's own tree walk, driven through
# its Connect and receive buttons without a window (bench/transfers/tree_walk.cpp),
# on one control connection; it makes the folder "tree" in the target.
g++ -std=c++20 -O2 -I. bench/transfers/tree_walk.cpp "$build/libkorval_core.a" -lpthread -o "$work/tree_walk"
korval_tree() {
  measure korval-tree tree "$work/tree_walk" 127.0.0.1 "$port" "$user" "$password" /tree "$1"
}

echo "measuring, $runs runs of each ..." >&2
for run in $(seq "$runs"); do
  retr curl curl -sS --fail -o "$client/got.bin" "$url/big.bin"
  retr lftp lftp -c "$(lftp_script "get /big.bin -o $client/got.bin")"
  retr korval-defaults "$korval" -i "$work/default.ini" "$url/big.bin" "local:$client/got.bin"
  retr korval-64k "$korval" -i "$work/blocks64k.ini" "$url/big.bin" "local:$client/got.bin"
  if [ "$run" = 1 ]; then cmp "$root/big.bin" "$client/got.bin"; fi

  stor curl up-curl.bin curl -sS --fail -T "$client/up.bin" "$url/up-curl.bin"
  stor lftp up-lftp.bin lftp -c "$(lftp_script "put $client/up.bin -o /up-lftp.bin")"
  stor korval-defaults up-korval.bin "$korval" -i "$work/default.ini" "local:$client/up.bin" "$url/up-korval.bin"
  stor korval-64k up-korval.bin "$korval" -i "$work/blocks64k.ini" "local:$client/up.bin" "$url/up-korval.bin"

  rm -rf "$client/tree-lftp" "$client/tree-korval"
  measure lftp-mirror tree lftp -c "$(lftp_script "set mirror:parallel-transfer-count 1; mirror /tree $client/tree-lftp")"
  [ "$(tree_files "$client/tree-lftp")" = 2000 ] || { echo "lftp mirrored $(tree_files "$client/tree-lftp") files" >&2; exit 1; }
  mkdir -p "$client/tree-korval"
  korval_tree "$client/tree-korval"
  [ "$(tree_files "$client/tree-korval/tree")" = 2000 ] || { echo "korval received $(tree_files "$client/tree-korval/tree") files" >&2; exit 1; }
  if [ "$run" = 1 ]; then diff -r "$root/tree" "$client/tree-korval/tree" >/dev/null; fi
  echo "  run $run of $runs done" >&2
done

# --- the table -------------------------------------------------------------
tree_label="korval tree walk"
/usr/bin/python3 - "$results" "$runs" "$tree_label" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    kind, name, micros, kib = line.split()
    rows.setdefault((kind, name), []).append((int(micros) / 1e6, int(kib)))
runs, tree_label = sys.argv[2], sys.argv[3]
labels = {"curl": "curl", "lftp": "lftp", "korval-defaults": "korval RBP 4096 / SBP 512",
          "korval-64k": "korval 64 KiB blocks", "lftp-mirror": "lftp mirror", "korval-tree": tree_label}
print("1 GiB over loopback from vsftpd (/dev/shm to /dev/shm), median of %s runs" % runs)
print("%-5s %-27s %9s %9s %10s %10s %9s" % ("", "client", "median s", "MiB/s", "min..max s", "vs curl", "peak MiB"))
for kind, reference in (("retr", "curl"), ("stor", "curl"), ("tree", "lftp-mirror")):
    base = statistics.median(t for t, _ in rows[(kind, reference)])
    for name in ("curl", "lftp", "korval-defaults", "korval-64k", "lftp-mirror", "korval-tree"):
        if (kind, name) not in rows:
            continue
        times = [t for t, _ in rows[(kind, name)]]
        peak = max(k for _, k in rows[(kind, name)]) / 1024
        median = statistics.median(times)
        rate = ("%9.0f" % (1024 / median)) if kind != "tree" else "%9s" % ("%.0f f/s" % (2000 / median))
        print("%-5s %-27s %9.3f %s %4.2f..%-5.2f %9.2fx %9.1f" % (
            kind.upper(), labels[name], median, rate, min(times), max(times), median / base, peak))
print("ratios: RETR/STOR to curl's median, TREE (2,000 files of 4 KiB in 20 folders) to lftp mirror's")
PY
