// The window's link to the telemetry archive: opened on first use, each heard line stored
// with its time and source, and a failure told to the operator once, after which the window
// goes on without the archive (every line stays in the input box).
#pragma once

#include "archive/archive_records.h"
#include "archive/telemetry_archive.h"

#include <QString>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kestavo {

class HeardArchive {
public:
    /// The archive at `path` (empty: none can be used); nothing is opened yet.
    explicit HeardArchive(std::string path);

    const std::string& path() const { return path_; }

    /// The open archive, opened (and created) now if it was not; null when it cannot be
    /// used, after telling why once.
    archive::TelemetryArchive* get();
    /// As get(), for something the operator asked for: why the archive cannot be used is
    /// told again, not only the first time.
    archive::TelemetryArchive* getAsked();

    /// Stores lines in one transaction; false, after telling why once, when they could not
    /// be stored.
    bool store(std::span<const archive::LineInput> lines);

    /// Shows the operator a message about the archive (title, text).
    std::function<void(const QString&, const QString&)> tell;
    /// Called after lines were stored.
    std::function<void()> stored;

private:
    void fail(const std::string& message);
    void tellError() const;

    std::string path_;
    std::unique_ptr<archive::TelemetryArchive> archive_;
    bool failed_ = false;
    std::string error_; // why the archive cannot be used
};

/// The lines of typed text (split at any line break; blank lines left out), filed under
/// `utcMs`.
std::vector<archive::LineInput> typedLines(const QString& text, std::int64_t utcMs);

} // namespace kestavo
