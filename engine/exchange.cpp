// The record exchange. The file is copied record by record in exchanged order, as the format
// defines it, but in large chunks of consecutive records: one resilient access per chunk rather
// than one per 4-byte record, with the same retry, report and prompt rules.
#include "engine/exchange.h"

#include "fileio/records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tessarin::engine {

namespace {

using Record = std::array<std::uint8_t, kExchangeRecordSize>;

// 256 Ki records, 1 MiB: large enough that the per-access cost vanishes, small enough for memory.
constexpr std::int64_t kChunkRecords = 256 * 1024;

Record LittleEndianBytes(std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    return { static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24) };
}

class RecordCopy
{
public:
    RecordCopy(const std::string& inPath, const std::string& outPath, std::uint64_t inputBytes,
        std::int32_t recordBufferAtStart, const std::function<void(std::uint64_t)>& progress,
        const RecordTransforms& transforms)
        : m_inPath(inPath)
        , m_outPath(outPath)
        , m_progress(progress)
        , m_transforms(transforms)
        , m_inputBytes(inputBytes)
        , m_recordCount(
              static_cast<std::int64_t>((inputBytes + kExchangeRecordSize - 1) / kExchangeRecordSize))
        , m_previous(LittleEndianBytes(recordBufferAtStart))
        , m_chunk(static_cast<std::size_t>(std::min(m_recordCount, kChunkRecords)) * kExchangeRecordSize)
    {
    }

    std::int64_t recordCount() const { return m_recordCount; }

    // Copies records first..end-1 to the end of the output.
    void copy(std::int64_t first, std::int64_t end)
    {
        for (std::int64_t at = first; at < end; at += kChunkRecords)
            copyChunk(at, std::min(kChunkRecords, end - at));
    }

private:
    std::uint8_t* slot(std::int64_t index) { return m_chunk.data() + index * kExchangeRecordSize; }

    void copyChunk(std::int64_t first, std::int64_t count)
    {
        const bool holdsLastRecord = first + count == m_recordCount;
        const std::int64_t wholeRead = holdsLastRecord ? count - 1 : count;
        if (wholeRead > 0) {
            read(first, wholeRead, slot(0));
            transformRead(first, slot(0), static_cast<std::size_t>(wholeRead) * kExchangeRecordSize);
        }
        if (holdsLastRecord) {
            // The last record may be partial: a read fills only the places the file holds, and the
            // others keep what the record buffer held, the record copied just before this one.
            const std::uint8_t* before = count > 1 ? slot(count - 2) : m_previous.data();
            std::memcpy(slot(count - 1), before, kExchangeRecordSize);
            read(first + count - 1, 1, slot(count - 1));
            // Only the places the file held are input; the rest are already record-buffer bytes.
            const std::uint64_t lastAt = static_cast<std::uint64_t>(first + count - 1) * kExchangeRecordSize;
            const std::uint64_t held = m_inputBytes > lastAt ? m_inputBytes - lastAt : 0;
            transformRead(first + count - 1, slot(count - 1),
                static_cast<std::size_t>(std::min<std::uint64_t>(held, kExchangeRecordSize)));
        }
        std::memcpy(m_previous.data(), slot(count - 1), kExchangeRecordSize);
        if (m_transforms.beforeWrite)
            m_transforms.beforeWrite(static_cast<std::uint64_t>(m_written) * kExchangeRecordSize, slot(0),
                static_cast<std::size_t>(count) * kExchangeRecordSize);
        // The output exists from the start: one that vanished meanwhile is a failure, never made anew.
        fileio::ThrowIfFailed(fileio::WriteRecords(m_outPath, kExchangeRecordSize, m_written, count, slot(0),
                                  true, fileio::MissingFile::Fail),
            "writing", m_outPath);
        m_written += count;
        if (m_progress)
            m_progress(static_cast<std::uint64_t>(m_written) * kExchangeRecordSize);
    }

    void transformRead(std::int64_t firstRecord, std::uint8_t* data, std::size_t size)
    {
        if (m_transforms.afterRead && size > 0)
            m_transforms.afterRead(static_cast<std::uint64_t>(firstRecord) * kExchangeRecordSize, data, size);
    }

    void read(std::int64_t first, std::int64_t count, std::uint8_t* into)
    {
        fileio::ThrowIfFailed(fileio::ReadRecords(m_inPath, kExchangeRecordSize, first, count, into, true),
            "reading", m_inPath);
    }

    const std::string& m_inPath;
    const std::string& m_outPath;
    const std::function<void(std::uint64_t)>& m_progress;
    const RecordTransforms& m_transforms;
    const std::uint64_t m_inputBytes;
    const std::int64_t m_recordCount;
    Record m_previous; // the record buffer: the record copied last, or its contents at the start
    std::vector<std::uint8_t> m_chunk;
    std::int64_t m_written = 0;
};

} // namespace

std::int64_t ExchangeHalf(std::int64_t recordCount, Direction direction)
{
    return direction == Direction::Convert ? recordCount / 2 + recordCount % 2 : recordCount / 2;
}

void ExchangeRecords(const std::string& inPath, const std::string& outPath, Direction direction,
    std::uint64_t inputBytes, std::int32_t recordBufferAtStart,
    const std::function<void(std::uint64_t)>& progress, const RecordTransforms& transforms)
{
    RecordCopy copy(inPath, outPath, inputBytes, recordBufferAtStart, progress, transforms);
    const std::int64_t half = ExchangeHalf(copy.recordCount(), direction);
    copy.copy(half, copy.recordCount());
    copy.copy(0, half);
}

} // namespace tessarin::engine
