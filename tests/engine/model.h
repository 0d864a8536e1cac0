// An independent model of the file format, written straight from the cipher's step-by-step rule
// (one key position at a time, KeyIndex running on), to check the engine's fast path against.
#pragma once

#include <cstdint>
#include <string>

namespace tessarin::testing {

struct ModelResult
{
    std::string bytes;
    std::int32_t keyIndex;
};

inline ModelResult ModelCipher(std::string data, const std::string& code, bool weighted, bool convert)
{
    const std::int32_t codeLen = static_cast<std::int32_t>(code.size());
    std::int32_t keyIndex = 1;
    auto advance = [&] { keyIndex = keyIndex >= codeLen ? 1 : keyIndex + 1; };
    for (char& c : data) {
        std::uint8_t b = static_cast<std::uint8_t>(c);
        int w = 1;
        std::uint8_t k = static_cast<std::uint8_t>(code[keyIndex - 1]);
        b = convert ? b + k : b - k;
        advance();
        for (int step = 2; step <= 4; ++step) {
            if (weighted)
                ++w;
            k = static_cast<std::uint8_t>(code[keyIndex - 1]);
            std::uint8_t p = static_cast<std::uint8_t>(w * k);
            bool add = (step % 2 == 1) == convert;
            b = add ? b + p : b - p;
            advance();
        }
        c = static_cast<char>(b);
    }
    return { data, keyIndex };
}

} // namespace tessarin::testing

namespace tessarin::testing {

// The record exchange as a loop over 4-byte records: a partial last record is written whole, its
// missing places keeping what the record buffer held (the record before it, or startBuffer's
// little-endian bytes).
inline std::string ModelExchange(const std::string& data, bool convert, std::int32_t startBuffer)
{
    const std::int64_t d = (static_cast<std::int64_t>(data.size()) + 3) / 4;
    const std::int64_t h = convert ? (d + 1) / 2 : d / 2;
    unsigned char buffer[4];
    for (int i = 0; i < 4; ++i)
        buffer[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(startBuffer) >> (8 * i));
    std::string out;
    auto copy = [&](std::int64_t record) {
        for (std::int64_t i = 0; i < 4 && record * 4 + i < static_cast<std::int64_t>(data.size()); ++i)
            buffer[i] = static_cast<unsigned char>(data[record * 4 + i]);
        out.append(reinterpret_cast<const char*>(buffer), 4);
    };
    for (std::int64_t i = h; i < d; ++i)
        copy(i);
    for (std::int64_t i = 0; i < h; ++i)
        copy(i);
    return out;
}

} // namespace tessarin::testing
