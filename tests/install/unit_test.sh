#!/usr/bin/env bash
# The agent's systemd unit: valid, rated 2.0 or better by systemd-analyze
# security, and the agent works inside the sandbox it sets up. Where systemd
# is not PID 1 (containers, CI) the sandbox is the part a process can set up
# for itself (unit_sandbox.py: the system call filter with its address
# families, no W+X memory, no capabilities, no new privileges, the umask and
# environment); mount, device and user settings are not tried here.
# Usage: unit_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
unit="$src/packaging/dpm-agent.service"
sandbox="$src/tests/install/unit_sandbox.py"
agent="$build/agent/dpm-agent"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "unit_test: $*"; [ -f "$work/agent.err" ] && cat "$work/agent.err"; exit 1; }
free_port() { /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# LeakSanitizer stops the world with ptrace, which the unit's filter refuses:
# a sanitized build's programs run here without it (the rest of the suite
# looks for leaks).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Valid as written, its programs where this build has them.
sed "s|/usr/bin/dpm-agent|$agent|g" "$unit" >"$work/dpm-agent.service"
said=$(systemd-analyze verify --man=no "$work/dpm-agent.service" 2>&1) || fail "verify: $said"
[ -z "$said" ] || fail "verify: $said"
systemd-analyze security --offline=true --threshold=20 "$unit" >"$work/security" ||
  fail "exposure above 2.0: $(tail -1 "$work/security")"

# The sandbox takes: a call of @resources is refused inside it (nice then
# says so, and runs the command all the same).
said=$("$sandbox" "$unit" /usr/bin/nice -n 5 /bin/true 2>&1)
grep -q "cannot set niceness" <<<"$said" || fail "the filter let setpriority through: $said"

# The agent in it: polls the virtual meter, publishes to a broker found by
# name, answers /metrics, reloads on SIGHUP and ends with 0 on SIGTERM.
mqtt=$(free_port)
metrics=$(free_port)
printf 'listener %s 127.0.0.1\nuser %s\nallow_anonymous true\n' "$mqtt" "$(id -un)" >"$work/mosquitto.conf"
mosquitto -c "$work/mosquitto.conf" 2>/dev/null &
pids+=($!)
"$build/meter/dpm-meter" --pty "$work/bus" --frozen >/dev/null &
pids+=($!)
socat -u UNIX-RECV:"$work/notify" OPEN:"$work/notified",creat,append &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/bus" ] && [ -S "$work/notify" ] && break; sleep 0.1; done
cat >"$work/agent.toml" <<EOF
[agent]
identification = false
[[line]]
device = "$work/bus"
interval = 0.5
timeout = 200
[[line.meter]]
address = 1
[mqtt]
host = "localhost"
port = $mqtt
[prometheus]
listen = "127.0.0.1:$metrics"
EOF
"$sandbox" "$unit" "$agent" --check-config "$work/agent.toml" >/dev/null || fail "--check-config in the sandbox"
NOTIFY_SOCKET="$work/notify" "$sandbox" "$unit" "$agent" --config "$work/agent.toml" 2>"$work/agent.err" &
agent_pid=$!
pids+=($agent_pid)
for _ in $(seq 100); do grep -q READY=1 "$work/notified" 2>/dev/null && break; sleep 0.1; done
grep -q READY=1 "$work/notified" 2>/dev/null || fail "no READY=1"
status=$(cat "/proc/$agent_pid/status")
grep -q "^Seccomp:[[:space:]]*2" <<<"$status" || fail "no system call filter"
grep -q "^NoNewPrivs:[[:space:]]*1" <<<"$status" || fail "new privileges possible"
grep -q "^CapBnd:[[:space:]]*0*$" <<<"$status" || fail "capabilities left"
# Ready means the endpoint listens.
curl -sf "http://127.0.0.1:$metrics/metrics" >/dev/null || fail "/metrics at READY=1"
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$metrics/metrics" | grep -q '^dpm_voltage_volts{' && break
  sleep 0.2
done
curl -sf "http://127.0.0.1:$metrics/metrics" | grep -q '^dpm_voltage_volts{' || fail "no voltage in /metrics"
mosquitto_sub -h 127.0.0.1 -p "$mqtt" -t dpm/meter1/state -C 1 -W 15 >/dev/null || fail "no state published"
kill -HUP "$agent_pid"
for _ in $(seq 50); do grep -q "^reloading: " "$work/agent.err" && break; sleep 0.1; done
grep -q "^reloading: " "$work/agent.err" || fail "no reload"
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$metrics/metrics" >/dev/null && break; sleep 0.1; done
curl -sf "http://127.0.0.1:$metrics/metrics" >/dev/null || fail "/metrics after the reload"
kill -TERM "$agent_pid"
code=0
wait "$agent_pid" || code=$?
[ "$code" -eq 0 ] || fail "SIGTERM: exit $code"
grep -q STOPPING=1 "$work/notified" || fail "no STOPPING=1"
if grep -qi "not permitted\|denied" "$work/agent.err"; then fail "something was refused"; fi
echo "unit valid, $(tail -1 "$work/security" | sed 's/.*: //'), agent works in its sandbox"
