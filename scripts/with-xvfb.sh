#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb), so window tests can run side by side;
# the server stops with the command. Displays are taken from 100 up (from a point that depends
# on this process), never the low ones a desktop or JUCE's default ":0.0" would reach. Listing a
# test binary's tests needs no server.
set -u
case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac
ready=$(mktemp)
server=""
display=""
for attempt in $(seq 0 63); do
    number=$((100 + ($$ * 7 + attempt * 13) % 900))
    : >"$ready"
    Xvfb ":$number" -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$ready" 2>/dev/null &
    server=$!
    # Until the server names its display, or gives up; a minute is far more than a start takes.
    deadline=$((SECONDS + 60))
    until [ -s "$ready" ]; do
        kill -0 "$server" 2>/dev/null || break
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.01
    done
    display=$(head -n 1 "$ready")
    [ -n "$display" ] && break
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
done
rm -f "$ready"
if [ -z "$display" ]; then
    echo "with-xvfb: no X server would start" >&2
    exit 1
fi
DISPLAY=":$display" KV_WINDOW_TEST=1 "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
