// Listening live: a sound input captured and heard by the beacon decoder on a thread of its
// own, with a level and a spectrum for a live display.
#pragma once

#include "audio/listener.h"
#include "audio/live/waterfall_row.h"
#include "base/failure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace kestavo::audio {

/// One sound input: the id that names it across runs, and the name the user sees.
struct InputDevice {
    QByteArray id;
    QString name;
};

/// The sound inputs, in the order the sound server lists them; empty without a server.
QList<InputDevice> listInputs();

/// The input whose id is `rememberedId`, else the first one; none when there is no input.
std::optional<InputDevice> chooseInput(const QList<InputDevice>& inputs,
                                       const QByteArray& rememberedId);

/// What a live display shows, about ten times a second.
struct LiveStatus {
    float levelDb = -120;          ///< RMS level of the last tenth of a second, dB full scale
    std::vector<float> spectrumDb; ///< kWaterfallBins powers (dB) from low to high frequency
    double toneHz = 0;             ///< the tone the decoder follows, 0 while nothing is heard
    double wpm = 0;                ///< its estimate of the speed, 0 while nothing is heard
};

/// What the capture reports. Each runs on the receiver's thread, never on the capture's.
struct LiveCallbacks {
    std::function<void(const HeardLine&)> line;    ///< a beacon line, as soon as it ends
    std::function<void(const LiveStatus&)> status; ///< level, spectrum, tone and speed
    std::function<void(const QString&)> stopped;   ///< the capture ended by itself (why)
};

/// The capture: mono, 48 kHz, 16-bit blocks of about 20 ms from one input, heard by a
/// LiveHearing (a BeaconListener that hears its last minute again when it sets a station
/// aside). Capture and decoding run on the capture's own thread.
class LiveCapture {
public:
    static constexpr int kSampleRate = 48000;

    /// Reports go to `receiver`'s thread; `receiver` must outlive the capture.
    LiveCapture(QObject* receiver, LiveCallbacks callbacks, ListenHints hints = {});
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    /// Starts capturing from the input `deviceId`. A failure when there is no such input or
    /// the sound server does not start the stream: its reason a whole sentence, as the Listen
    /// panel shows it ("The sound input X could not be started: ...").
    Failure start(const QByteArray& deviceId);

    /// Stops capturing; the line under way, if the decoder hears one, is reported first.
    void stop();

    /// True from a successful start until stop() or the input going away.
    bool running() const;

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace kestavo::audio
