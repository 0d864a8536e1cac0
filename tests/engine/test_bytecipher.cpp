#include "engine/bytecipher.h"
#include "model.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

using namespace tessarin::engine;
using tessarin::testing::ModelCipher;
using tessarin::testing::RandomBytes;

namespace {

// Runs the cipher over data in blocks of the given size, as the run streams a file.
std::string Stream(const std::string& data, const std::string& code, bool weighted, Direction direction,
    std::size_t block, std::int32_t* keyIndex = nullptr)
{
    std::string out = data;
    ByteCipher cipher(code, weighted, direction, out.size());
    for (std::size_t at = 0; at < out.size(); at += block)
        cipher.transform(reinterpret_cast<std::uint8_t*>(&out[at]), std::min(block, out.size() - at));
    if (keyIndex)
        *keyIndex = cipher.keyIndex();
    return out;
}

} // namespace

TEST(ByteCipher, MatchesTheStepByStepModelForEveryLengthAndKey)
{
    const std::size_t lengths[] = { 0, 1, 2, 3, 4, 5, 9999, 10000, 10001, 20000 };
    const std::size_t codeLengths[] = { 1, 2, 3, 4, 5, 7, 8, 255, 256, 1000, 70001 };
    const std::size_t blocks[] = { 1, 7, 10000, 1 << 20 };
    std::uint32_t seed = 1;
    for (std::size_t length : lengths) {
        for (std::size_t codeLength : codeLengths) {
            const std::string data = RandomBytes(length, seed++);
            const std::string code = RandomBytes(codeLength, seed++);
            for (bool weighted : { false, true }) {
                auto expected = ModelCipher(data, code, weighted, true);
                for (std::size_t block : blocks) {
                    if (block == 1 && length > 10001)
                        continue;
                    std::int32_t keyIndex = 0;
                    SCOPED_TRACE(testing::Message() << "length " << length << " code " << codeLength
                                                    << " weighted " << weighted << " block " << block);
                    ASSERT_EQ(
                        Stream(data, code, weighted, Direction::Convert, block, &keyIndex), expected.bytes);
                    ASSERT_EQ(keyIndex, expected.keyIndex);
                    ASSERT_EQ(Stream(expected.bytes, code, weighted, Direction::Deconvert, block), data);
                }
            }
        }
    }
}

TEST(ByteCipher, ClosedFormShifts)
{
    const std::string data = RandomBytes(5000, 99);
    auto shifted = [&](int shift) {
        std::string out = data;
        for (char& c : out)
            c = static_cast<char>(static_cast<std::uint8_t>(c) + shift);
        return out;
    };
    // Unweighted, one-byte key: every shift cancels.
    EXPECT_EQ(Stream(data, "Q", false, Direction::Convert, 4096), data);
    // Weighted, one-byte key k: k - 2k + 3k - 4k = -2k.
    EXPECT_EQ(Stream(data, "Q", true, Direction::Convert, 4096), shifted(-2 * 'Q'));
    // Unweighted, two bytes 128 apart: 2 * (a - b) is a multiple of 256.
    EXPECT_EQ(Stream(data, std::string { 'a', static_cast<char>('a' + 128) }, false, Direction::Convert, 999),
        data);
    // A four-byte key gives every byte the same shift k1 - 2k2 + 3k3 - 4k4.
    EXPECT_EQ(Stream(data, "\x01\x02\x03\x04", true, Direction::Convert, 333), shifted(1 - 4 + 9 - 16));
    EXPECT_EQ(Stream(data, "\x01\x02\x03\x04", false, Direction::Convert, 333), shifted(1 - 2 + 3 - 4));
    // A key byte of 128 adds nothing in the weighted second and fourth steps.
    EXPECT_EQ(
        Stream(data, std::string("\x05\x80\x07\x80", 4), true, Direction::Convert, 64), shifted(5 + 21));
}

TEST(ByteCipher, KeyIndexOfAnEmptyFileIsOne)
{
    EXPECT_EQ(KeyIndexAfter(7, 0), 1);
    EXPECT_EQ(KeyIndexAfter(7, 1), 5);
    EXPECT_EQ(KeyIndexAfter(7, 2), 2);
    EXPECT_EQ(KeyIndexAfter(4, 123), 1);
}

TEST(ByteCipher, StaysRightWhenTheFileOutgrowsItsSize)
{
    const std::string data = RandomBytes(3000, 5);
    const std::string code = RandomBytes(1001, 6);
    std::string out = data;
    ByteCipher cipher(code, true, Direction::Convert, 100); // the file grew after its size was taken
    cipher.transform(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    EXPECT_EQ(out, ModelCipher(data, code, true, true).bytes);
}

TEST(ByteCipher, TransformsBytesAtAnyOffset)
{
    // The exchange deciphers records where they lie in the file, out of stream order.
    for (std::size_t codeLength : { 3, 8, 1000, 5000 }) {
        const std::string data = RandomBytes(4000, 11);
        const std::string code = RandomBytes(codeLength, 12);
        const std::string expected = ModelCipher(data, code, true, false).bytes;
        std::string out = data;
        ByteCipher cipher(code, true, Direction::Deconvert, out.size());
        for (std::size_t at : { 2000, 0, 3000, 1000 })
            cipher.transformAt(at, reinterpret_cast<std::uint8_t*>(&out[at]), 1000);
        EXPECT_EQ(out, expected) << codeLength;
    }
}
