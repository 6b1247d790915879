#!/usr/bin/env bash
# The bash completion of dpm-cli: what it offers for a table of command lines,
# and that it offers every command and option the program's usage names.
# Usage: completion_test.sh COMPLETION_SCRIPT DPM_CLI
set -uo pipefail
script=$1
cli=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source /usr/share/bash-completion/bash_completion || exit 1
source "$script" || exit 1

# The COM names come from dpm-cli's own port map: two entries of DPM_PORTS,
# and no map file of the user's.
export XDG_CONFIG_HOME=$tmp/config DPM_PORTS="COM12=$tmp/a;COM3=$tmp/b"
mkdir -p "$tmp/journals" "$tmp/config"
touch "$tmp/day.csv" "$tmp/backup.json" "$tmp/book.xlsx"

# The words offered for LINE (the word under the cursor is its last one, empty after a space).
complete_line() {
    COMP_LINE=$cli${1#dpm-cli} COMP_POINT=${#COMP_LINE}
    # As bash splits them: "--rs485=1,2" is three words, "=" one of them.
    local raw w
    read -r -a raw <<<"$COMP_LINE"
    COMP_WORDS=()
    for w in "${raw[@]}"; do
        if [[ $w == ?*=* ]]; then COMP_WORDS+=("${w%%=*}" "=" "${w#*=}"); else COMP_WORDS+=("$w"); fi
    done
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _dpm_cli dpm-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

failures=0
# LINE | words that must be offered | words that must not
while IFS='|' read -r line must must_not; do
    [[ -z $line ]] && continue
    got=" $(complete_line "$line")"
    for w in $must; do
        [[ $got == *" $w "* ]] || { echo "'$line': $w missing from:$got"; ((failures++)); }
    done
    for w in $must_not; do
        [[ $got != *" $w "* ]] || { echo "'$line': $w offered:$got"; ((failures++)); }
    done
done <<EOF
dpm-cli p|poll pq params|read records
dpm-cli --port COM1 --baud 9600 |read write poll check pq scan harmonics params records|
dpm-cli params |read write diff|records
dpm-cli params write -|--dry-run --address|--json
dpm-cli params read -|--json|--dry-run
dpm-cli --device /dev/x --addr 3 poll --|--interval --journal --xlsx --timeout|--bauds --dry-run
dpm-cli scan --b|--baud --bauds|
dpm-cli --gap 20 p|poll pq params|
dpm-cli --tcp h:502 --m|--mbap|--device
dpm-cli --device /dev/x --r|--rs485|--low-latency
dpm-cli --device /dev/x --l|--low-latency|
dpm-cli --rs485=1,2 --low-latency p|poll pq params|
dpm-cli --rs485=1,2 poll --|--interval --journal|--nominal
dpm-cli --tcp h:502 --gap 20 records -|--gap --out|--bauds
dpm-cli pq $tmp/day.csv -|--nominal|--gap
dpm-cli --gap ||COM12 poll --json 9600
dpm-cli --baud 1|1200 19200 115200|9600 38400
dpm-cli scan --bauds 9600,1|9600,1200 9600,19200 9600,115200|1200
dpm-cli write 0x100 1 --kind |int32 float|int16
dpm-cli read 0 2 --kind |int16 int32 float|
dpm-cli harmonics --phase |A B C|
dpm-cli --port COM1|COM12|COM3
dpm-cli --port com|COM12 COM3|
dpm-cli --device |$tmp/a $tmp/b|COM12
dpm-cli --device $tmp/d|$tmp/day.csv|
dpm-cli records --out $tmp/b|$tmp/backup.json $tmp/book.xlsx|
dpm-cli poll --xlsx $tmp/|$tmp/book.xlsx $tmp/journals|$tmp/day.csv
dpm-cli poll --journal $tmp/|$tmp/journals|$tmp/day.csv
dpm-cli pq $tmp/|$tmp/day.csv $tmp/journals|$tmp/backup.json
dpm-cli params diff $tmp/|$tmp/backup.json|$tmp/day.csv
dpm-cli params diff $tmp/backup.json $tmp/||$tmp/backup.json
EOF

# Every command and option of the usage is offered somewhere.
usage=$("$cli" --help) || exit 1
commands=$(sed '/^Options:/q' <<<"$usage" | sed -nE 's/^ *(dpm-cli (\.\.\. )?)?([a-z]+) .*/\3/p')
offered=" $(complete_line "dpm-cli ")"
options=""
for c in "" $commands "params read" "params write" "params diff"; do
    [[ -n $c && $offered != *" ${c%% *} "* ]] && { echo "command $c not offered"; ((failures++)); }
    options+=" $(complete_line "dpm-cli $c -")"
done
[[ $(wc -w <<<"$commands") -ge 9 ]] || { echo "commands read from the usage: $commands"; ((failures++)); }
for o in $(sed -n '/^Options:/,/^$/p' <<<"$usage" | grep -oE '^ +(-h, )?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'); do
    [[ "$options " == *" $o "* ]] || { echo "option $o not offered"; ((failures++)); }
done

[[ $failures -eq 0 ]] && echo "completion: all cases pass"
exit $((failures > 0))
