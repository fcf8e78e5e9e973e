// What the window says of a SatNOGS fetch: its progress, its outcome, and the satellite's
// NORAD id as the operator types it. No widgets.
#pragma once

#include "satnogs/fetch_stop.h"

#include <QString>
#include <optional>

namespace kestavo {

/// The progress dialog's text: "Listing observations… <n> so far" while listing, then
/// "<done> of <n> observations done: <heard> heard, <frames> new frames" with "; about <t>
/// left" once there is a measure.
QString fetchProgressText(const satnogs::FetchProgress& progress);

/// The status line after a fetch: what it did, or that it was stopped and what it had filed
/// by then, or why it failed.
QString fetchOutcomeText(const satnogs::StoppableFetch& fetch);

/// A NORAD catalogue number as typed: digits only (blanks around them dropped), 1 to
/// satnogs::kMaxNorad; nothing otherwise.
std::optional<int> parseNorad(const QString& text);

} // namespace kestavo
