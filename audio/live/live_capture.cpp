// Capturing a sound input on a thread of its own and hearing it there.
#include "audio/live/live_capture.h"

#include "audio/live/sound_server_exit.h"
#include "audio/live_hearing.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace kestavo::audio {

namespace {

// About 20 ms of 16-bit mono samples per block.
constexpr int kBlockBytes = LiveCapture::kSampleRate / 50 * 2;
// A status report every tenth of a second; its spectrum looks at the last 2,048 samples.
constexpr std::size_t kStatusSamples = LiveCapture::kSampleRate / 10;
// At 48 kHz this is about 43 ms, so a report's spectrum covers less than half of its tenth of a
// second, while its level covers all of it.
constexpr std::size_t kSpectrumSamples = 2048;
// An input that delivers nothing for this long has gone away (a sound server that stops
// does not always say so).
constexpr qint64 kSilentInputMs = 3000;

// Messages about a missing or silent input show its id, since there may be no device left to ask
// for a description.
QString inputName(const QByteArray& id) {
    return QString::fromUtf8(id);
}

// The sound server's inputs, noting that the server has been used.
QList<QAudioDevice> audioInputs() {
    noteSoundServerUsed();
    return QMediaDevices::audioInputs();
}

} // namespace

QList<InputDevice> listInputs() {
    QList<InputDevice> inputs;
    for (const QAudioDevice& device : audioInputs())
        inputs.append({device.id(), device.description()});
    return inputs;
}

std::optional<InputDevice> chooseInput(const QList<InputDevice>& inputs,
                                       const QByteArray& rememberedId) {
    // An empty remembered id matches nothing, so a first run falls through to the front of the
    // list.
    for (const InputDevice& input : inputs)
        if (!rememberedId.isEmpty() && input.id == rememberedId)
            return input;
    if (inputs.isEmpty())
        return std::nullopt;
    return inputs.front();
}

// The capture's state and the work done on its thread. LiveCapture's methods post to `context` and
// wait for the result, so opening, reading, decoding and closing run one after another on that
// thread and need no lock.
struct LiveCapture::Worker {
    QThread thread;
    // The thread that built the capture; the destructor moves `context` back to it.
    QThread* home = nullptr;
    QObject* context = nullptr; // lives on `thread`; every member below is used there only
    QPointer<QObject> receiver;
    LiveCallbacks callbacks;
    ListenHints hints;
    // Atomic because running() reads it from the caller's thread while the capture's thread writes
    // it.
    std::atomic<bool> running{false};

    QAudioSource* source = nullptr;
    // Belongs to `source` and goes away with it.
    QPointer<QIODevice> io;
    QTimer* watchdog = nullptr;
    std::unique_ptr<LiveHearing> listener;
    QByteArray deviceId;
    QByteArray carry; // an odd byte left over from the last read
    std::vector<float> samples;
    std::vector<float> recent; // the last kSpectrumSamples samples, oldest first
    std::size_t sinceStatus = 0;
    double sumSquares = 0;
    QElapsedTimer sinceData;

    // Queued, so the capture never waits for the receiver. The callables passed here own copies of
    // the callback and its data, because they run after the calling function has returned.
    template <typename F> void report(F&& f) {
        if (receiver)
            QMetaObject::invokeMethod(receiver.data(), std::forward<F>(f), Qt::QueuedConnection);
    }

    void deliverLines() {
        if (!listener)
            return;
        for (HeardLine& line : listener->takeLines())
            if (callbacks.line)
                report([cb = callbacks.line, line = std::move(line)] { cb(line); });
    }

    // Expects the capture before it to be closed. On failure `error` is filled, nothing stays open
    // and `running` stays false.
    bool open(const QByteArray& id, QString* error) {
        const QList<QAudioDevice> devices = audioInputs();
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const QAudioDevice& d) { return d.id() == id; });
        if (found == devices.end()) {
            *error =
                devices.isEmpty()
                    ? QStringLiteral("No sound input is available: is a sound server running?")
                    : QStringLiteral("The sound input %1 is not available.").arg(inputName(id));
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        source = new QAudioSource(*found, format);
        // 48000 / 50 * 2 = 1,920 bytes, or 960 samples. The size has to be set before start() to
        // take effect.
        source->setBufferSize(kBlockBytes);
        io = source->start();
        if (!io || source->error() != QAudio::NoError) {
            *error = QStringLiteral("The sound input %1 could not be started.")
                         .arg(found->description());
            close();
            return false;
        }
        deviceId = id;
        listener = std::make_unique<LiveHearing>(kSampleRate, hints);
        // A byte left from an earlier input would pair with the wrong half of each new sample.
        carry.clear();
        // The size matters here: noteForStatus() takes its window length from it. The zeros reach
        // no spectrum, as at least 4,800 samples come in before the first report.
        recent.assign(kSpectrumSamples, 0.0f);
        sinceStatus = 0;
        sumSquares = 0;
        sinceData.start();
        QObject::connect(io, &QIODevice::readyRead, context, [this] { readAvailable(); });
        QObject::connect(source, &QAudioSource::stateChanged, context, [this](QAudio::State s) {
            if (s == QAudio::StoppedState && source && source->error() != QAudio::NoError)
                end(QStringLiteral("The sound input stopped (%1); listening has ended.")
                        .arg(errorText(source->error())));
        });
        watchdog = new QTimer;
        watchdog->setInterval(250);
        // Reading first lets data that raised no signal count as a sign of life, since
        // readAvailable() restarts `sinceData`. Checked every 250 ms, a silent input is noticed
        // soon after its three seconds are over.
        QObject::connect(watchdog, &QTimer::timeout, context, [this] {
            readAvailable();
            if (running && sinceData.elapsed() > kSilentInputMs)
                end(QStringLiteral("The sound input %1 delivers no more sound; listening has "
                                   "ended.")
                        .arg(inputName(deviceId)));
        });
        watchdog->start();
        running = true;
        return true;
    }

    static QString errorText(QAudio::Error e) {
        switch (e) {
        case QAudio::OpenError:
            return QStringLiteral("it could not be opened");
        case QAudio::IOError:
            return QStringLiteral("it could not be read");
        case QAudio::UnderrunError:
            return QStringLiteral("no data arrived in time");
        case QAudio::FatalError:
            return QStringLiteral("it is no longer available");
        case QAudio::NoError:
            break;
        }
        return QStringLiteral("an unknown error");
    }

    void readAvailable() {
        if (!running || !io)
            return;
        QByteArray bytes = io->readAll();
        if (bytes.isEmpty())
            return;
        sinceData.restart();
        // A read may end in the middle of a sample. Five bytes give two samples and carry one;
        // three more bytes then make four, giving two samples and an empty carry.
        bytes.prepend(carry);
        const qsizetype whole = bytes.size() / 2 * 2;
        carry = bytes.mid(whole);
        samples.resize(std::size_t(whole / 2));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // The low byte comes first. Going through unsigned bytes keeps a low byte of 0x80 or
            // more from spreading its sign into the high one. Bytes 00 80 make -32768, which
            // becomes -1.0.
            const auto lo = std::uint8_t(bytes[qsizetype(2 * i)]);
            const auto hi = std::uint8_t(bytes[qsizetype(2 * i + 1)]);
            samples[i] = float(std::int16_t(std::uint16_t(lo | (hi << 8)))) / 32768.0f;
        }
        listener->push(samples.data(), samples.size());
        deliverLines();
        noteForStatus();
    }

    void noteForStatus() {
        for (float x : samples)
            sumSquares += double(x) * x;
        // A block at least as long as the window replaces it whole. A shorter one, say 960
        // samples, rotates the oldest 960 to the end and overwrites them there, which keeps the
        // order oldest first.
        if (samples.size() >= recent.size()) {
            std::copy(samples.end() - std::ptrdiff_t(recent.size()), samples.end(), recent.begin());
        } else {
            std::rotate(recent.begin(), recent.begin() + std::ptrdiff_t(samples.size()),
                        recent.end());
            std::copy(samples.begin(), samples.end(),
                      recent.end() - std::ptrdiff_t(samples.size()));
        }
        sinceStatus += samples.size();
        // Blocks of 960 samples give a report on every fifth one; a longer block gives a single
        // report averaged over all its samples. Past this point the divisor below cannot be zero.
        if (sinceStatus < kStatusSamples)
            return;
        LiveStatus status;
        const double meanSquare = sumSquares / double(sinceStatus);
        // A mean square of 0.25 gives about -6 dB; digital silence is held at -120 dB instead of
        // minus infinity.
        status.levelDb = float(10 * std::log10(std::max(meanSquare, 1e-12)));
        status.spectrumDb = waterfallRow(recent.data(), recent.size(), kSampleRate);
        status.toneHz = listener->toneHz();
        status.wpm = listener->wpm();
        sinceStatus = 0;
        sumSquares = 0;
        if (callbacks.status)
            report([cb = callbacks.status, status = std::move(status)] { cb(status); });
    }

    // Ends the capture: what the decoder still holds is finished and reported.
    void finishListening() {
        // Makes a second call harmless, for instance stop() after the input has already ended by
        // itself.
        if (!running)
            return;
        // The order counts: readAvailable() does nothing once `running` is false, finish() may
        // complete one more line, and close() destroys the listener that holds it.
        readAvailable();
        running = false;
        listener->finish();
        deliverLines();
        close();
    }

    // Ends a capture that nobody asked to stop. The reason is posted after the last lines, so the
    // receiver gets those first, and the check of `running` keeps it from being reported twice.
    void end(const QString& why) {
        if (!running)
            return;
        // The input failed: what it still holds cannot be read.
        io = nullptr;
        finishListening();
        if (callbacks.stopped)
            report([cb = callbacks.stopped, why] { cb(why); });
    }

    // Also clears up after an open() that failed halfway, when the watchdog and the listener are
    // still null.
    void close() {
        delete watchdog;
        watchdog = nullptr;
        if (source) {
            source->disconnect();
            source->stop();
            delete source;
        }
        source = nullptr;
        io = nullptr;
        listener.reset();
    }
};

LiveCapture::LiveCapture(QObject* receiver, LiveCallbacks callbacks, ListenHints hints)
    : worker_(std::make_unique<Worker>()) {
    worker_->home = QThread::currentThread();
    worker_->receiver = receiver;
    worker_->callbacks = std::move(callbacks);
    worker_->hints = hints;
    worker_->context = new QObject;
    // Calls posted to `context` run in the event loop of the thread it lives on, so the move is
    // what brings the work to the capture's thread.
    worker_->context->moveToThread(&worker_->thread);
    worker_->thread.setObjectName(QStringLiteral("live capture"));
    worker_->thread.start();
}

// Must not run on the capture's own thread, where the blocking call would wait for itself. An
// object can only be pushed away by the thread it lives on, so `context` is sent home from inside
// the call and deleted once the thread has ended.
LiveCapture::~LiveCapture() {
    Worker* w = worker_.get();
    QMetaObject::invokeMethod(
        w->context,
        [w] {
            w->finishListening();
            w->context->moveToThread(w->home);
        },
        Qt::BlockingQueuedConnection);
    w->thread.quit();
    w->thread.wait();
    delete w->context;
}

Failure LiveCapture::start(const QByteArray& deviceId) {
    Worker* w = worker_.get();
    bool ok = false;
    QString why;
    // Blocking until the call is done is what allows `ok` and `why` to be captured by reference.
    QMetaObject::invokeMethod(
        w->context,
        [&] {
            // A capture under way is finished and its lines reported before the new input is
            // tried; if that one fails, the old one stays closed.
            if (w->running)
                w->finishListening();
            ok = w->open(deviceId, &why);
        },
        Qt::BlockingQueuedConnection);
    Failure failure;
    if (!ok)
        failure.reason = why.toStdString();
    return failure;
}

// On return the last lines have been posted, but their callbacks run only when the receiver's
// event loop gets to them.
void LiveCapture::stop() {
    Worker* w = worker_.get();
    QMetaObject::invokeMethod(
        w->context, [w] { w->finishListening(); }, Qt::BlockingQueuedConnection);
}

bool LiveCapture::running() const {
    return worker_->running;
}

} // namespace kestavo::audio
