#!/usr/bin/env bash
# Runs a command against a private PulseAudio server that needs no sound card:
#   with_pulse.sh COMMAND [ARGS...]
# The server has a null sink "cwsink" (48 kHz mono) and a mono source "cwin" remapped from its
# monitor (the capture side lists no monitor sources). A silent null source looped into the sink
# keeps the sink from running seconds ahead, so new clients get data at once. Everything lives
# in a temporary folder; the server is stopped by its process id and the folder removed however
# the command ends. The command sees PULSE_SERVER and friends and exits with its own status.
set -uo pipefail

dir=$(mktemp -d /tmp/kestavo-pulse.XXXXXX)
server_pid=""
cleanup() {
    if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
        kill -TERM "$server_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$server_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$dir/runtime" "$dir/state"
cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=cwsink rate=48000 channels=1 sink_properties=device.description=cwsink
load-module module-remap-source source_name=cwin master=cwsink.monitor channels=1 source_properties=device.description=cwin
load-module module-null-source source_name=quiet rate=48000 channels=1
load-module module-loopback source=quiet sink=cwsink latency_msec=20
PA
echo "autospawn = no" >"$dir/client.conf"

export PULSE_SERVER="unix:$dir/native"
export PULSE_RUNTIME_PATH="$dir/runtime"
export PULSE_STATE_PATH="$dir/state"
export PULSE_COOKIE="$dir/cookie"
export PULSE_CLIENTCONFIG="$dir/client.conf"
export KESTAVO_PULSE_DIR="$dir"

pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --realtime=no --high-priority=no --log-target=file:"$dir/server.log" &
server_pid=$!
export KESTAVO_PULSE_PID="$server_pid"

ready=0
for _ in $(seq 100); do
    if pactl info >/dev/null 2>&1; then ready=1; break; fi
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
if [ "$ready" != 1 ]; then
    echo "with_pulse.sh: the private sound server did not start" >&2
    cat "$dir/server.log" >&2 2>/dev/null
    exit 1
fi

"$@"
