/*
 * Works out the shift each file byte gets and applies it by plain addition. The constructor builds
 * a table of shifts and fills it. transform streams through the file, counting bytes in m_done,
 * while transformAt works at any offset. When the table is shorter than one period, transformAt
 * refills it wherever the offset falls outside it. keyIndex reports the key position reached by
 * the streamed bytes.
 */
#include "engine/bytecipher.h"

#include <algorithm>
#include <numeric>

namespace tessarin::engine {

namespace {

// Long enough that the add loop runs in long vector strides even for a one-byte period.
constexpr std::uint64_t kMinimumTableBytes = 64 * 1024;

// For period 3: ceil(65536 / 3) = 21846 periods, 65538 bytes, or the file size if that is smaller;
// never below 1, so an empty file still gets a table.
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
    // Unsigned wrap-around and the final cast give the result mod 256, so masking each weighted
    // term to a byte leaves the shift unchanged.
    unsigned shift = key(first) - ((w2 * key(first + 1)) & 0xFF) + ((w3 * key(first + 2)) & 0xFF)
        - ((w4 * key(first + 3)) & 0xFF);
    return static_cast<std::uint8_t>(shift);
}

// The period is length / gcd(length, 4): a 6-byte code repeats every 3 bytes, an 8-byte code every
// 2.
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
    // One period stepped through the key without divisions; further periods are copies of it.
    const std::uint64_t length = m_code.size();
    const std::size_t computed = static_cast<std::size_t>(std::min<std::uint64_t>(m_period, m_table.size()));
    const auto* key = reinterpret_cast<const unsigned char*>(m_code.data());
    const unsigned w2 = m_weighted ? 2 : 1, w3 = m_weighted ? 3 : 1, w4 = m_weighted ? 4 : 1;
    // Entry j uses key positions from 4j on. For firstByte 5 and length 6, (5 % 6) * 4 % 6 = 2.
    std::uint64_t step = (firstByte % length) * 4 % length;
    auto next = [&] {
        unsigned k = key[step];
        step = step + 1 == length ? 0 : step + 1;
        return k;
    };
    for (std::size_t j = 0; j < computed; ++j) {
        unsigned shift = next();
        shift -= (w2 * next()) & 0xFF;
        shift += (w3 * next()) & 0xFF;
        shift -= (w4 * next()) & 0xFF;
        // Deconvert stores the negated shift, so the same add in transformAt undoes Convert.
        m_table[j] = static_cast<std::uint8_t>(m_direction == Direction::Convert ? shift : 0u - shift);
    }
    // The last copy is partial when the table was cut to the file size.
    for (std::size_t j = computed; j < m_table.size(); j += computed)
        std::copy_n(m_table.begin(), std::min(computed, m_table.size() - j), m_table.begin() + j);
}

bool ByteCipher::tableIsPeriodic() const
{
    // Only a table of whole periods can be indexed by offset mod its size; otherwise it holds
    // valid shifts only from m_tableStart.
    return m_table.size() % m_period == 0;
}

void ByteCipher::transform(std::uint8_t* data, std::size_t size)
{
    transformAt(m_done, data, size);
    m_done += size;
}

void ByteCipher::transformAt(std::uint64_t offset, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        std::size_t phase;
        if (tableIsPeriodic()) {
            phase = static_cast<std::size_t>(offset % m_table.size());
        } else {
            // A table shorter than a period covers the file as it was measured; bytes outside it
            // (a file that grew, or a jump back) get their stretch of shifts computed afresh.
            if (offset < m_tableStart || offset >= m_tableStart + m_table.size())
                fillTable(offset);
            phase = static_cast<std::size_t>(offset - m_tableStart);
        }
        // The run ends at the table's end; the next pass wraps the phase to 0 or refills the
        // table.
        const std::size_t run = std::min<std::size_t>(size, m_table.size() - phase);
        std::uint8_t* __restrict out = data;
        const std::uint8_t* __restrict shift = m_table.data() + phase;
        for (std::size_t i = 0; i < run; ++i)
            out[i] = static_cast<std::uint8_t>(out[i] + shift[i]);
        data += run;
        size -= run;
        offset += run;
    }
}

std::int32_t ByteCipher::keyIndex() const
{
    return KeyIndexAfter(m_code.size(), m_done);
}

std::int32_t KeyIndexAfter(std::uint64_t codeLength, std::uint64_t byteCount)
{
    // For a 6-byte code after 5 bytes: 20 % 6 = 2, plus 1 gives 3.
    return static_cast<std::int32_t>((byteCount % codeLength) * 4 % codeLength + 1);
}

} // namespace tessarin::engine
