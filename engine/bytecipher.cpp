#include "engine/bytecipher.h"

#include <algorithm>
#include <numeric>

namespace tessarin::engine {

namespace {

// Long enough that the add loop runs in long vector strides even for a one-byte period.
constexpr std::uint64_t kMinimumTableBytes = 64 * 1024;

std::uint64_t TableLength(std::uint64_t period, std::uint64_t fileSize)
{
    std::uint64_t periods = std::max<std::uint64_t>(1, (kMinimumTableBytes + period - 1) / period);
    return std::max<std::uint64_t>(1, std::min(period * periods, fileSize));
}

} // namespace

std::uint8_t ByteCipher::shiftAt(std::string_view code, bool weighted, std::uint64_t j)
{
    const std::uint64_t length = code.size();
    auto key = [&](std::uint64_t step) {
        return static_cast<unsigned>(static_cast<unsigned char>(code[step % length]));
    };
    const std::uint64_t first = (j % length) * 4; // 4j mod length, computed without overflow
    const unsigned w2 = weighted ? 2 : 1, w3 = weighted ? 3 : 1, w4 = weighted ? 4 : 1;
    unsigned shift = key(first) - ((w2 * key(first + 1)) & 0xFF) + ((w3 * key(first + 2)) & 0xFF)
        - ((w4 * key(first + 3)) & 0xFF);
    return static_cast<std::uint8_t>(shift);
}

ByteCipher::ByteCipher(std::string_view code, bool weighted, Direction direction, std::uint64_t fileSize)
    : m_code(code)
    , m_weighted(weighted)
    , m_direction(direction)
    , m_period(code.size() / std::gcd<std::uint64_t>(code.size(), 4))
{
    m_table.resize(TableLength(m_period, fileSize));
    fillTable(0);
}

void ByteCipher::fillTable(std::uint64_t firstByte)
{
    m_tableStart = firstByte;
    for (std::uint64_t j = 0; j < m_table.size(); ++j) {
        std::uint8_t shift = shiftAt(m_code, m_weighted, firstByte + j);
        m_table[j] = m_direction == Direction::Convert ? shift : static_cast<std::uint8_t>(-shift);
    }
}

void ByteCipher::transform(std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t run = std::min<std::size_t>(size, m_table.size() - m_phase);
        std::uint8_t* __restrict out = data;
        const std::uint8_t* __restrict shift = m_table.data() + m_phase;
        for (std::size_t i = 0; i < run; ++i)
            out[i] = static_cast<std::uint8_t>(out[i] + shift[i]);
        data += run;
        size -= run;
        m_done += run;
        m_phase += run;
        if (m_phase == m_table.size()) {
            m_phase = 0;
            // A table shorter than a period (a file shorter than its key) only wraps if the file
            // turns out longer than it was; then the next stretch of shifts is computed afresh.
            if (m_table.size() % m_period != 0)
                fillTable(m_tableStart + m_table.size());
        }
    }
}

std::int32_t ByteCipher::keyIndex() const
{
    return KeyIndexAfter(m_code.size(), m_done);
}

std::int32_t KeyIndexAfter(std::uint64_t codeLength, std::uint64_t byteCount)
{
    return static_cast<std::int32_t>((byteCount % codeLength) * 4 % codeLength + 1);
}

} // namespace tessarin::engine
