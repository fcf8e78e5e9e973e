// Reading one frame field as a hexadecimal number.
#pragma once

#include <QStringView>
#include <cstdint>

namespace kestavo {

/// Reads a field as hexadecimal: one optional "0X" or "&H" prefix (either case), then the
/// hex digits that stand at the start. One to four digits read as a 16-bit two's-complement
/// number, five to eight as a 32-bit one. No digit, or more than eight, gives 0. Never fails.
std::int32_t parseHexField(QStringView text);

} // namespace kestavo
