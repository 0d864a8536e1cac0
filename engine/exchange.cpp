// Placeholder until the record exchange lands: helper C replaces this file.
#include "engine/exchange.h"

#include "fileio/filelayer.h"

namespace tessarin::engine {

std::int64_t ExchangeHalf(std::int64_t recordCount, Direction direction)
{
    return direction == Direction::Convert ? (recordCount + 1) / 2 : recordCount / 2;
}

void ExchangeRecords(const std::string& inPath, const std::string&, Direction, std::int32_t,
                     const std::function<void(std::uint64_t)>&)
{
    throw fileio::IoError(fileio::Status { 1, 0 }, "exchanging (not available yet)", inPath);
}

} // namespace tessarin::engine
