// An independent model of the file format, written straight from the cipher's step-by-step rule
// (one key position at a time, KeyIndex running on), to check the engine's fast path against.
#pragma once

#include <cstdint>
#include <string>

namespace tessarin::testing {

struct ModelResult {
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
