// The Morse alphabet: letters, digits, / = ? . , - and the prosigns AR (+) and SK, which end
// an operator's message and contact.
#pragma once

#include <iterator>
#include <string_view>

namespace kestavo::audio {

/// One character and its elements, '.' for a dot and '-' for a dash. A prosign is printed
/// as its letters (`printed`) and known by a character of its own that it never prints.
struct MorseCode {
    char ch;
    std::string_view elements;
    std::string_view printed = {};
};

/// Every character the decoder can hear, in a fixed order; hex digits come first
/// (0-9 then A-F) so that a hex-only alphabet is a prefix of the full one.
inline constexpr MorseCode kMorseCodes[] = {
    {'0', "-----"},  {'1', ".----"},  {'2', "..---"}, {'3', "...--"},        {'4', "....-"},
    {'5', "....."},  {'6', "-...."},  {'7', "--..."}, {'8', "---.."},        {'9', "----."},
    {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},  {'D', "-.."},          {'E', "."},
    {'F', "..-."},   {'G', "--."},    {'H', "...."},  {'I', ".."},           {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},   {'M', "--"},    {'N', "-."},           {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},   {'S', "..."},          {'T', "-"},
    {'U', "..-"},    {'V', "...-"},   {'W', ".--"},   {'X', "-..-"},         {'Y', "-.--"},
    {'Z', "--.."},   {'/', "-..-."},  {'=', "-...-"}, {'?', "..--.."},       {'.', ".-.-.-"},
    {',', "--..--"}, {'-', "-....-"}, {'+', ".-.-."}, {'*', "...-.-", "SK"},
};

inline constexpr int kMorseCount = static_cast<int>(std::size(kMorseCodes));
/// The first kHexCount entries are the hex digits.
inline constexpr int kHexCount = 16;

/// Index of a character in kMorseCodes, or -1.
constexpr int morseIndex(char c) {
    for (int i = 0; i < kMorseCount; ++i)
        if (kMorseCodes[i].ch == c)
            return i;
    return -1;
}

} // namespace kestavo::audio
