// The byte cipher: every byte is shifted by four key bytes taken cyclically from the code, in the
// unweighted ("Original") or the weighted form.
// The format these rules produce is written down in doc/file-format.md.
#pragma once

#include "engine/runsettings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::engine {

// Streams the shifts of one file. Byte j of the file is shifted by
// S(j) = k(4j) - w2*k(4j+1) + w3*k(4j+2) - w4*k(4j+3) (mod 256), k(t) = code[t mod length], with
// weights (2, 3, 4) in the weighted form and (1, 1, 1) otherwise; S repeats every
// length / gcd(length, 4) bytes, so one period (widened for long vector runs, never longer than the
// file) is computed up front and the bytes are streamed through a plain add.
class ByteCipher
{
public:
    // code must not be empty; fileSize bounds the table.
    ByteCipher(std::string_view code, bool weighted, Direction direction, std::uint64_t fileSize);

    // Transforms the next size bytes of the file in place.
    void transform(std::uint8_t* data, std::size_t size);
    // Transforms size bytes that lie at offset in the file, wherever the stream stands.
    void transformAt(std::uint64_t offset, std::uint8_t* data, std::size_t size);

    // The 1-based position in the code of the key byte the next step would use.
    std::int32_t keyIndex() const;

    // The shift of byte j, straight from the formula.
    static std::uint8_t shiftAt(std::string_view code, bool weighted, std::uint64_t j);

private:
    void fillTable(std::uint64_t firstByte);
    bool tableIsPeriodic() const;

    std::string_view m_code; // the caller's code, which outlives the cipher
    bool m_weighted;
    Direction m_direction;
    std::uint64_t m_period;
    std::vector<std::uint8_t> m_table; // shifts for this direction of the bytes from m_tableStart on
    std::uint64_t m_tableStart = 0;
    std::uint64_t m_done = 0;
};

// The KeyIndex a file of byteCount bytes leaves behind: four key positions per byte, from 1.
std::int32_t KeyIndexAfter(std::uint64_t codeLength, std::uint64_t byteCount);

} // namespace tessarin::engine
