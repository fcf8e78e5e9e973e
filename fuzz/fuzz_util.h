// Shared by the fuzz targets: turning bytes into text, and failing on a broken property.
#pragma once

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kestavo::fuzz {

/// The input as UTF-16 code units, lone surrogates and all.
inline QString utf16(const std::uint8_t* data, std::size_t size) {
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * 2);
    return text;
}

/// Stops the run: a property that must always hold does not.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char* what) {
    if (!ok)
        broken(what);
}

} // namespace kestavo::fuzz
