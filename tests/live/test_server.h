// The private sound server that tests/live/with_pulse.sh starts, as the tests and the latency
// probe see it.
#pragma once

#include <QProcess>
#include <QtGlobal>

/// True when running under with_pulse.sh.
inline bool haveServer() { return qEnvironmentVariableIsSet("KESTAVO_PULSE_DIR"); }

/// The capture streams open on the server.
inline int captureStreams() {
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "source-outputs"});
    pactl.waitForFinished(5000);
    const QByteArray out = pactl.readAllStandardOutput().trimmed();
    return out.isEmpty() ? 0 : int(out.count('\n')) + 1;
}
