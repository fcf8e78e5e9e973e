// What the archive keeps of the frames sent to SatNOGS DB, and what it offers to send: the
// lines the operator's own station heard (live, from its recordings, typed), never those
// heard in SatNOGS observations or read from elsewhere.
#pragma once

#include "archive/archive_records.h"

#include <cstdint>
#include <limits>
#include <string>

namespace kestavo::archive {

/// The frames asked for: not yet submitted to `db`, first heard by the operator's own
/// station between two UTC times (inclusive).
struct SubmitQuery {
    std::string db; ///< the database's root address, e.g. https://db.satnogs.org
    std::int64_t fromMs = std::numeric_limits<std::int64_t>::min();
    std::int64_t toMs = std::numeric_limits<std::int64_t>::max();
};

/// A frame the operator's own station heard, to be sent.
struct FrameToSubmit {
    FrameKey key;
    std::string text;     ///< as first heard
    std::int64_t heardMs; ///< the earliest own reception of a known time (UTC milliseconds)
};

/// A frame sent to a database, and the answer.
struct SubmissionRecord {
    FrameKey key;
    std::string db;               ///< the database's root address
    std::int64_t sentMs = 0;      ///< when it was sent (UTC milliseconds)
    std::int64_t timestampMs = 0; ///< the time it was sent with
    std::string source;           ///< the callsign it was sent under
    std::string frame;            ///< the hex it was sent as
    int status = 0;               ///< the HTTP status: 201 taken, 400 refused
    std::string detail;           ///< the server's reason for a refusal; empty when taken
};

/// Counts of what framesToSubmit() passed over.
struct SubmitSkips {
    std::int64_t timeUnknown = 0;   ///< heard only with an estimated time (a recording of
                                    ///< unknown start): a wrong timestamp misleads the database
    std::int64_t inObservation = 0; ///< also heard in a SatNOGS observation: the Network's
                                    ///< station heard it, not the operator alone
};

} // namespace kestavo::archive
