#!/usr/bin/env bash
# A batch spread by GNU parallel over ssh gives byte for byte the outputs of a local run. The test
# starts an sshd of its own on 127.0.0.1 (a free port, a throwaway host key, client key and
# configuration, nothing of the machine's own ssh set-up used or changed), reaches it under two
# login names, as two machines would be, transfers each picture with --trc and the preset with
# --basefile, and stops the sshd when it ends, however it ends.
# Usage: scripts/parallel_ssh_test.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
cli="$build/cli/detint-cli"
sshd=/usr/sbin/sshd
for tool in "$sshd" ssh ssh-keygen rsync parallel; do
  command -v "$tool" >/dev/null || { echo "parallel ssh test: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

tmp=$(mktemp -d)
sshd_pid=
cleanup() {
  [ -n "$sshd_pid" ] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# sshd wants its privilege separation folder; it is the system's, made only where it is missing.
[ "$(id -u)" -eq 0 ] && mkdir -p /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$tmp/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$tmp/client_key"
cp "$tmp/client_key.pub" "$tmp/authorized_keys"
chmod 700 "$tmp"

# A free port, asked of the kernel; another process may take it before sshd binds it, so sshd is
# tried on a few.
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=
for attempt in 1 2 3 4 5; do
  candidate=$(free_port)
  cat >"$tmp/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $candidate
HostKey $tmp/host_key
PidFile $tmp/sshd.pid
AuthorizedKeysFile $tmp/authorized_keys
AuthenticationMethods publickey
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
UsePAM no
StrictModes no
MaxStartups 64
MaxSessions 64
EOF
  "$sshd" -D -e -f "$tmp/sshd_config" 2>"$tmp/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 50); do
    if ! kill -0 "$sshd_pid" 2>/dev/null; then break; fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
    sleep 0.1
  done
  [ -n "$port" ] && break
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
done
[ -n "$port" ] || { echo "parallel ssh test: sshd did not start" >&2; cat "$tmp/sshd.log" >&2; exit 1; }

# Two login entries for the one sshd, as a cluster's hosts file would list two machines.
cat >"$tmp/ssh_config" <<EOF
Host node-a node-b
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $tmp/client_key
  IdentitiesOnly yes
  UserKnownHostsFile $tmp/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  ConnectTimeout 10
  LogLevel ERROR
EOF
ssh=(ssh -F "$tmp/ssh_config")
"${ssh[@]}" node-a true
"${ssh[@]}" node-b true

mkdir -p "$tmp/in" "$tmp/local" "$tmp/remote"
cp "$build/resources/sample.bmp" "$tmp/in/sample.bmp"
for name in rgb24.bmp rgb32.bmp pal8.bmp pal4rle.bmp; do cp "tests/data/bmpsuite/g/$name" "$tmp/in/$name"; done
for name in rgb8.png rgb16.png rgb8.jpg rgb16.tif lossless.webp; do cp "tests/formats/read_seeds/$name" "$tmp/in/$name"; done
cd "$tmp/in"
"$cli" additive --quiet sample.bmp "$tmp/reference.bmp" --save-preset cast.preset
inputs=(*.bmp *.png *.jpg *.tif *.webp)
for f in "${inputs[@]}"; do
  "$cli" additive --quiet --jobs 1 --preset cast.preset "$f" "$tmp/local/${f%.*}-fixed.${f##*.}"
done

# The README's recipe: each picture sent to a node, corrected there, its result returned and both
# removed from the node; --retries runs a job that fails again, --joblog records every job.
parallel --will-cite -S node-a,node-b --ssh "${ssh[*]}" --workdir "$tmp/remote" \
  --basefile cast.preset --trc '{.}-fixed.{= s:.*\.:: =}' --joblog "$tmp/jobs.log" --retries 2 \
  "$cli" additive --quiet --jobs 1 --preset cast.preset {} '{.}-fixed.{= s:.*\.:: =}' ::: "${inputs[@]}"

count=0
for f in "$tmp"/local/*; do
  name=$(basename "$f")
  cmp -s "$f" "$tmp/in/$name" || { echo "parallel ssh test: $name differs from the local run" >&2; exit 1; }
  count=$((count + 1))
done
[ "$count" -eq "${#inputs[@]}" ] || { echo "parallel ssh test: $count outputs for ${#inputs[@]} inputs" >&2; exit 1; }
# Every job ran on one of the two nodes and ended well.
jobs=$(awk 'NR > 1 && $7 == 0' "$tmp/jobs.log" | wc -l)
[ "$jobs" -eq "${#inputs[@]}" ] || { echo "parallel ssh test: $jobs jobs ended well for ${#inputs[@]} inputs" >&2; cat "$tmp/jobs.log" >&2; exit 1; }
hosts=$(awk 'NR > 1 { print $2 }' "$tmp/jobs.log" | sort -u | tr '\n' ' ')
echo "parallel ssh test: $count pictures corrected over ssh on ${hosts}identical to a local run"
