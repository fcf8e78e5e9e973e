// A recording's metadata through libsndfile: SFC_GET_BROADCAST_INFO for a WAV's bext chunk,
// SF_STR_DATE for the DATE comment.
#include "audio/sound/recording_metadata.h"

#include <sndfile.h>

#include <cstring>

namespace kestavo::audio {

namespace {

// A fixed-width field of the bext chunk, which need not end in a NUL.
std::string fixedField(const char* field, std::size_t width) {
    std::size_t n = 0;
    while (n < width && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

} // namespace

Failure readRecordingMetadata(const std::string& path, RecordingMetadata& out) {
    out = {};
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {"cannot read", path, sf_strerror(nullptr)};
    if (info.samplerate > 0 && info.frames > 0)
        out.seconds = static_cast<double>(info.frames) / info.samplerate;
    SF_BROADCAST_INFO bext;
    std::memset(&bext, 0, sizeof bext);
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &bext, sizeof bext) == SF_TRUE) {
        out.originationDate = fixedField(bext.origination_date, sizeof bext.origination_date);
        out.originationTime = fixedField(bext.origination_time, sizeof bext.origination_time);
    }
    if (const char* date = sf_get_string(file, SF_STR_DATE))
        out.dateComment = date;
    sf_close(file);
    return {};
}

} // namespace kestavo::audio
