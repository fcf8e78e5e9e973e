// The observations' audio on disk: where it is kept, under what name, and a download that
// becomes the cached file only when it came whole and is Ogg audio that reads to its end.
#pragma once

#include "base/failure.h"
#include "satnogs/http_client.h"

#include <QUrl>
#include <cstdint>
#include <string>

namespace kestavo::satnogs {

/// $XDG_CACHE_HOME/kestavo_cw/satnogs, or ~/.cache/kestavo_cw/satnogs when that variable is
/// unset or not absolute; empty when neither it nor HOME gives a folder.
std::string defaultCacheFolder();

/// The cached name of an observation's audio: the link's own file name when it is the
/// Network's "satnogs_<id>_<time>.ogg" for this observation (letters, digits, '-', '_', '.'
/// only), else "satnogs_<id>.ogg".
std::string audioFileName(std::int64_t id, const QUrl& audio);

/// A failure ("cannot hear" the file) when a downloaded file is not whole Ogg audio, its
/// reason saying why ("an HTML page was served in place of the audio", "the Ogg audio is
/// damaged: ..."); none when it is.
Failure oggProblem(const std::string& path, const QByteArray& contentType);

/// What fetching one observation's audio gave.
struct CachedAudio {
    std::string path; ///< the cached file; empty on failure
    /// Why it could not be fetched, said whole after the fetch's own "cannot fetch its audio:
    /// "; none on success. "cannot create the folder" the cache; the HTTP client's failure
    /// (the address it failed at and why, or the download's file that cannot be written); or
    /// the address, the reason saying what was wrong with what came.
    Failure failure;
    bool downloaded = false; ///< false when it was already in the cache
    /// The download was cancelled (the failure says so): what came of it stays in the
    /// ".part" file, never heard, fetched afresh by the next run.
    bool cancelled = false;
};

/// How long a download's ".part" file may lie unwritten before it is taken for one left by a
/// run that was killed (milliseconds): a day, far beyond a download under way, which writes
/// at least once per stall timeout (an hour at most) and is given up after three of them.
inline constexpr std::int64_t kLeftDownloadAgeMs = 24 * 3'600'000;

/// Removes the ".part" files in `folder` last written more than kLeftDownloadAgeMs ago:
/// downloads a killed run left, never heard. Another run's download under way is left alone.
void removeLeftDownloads(const std::string& folder);

/// The audio of observation `id` at `audio` in `folder`: the cached file when there is one,
/// else downloaded to "<name>.part", checked, and renamed. A failed download leaves nothing
/// behind, so the next run fetches it again; a cancelled one leaves its ".part" as it stands.
CachedAudio fetchAudio(HttpClient& http, std::int64_t id, const QUrl& audio,
                       const std::string& folder);

} // namespace kestavo::satnogs
