// The main window's SatNOGS fetch: the satellite asked for once and remembered, the fetch
// into the window's archive, and its outcome on the status line and in the history window.
#include "app/history/history_window.h"
#include "app/main_window/form1.h"
#include "app/main_window/satnogs_fetch.h"
#include "app/models/fetch_text.h"
#include "app/models/user_settings.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>

namespace kestavo {

namespace {

// Where the satellite's NORAD id is remembered, in the user's own settings.
const char* const kNoradKey = "satnogs/norad";

} // namespace

void Form1::wireSatnogs() {
    satnogs_ = new SatnogsFetch(this);
    satnogs_->onFinished = [this](const satnogs::StoppableFetch& fetch) {
        Text7->setText(fetchOutcomeText(fetch));
        if (history_)
            history_->refresh();
    };
    askNorad = [this] { return askNoradDialog(); };
}

std::optional<int> Form1::askNoradDialog() {
    bool ok = false;
    const QString text =
        QInputDialog::getText(this, QStringLiteral("Fetch from SatNOGS"),
                              QStringLiteral("NORAD catalogue number of the satellite:"),
                              QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return std::nullopt;
    const std::optional<int> norad = parseNorad(text);
    if (!norad)
        Text7->setText(QStringLiteral("\"%1\" is not a NORAD catalogue number.").arg(text));
    return norad;
}

void Form1::fetchFromSatnogs() {
    if (satnogs_->busy()) {
        if (QProgressDialog* dialog = satnogs_->progressDialog())
            dialog->raise();
        return;
    }
    QSettings settings = userSettings();
    std::optional<int> norad = parseNorad(settings.value(kNoradKey).toString());
    if (!norad) {
        norad = askNorad ? askNorad() : std::nullopt;
        if (!norad)
            return;
        settings.setValue(kNoradKey, *norad);
    }
    if (!archive_->getAsked())
        return;
    if (!satnogs_->start(*norad, archive_->path()))
        Text7->setText(QStringLiteral("Cannot fetch from SatNOGS: no folder for the audio "
                                      "(neither XDG_CACHE_HOME nor HOME is set)."));
}

} // namespace kestavo
