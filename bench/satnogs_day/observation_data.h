// The observations the benchmark loads into the stand-in: one satellite's CW passes spread
// evenly over each day, at a handful of stations, as SatNOGS Network lists them.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kestavo::bench {

/// The satellite's catalogue number in the stand-in's data.
inline constexpr int kBenchNorad = 99999;

/// Observation `id` of day `day` (0 for the first), the `pass`-th of `perDay` that day, its
/// audio at `payload` (a path on the stand-in, or empty for none yet).
QJsonObject benchObservation(int id, int day, int pass, int perDay, int minutes,
                             const QString& payload);

/// The media path of that observation's audio, as the Network names it.
QString benchAudioPath(int id, int day, int pass, int perDay);

} // namespace kestavo::bench
