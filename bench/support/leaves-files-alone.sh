#!/bin/sh
# Runs a benchmark program on a folder that holds a file of its own (a short
# Syslog log, "canary.log") and checks that the run leaves that file as it
# was and leaves nothing else in the folder: the program is to work in a run
# folder of its own inside the folder it is given, and to read a --file that
# exists as it is.
#
#   leaves-files-alone.sh PROGRAM ARGS...
#   (@DIR@ in ARGS stands for the folder, @FILE@ for the file in it)
set -u
program=$1
shift
d=$(mktemp -d) || exit 1
expected=$(mktemp) || exit 1
trap 'rm -rf "$d" "$expected"' EXIT
cat > "$d/canary.log" <<'LOG'
Dec  1 00:00:01 web01 sshd[4711]: Accepted password for alice from 10.1.2.3 port 51234 ssh2
Dec  1 00:00:02 gateway sshd[4712]: Failed password for invalid user root from 10.9.8.7 port 40022 ssh2
Dec  1 00:00:02 mail01 CRON[4713]: (root) CMD (run-parts /etc/cron.hourly)
LOG
cp "$d/canary.log" "$expected"
i=0
n=$#
while [ "$i" -lt "$n" ]; do
    a=$1
    shift
    case $a in
        @DIR@) a=$d ;;
        @FILE@) a=$d/canary.log ;;
    esac
    set -- "$@" "$a"
    i=$((i + 1))
done
"$program" "$@" > "$d.out" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
    echo "the run failed ($status):"
    cat "$d.out"
fi
rm -f "$d.out"
[ "$status" -eq 0 ] || exit 1
if ! cmp -s "$d/canary.log" "$expected"; then
    echo "canary.log was changed or removed"
    exit 1
fi
left=$(ls -A "$d")
if [ "$left" != "canary.log" ]; then
    echo "the run left files behind:"
    echo "$left"
    exit 1
fi
exit 0
