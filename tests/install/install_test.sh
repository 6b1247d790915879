#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses it as a user would:
# the installed programs run, find their data in share/dpm, and the desktop
# entry and the AppStream metainfo validate.
# Usage: install_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
dest=$(mktemp -d)
trap 'kill "$meter" 2>/dev/null || true; rm -rf "$dest"' EXIT
meter=""
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
bin="$dest/usr/bin"

[ "$("$bin/dpm-cli" --version)" = "dpm-cli $version" ] || { echo "dpm-cli --version"; exit 1; }
# Read whole first: grep -q leaves at the first match, and a program still
# writing its help would then fail the pipe.
meter_help=$("$bin/dpm-meter" --help)
grep -q -- "--pty" <<<"$meter_help" || { echo "dpm-meter --help"; exit 1; }
cli_help=$("$bin/dpm-cli" --help)
grep -q -- "--trace" <<<"$cli_help" || { echo "dpm-cli --help"; exit 1; }

# The records command reads its table template from the installed data folder.
[ ! -e "$bin/data.vts" ] || { echo "a template beside the installed program"; exit 1; }
"$bin/dpm-meter" --pty "$dest/meter" --frozen --records 3 >"$dest/meter.out" &
meter=$!
for _ in $(seq 50); do [ -e "$dest/meter" ] && break; sleep 0.1; done
"$bin/dpm-cli" --device "$dest/meter" records --out "$dest/records.csv" 2>"$dest/err" ||
  { cat "$dest/err"; exit 1; }
if grep -q "no record template" "$dest/err" || ! head -1 "$dest/records.csv" | grep -q "电压(V)"; then
  echo "the installed template was not found"; cat "$dest/err"; head -1 "$dest/records.csv"; exit 1
fi

# The English texts, where the programs look for them (../share/dpm/translations).
[ -s "$dest/usr/share/dpm/translations/dpm_en.qm" ] || { echo "dpm_en.qm"; exit 1; }

desktop-file-validate "$dest"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$dest"/usr/share/metainfo/*.metainfo.xml >/dev/null
for size in 16 24 32 48 64 128 256; do
  [ -s "$dest/usr/share/icons/hicolor/${size}x${size}/apps/dpm.png" ] || { echo "icon $size"; exit 1; }
done
# Manual pages compressed as Debian wants them; the shell completion in bash's folder.
for page in dpm dpm-cli dpm-meter dpm-agent; do
  gzip -dc "$dest/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH " || { echo "man page $page"; exit 1; }
done
bash -c 'source "$1" && complete -p dpm-cli' _ "$dest/usr/share/bash-completion/completions/dpm-cli" >/dev/null ||
  { echo "bash completion"; exit 1; }
# The agent, its service and its example configuration, which it accepts.
[ "$("$bin/dpm-agent" --version)" = "dpm-agent $version" ] || { echo "dpm-agent --version"; exit 1; }
"$bin/dpm-agent" --check-config "$dest/etc/dpm/dpm-agent.toml" >/dev/null
grep -q "^ExecStart=/usr/bin/dpm-agent" "$dest/usr/lib/systemd/system/dpm-agent.service"
echo "installed and used from $dest"
