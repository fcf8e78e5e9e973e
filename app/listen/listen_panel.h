// The "Listen" panel: picks a sound input, shows its level, a waterfall with the tone being
// followed and the estimated speed, and hands each beacon line heard to the window as soon as
// it ends. Modeless; closing it stops listening.
#pragma once

#include "heard/line_sources.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kestavo::audio {
class LiveCapture;
struct LiveStatus;
struct HeardLine;
} // namespace kestavo::audio

namespace kestavo {

class WaterfallView;

/// A line heard live: as heard, when its first character was sent (UTC milliseconds, by the
/// clock when listening started and the samples since), and the input's name.
struct LiveLine {
    const audio::HeardLine& heard;
    std::int64_t utcMs;
    QString input;
};

class ListenPanel : public QWidget {
public:
    /// `onLine` receives each heard line, on the user interface thread.
    explicit ListenPanel(std::function<void(const LiveLine&)> onLine, QWidget* parent = nullptr);
    ~ListenPanel() override;

    /// Lists the sound inputs again and selects the remembered one, else the first.
    void refreshInputs();

    /// Starts listening on the selected input; false, with the reason shown, when it cannot.
    bool startListening();

    /// Stops listening; the line under way, if any, is handed over first.
    void stopListening();

    bool listening() const;

    /// The remembered input's id, in the user's settings.
    static QByteArray rememberedInput();

    QComboBox* inputs = nullptr;
    QProgressBar* level = nullptr;
    WaterfallView* waterfall = nullptr;
    QLabel* speed = nullptr;
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QLabel* message = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showStatus(const audio::LiveStatus& status);
    void ended(const QString& why);
    void updateButtons();

    std::function<void(const LiveLine&)> onLine_;
    heard::HeardSource source_ = heard::HeardSource::live(0, {}); // the input listened to
    QString input_;                                               // its name, as shown
    std::unique_ptr<audio::LiveCapture> capture_;
};

} // namespace kestavo
