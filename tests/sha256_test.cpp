// SHA-256 against the published test messages, whole and in pieces that cross block ends.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/util/sha256.h"

namespace quillon {
namespace {

std::string digestOf(const std::string& message, std::size_t piece)
{
    Sha256 hash;
    for (std::size_t at = 0; at < message.size(); at += piece)
        hash.update(message.data() + at, std::min(piece, message.size() - at));
    return hash.finishHex();
}

TEST(Sha256, TestMessagesWholeAndInPieces)
{
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 256; ++i)
            bytes += static_cast<char>(i);
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits in the first block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {bytes, "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363"},
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                        std::size_t{4096}, c.message.size() + 1})
            EXPECT_EQ(digestOf(c.message, piece), c.digest)
                << c.message.size() << " bytes in pieces of " << piece;
}

// The processor's instructions and the portable code, on messages of every length up to a few
// blocks and on long ones, fed whole and in pieces.
TEST(Sha256, ProcessorInstructionsGiveThePortableDigest)
{
    if (!Sha256::hasProcessorInstructions())
        GTEST_SKIP() << "this processor has no SHA-256 instructions";
    std::uint32_t seed = 12345;
    std::string bytes;
    for (int i = 0; i < 70000; ++i) {
        seed = seed * 1664525 + 1013904223;
        bytes += static_cast<char>(seed >> 24);
    }
    const auto digest = [&](Sha256::Engine engine, std::size_t length, std::size_t piece) {
        Sha256 hash(engine);
        for (std::size_t at = 0; at < length; at += piece)
            hash.update(bytes.data() + at, std::min(piece, length - at));
        return hash.finishHex();
    };
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {4095, 4096, 65536, 70000})
        lengths.push_back(length);
    for (const std::size_t length : lengths)
        for (const std::size_t piece : {std::size_t{7}, std::size_t{64}, std::size_t{70000}})
            EXPECT_EQ(digest(Sha256::Engine::best, length, piece), digest(Sha256::Engine::portable, length, piece))
                << length << " bytes in pieces of " << piece;
}

} // namespace
} // namespace quillon
