#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb on a display the server picks itself), so
# window tests can run side by side; the server stops with the command. Listing a test
# binary's tests needs no server.
set -u
case " $* " in
    *" --gtest_list_tests "*) exec "$@" ;;
esac
ready=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$ready" 2>/dev/null &
server=$!
for _ in $(seq 1 3000); do
    [ -s "$ready" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.01
done
display=$(head -n 1 "$ready")
rm -f "$ready"
if [ -z "$display" ]; then
    echo "with-xvfb: the X server did not start" >&2
    kill "$server" 2>/dev/null
    exit 1
fi
DISPLAY=":$display" KV_WINDOW_TEST=1 "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
