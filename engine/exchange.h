// The record exchange of the "Exchange" algorithm: the file, cut into 4-byte records, has its two
// halves of records swapped.
// The format these rules produce is written down in doc/file-format.md.
#pragma once

#include "engine/runsettings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessarin::engine {

inline constexpr std::int32_t kExchangeRecordSize = 4;

// Number of records moved to the front: converting d/2 rounded up, deconverting d/2 rounded down.
std::int64_t ExchangeHalf(std::int64_t recordCount, Direction direction);

using ByteTransform = std::function<void(std::uint64_t offset, std::uint8_t* data, std::size_t size)>;

// Byte transforms applied as the records move, so that the cipher needs no pass of its own.
struct RecordTransforms
{
    // The bytes the input held, at their offset in the input, before they fill the record buffer.
    ByteTransform afterRead;
    // Each run of records about to be written, at its offset in the output.
    ByteTransform beforeWrite;
};

// Copies the records of inPath, a file of inputBytes bytes (as the caller found it when it set
// out), to outPath (an existing, empty file) in exchanged order: records h..d-1, then 0..h-1. A final partial
// record is written whole; its missing places hold the same places of the record copied just before it in the
// same loop, or else the bytes of recordBufferAtStart (the run's KeyIndex, little-endian). progress receives
// the bytes copied so far, per chunk. Every record goes through the resilient record access; any failure, the
// answer Abort included, throws fileio::IoError and leaves outPath incomplete for the caller to remove.
void ExchangeRecords(const std::string& inPath, const std::string& outPath, Direction direction,
    std::uint64_t inputBytes, std::int32_t recordBufferAtStart,
    const std::function<void(std::uint64_t)>& progress, const RecordTransforms& transforms = {});

} // namespace tessarin::engine
