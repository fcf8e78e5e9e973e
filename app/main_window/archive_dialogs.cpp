/*
 * Asks the operator for a moment in UTC through a modal dialog and hands the answer back as
 * milliseconds since the Unix epoch. The two public functions supply only wording, button captions
 * and an object name; the shared helper builds the dialog, runs it and reads the field, so a
 * change there reaches both questions. Nothing is kept between calls.
 */
#include "app/main_window/archive_dialogs.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kestavo {

namespace {

// A dialog with a text, a UTC date-time field and two buttons; the field's time, or empty
// when the second button (or Escape) closes it.
std::optional<std::int64_t> askUtc(QWidget* parent, const QString& title, const QString& text,
                                   std::int64_t initialMs, const QString& accept,
                                   const QString& reject, const char* name) {
    QDialog dialog(parent);
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* field =
        new QDateTimeEdit(QDateTime::fromMSecsSinceEpoch(initialMs, QTimeZone::utc()), &dialog);
    field->setObjectName(QStringLiteral("utcTime"));
    // Makes typed digits count as UTC rather than the machine's local time. The 'UTC' in the
    // display format is quoted literal text and converts nothing.
    field->setTimeSpec(Qt::UTC);
    field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    field->setCalendarPopup(true);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(accept, QDialogButtonBox::AcceptRole);
    buttons->addButton(reject, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The dialog is closed but not yet destroyed, so its child field can still be read. An
    // initialMs of 0, accepted untouched, shows 1970-01-01 00:00:00 and returns 0, which is a
    // valid time and not an empty result.
    return field->dateTime().toMSecsSinceEpoch();
}

} // namespace

std::optional<std::int64_t> askInputTime(QWidget* parent, std::int64_t nowMs) {
    return askUtc(parent, QStringLiteral("Add input to archive"),
                  QStringLiteral("File the lines of the input box in the telemetry archive as "
                                 "sent at this time (UTC):"),
                  nowMs, QStringLiteral("Add"), QStringLiteral("Cancel"), "askInputTime");
}

// Rejecting is an answer here, not a cancellation: the result is empty and the caller carries on
// with its guess.
std::optional<std::int64_t> askRecordingStart(QWidget* parent, const QString& fileName,
                                              std::int64_t guessMs) {
    return askUtc(parent, QStringLiteral("Open recording"),
                  QStringLiteral("Neither the name nor the contents of %1 tell when it was "
                                 "recorded. When did it start (UTC)? Its file time, less its "
                                 "length, is filled in; kept as it is, the times of its lines "
                                 "are marked approximate.")
                      .arg(fileName),
                  guessMs, QStringLiteral("Use this time"), QStringLiteral("Keep as approximate"),
                  "askRecordingStart");
}

} // namespace kestavo
