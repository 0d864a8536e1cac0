// Speed of the byte cipher's transform on one core, for codes of several lengths: the bytes of a
// file of the given size are pushed through in the run's 1 MiB blocks, the table built up front
// included. Usage: bench_transform [MiB per measurement, default 1024]
#include "engine/bytecipher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using tessarin::engine::ByteCipher;
using tessarin::engine::Direction;

constexpr std::size_t kBlockSize = 1 << 20;

std::string CodeOfLength(std::size_t length)
{
    std::string code(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        code[i] = static_cast<char>('!' + (i * 37 + 11) % 90);
    return code;
}

// Seconds to transform fileSize bytes with a fresh cipher; the best of a few tries.
double TimeTransform(
    const std::string& code, bool weighted, std::uint64_t fileSize, std::vector<std::uint8_t>& block)
{
    double best = 1e30;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        ByteCipher cipher(code, weighted, Direction::Convert, fileSize);
        for (std::uint64_t done = 0; done < fileSize; done += block.size())
            cipher.transform(block.data(),
                static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), fileSize - done)));
        best
            = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    if (mebibytes == 0) {
        std::fprintf(stderr, "usage: bench_transform [MiB per measurement]\n");
        return 2;
    }
    const std::uint64_t fileSize = mebibytes << 20;
    std::vector<std::uint8_t> block(kBlockSize);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 131 + 7);

    std::printf("ByteCipher transform, %llu MiB per measurement in %zu KiB blocks, best of 3, one core\n",
        static_cast<unsigned long long>(mebibytes), kBlockSize / 1024);
    std::printf("%12s  %12s  %12s\n", "code bytes", "Original", "Improved");
    for (std::size_t length : { 1, 3, 4, 16, 61, 1000, 65537, 1 << 20, 16 << 20 }) {
        const std::string code = CodeOfLength(length);
        const double original = TimeTransform(code, false, fileSize, block);
        const double improved = TimeTransform(code, true, fileSize, block);
        const double gib = static_cast<double>(fileSize) / (1 << 30);
        std::printf("%12zu  %7.2f GiB/s  %7.2f GiB/s\n", length, gib / original, gib / improved);
    }
    unsigned checksum = 0;
    for (std::uint8_t byte : block)
        checksum += byte;
    std::printf("(checksum %u)\n", checksum);
    return 0;
}
