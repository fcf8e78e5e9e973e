// Putting lines heard from the beacon's audio into the input box.
#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace kestavo {

/// Appends `lines` at the end of `box` as one edit (so one change of the box decodes them,
/// as a paste would), each on a line of its own after what the box already holds and each
/// ending with a line break. The box's own cursor does not move.
void appendHeardLines(QPlainTextEdit* box, const QStringList& lines);

} // namespace kestavo
