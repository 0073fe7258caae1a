/*
 * Computes a SHA-256 digest of data handed over in pieces of whatever size. update gathers bytes
 * into 64-byte blocks and passes full ones to compress, which folds them into state_ through the
 * processor's SHA instructions or the portable code, as the constructor decided. finish sends the
 * padding through update as well and then reads the digest out of state_, so it comes after the
 * last piece of data.
 */
#include "common/util/sha256.h"

#include "common/util/hexdigits.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLON_SHA_INSTRUCTIONS 1
#endif

namespace quillon {

namespace {

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// The first 32 bits of the fractional parts of the square roots of the first 8 primes.
constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must lie between 1 and 31, since shifting a 32-bit number by 32 is undefined.
constexpr std::uint32_t rotateRight(std::uint32_t x, int n) noexcept
{
    return (x >> n) | (x << (32 - n));
}

// The portable compression of count blocks into state.
void compressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* blocks, std::size_t count) noexcept
{
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{blocks[4 * i]} << 24) | (std::uint32_t{blocks[4 * i + 1]} << 16) |
                   (std::uint32_t{blocks[4 * i + 2]} << 8) | std::uint32_t{blocks[4 * i + 3]};
        // Each later word mixes four earlier ones, at distances 16, 15, 7 and 2, so the words must
        // be filled in ascending order. Sums wrap at 32 bits, as the algorithm requires.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
            const std::uint32_t choice = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
            const std::uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = s0 + majority;
            // The words move down one place from the last to the first, so that each is read
            // before it is overwritten; t1 and t2 were formed from the old values.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the state it started from, which chains the blocks: they
        // must be taken in order.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#ifdef QUILLON_SHA_INSTRUCTIONS
// The same through the SHA-256 instructions. They keep the eight working words as two halves,
// A B E F and C D G H (the first letter in the highest lane), and run two rounds at a time from
// the sums of two message words and their round constants; the message schedule is computed
// four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void compressInstructions(std::array<std::uint32_t, 8>& state,
                                                                       const std::uint8_t* blocks,
                                                                       std::size_t count) noexcept
{
    // Each 32-bit word of the message is big-endian.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The load puts a in the lowest lane. Named from the highest lane down, the shuffles give C D
    // A B and E F G H, from which the next two steps join the halves A B E F and C D G H.
    const __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0])), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8(abcd, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, abcd, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteOrder);
        for (int quad = 0; quad < 16; ++quad) {
            // w is a ring of the last sixteen message words: words still holds those from 16
            // places back until it is overwritten with the new four, while quads 0 to 3 use the
            // block's own words.
            __m128i& words = w[quad % 4];
            if (quad >= 4) {
                // w[i] = w[i-16] + s0(w[i-15]) + w[i-7] + s1(w[i-2]), for the four words of quad.
                const __m128i partial =
                    _mm_add_epi32(_mm_sha256msg1_epu32(words, w[(quad + 1) % 4]),
                                  _mm_alignr_epi8(w[(quad + 3) % 4], w[(quad + 2) % 4], 4));
                words = _mm_sha256msg2_epu32(partial, w[(quad + 3) % 4]);
            }
            const __m128i sums =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * quad])));
            // Two rounds turn the old A B E F into the new C D G H, so the instruction computes
            // only the other half. After this call the two variables have swapped roles, and the
            // second call swaps them back. It reads its sums from the low two lanes, hence the
            // shuffle that brings the upper pair down.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(sums, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    // Undoes the arrangement made at the start: the shuffles give, from the lowest lane up, A B E
    // F and G H C D, and the blend and the shift join them to A B C D and E F G H.
    const __m128i abfe = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(abfe, ghcd, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(ghcd, abfe, 8));
}
#endif

} // namespace

bool Sha256::hasProcessorInstructions() noexcept
{
#ifdef QUILLON_SHA_INSTRUCTIONS
    // Asked once and kept. All three features named in the target of compressInstructions are
    // needed, since running an instruction that the processor lacks ends the program.
    static const bool has = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
                            __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

Sha256::Sha256(Engine engine) noexcept
    : state_(kInitial), processor_(engine == Engine::best && hasProcessorInstructions())
{
}

void Sha256::update(const void* bytes, std::size_t count) noexcept
{
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    length_ += count;
    while (count > 0) {
        // Only with an empty buffer, as bytes already waiting there come first. 150 bytes into an
        // empty buffer compress 128 at once and leave 22 waiting.
        if (blockFill_ == 0 && count >= block_.size()) {
            // Whole blocks straight from the input.
            const std::size_t whole = count / block_.size();
            compress(in, whole);
            in += whole * block_.size();
            count -= whole * block_.size();
            continue;
        }
        const std::size_t take = std::min(count, block_.size() - blockFill_);
        std::memcpy(block_.data() + blockFill_, in, take);
        blockFill_ += take;
        in += take;
        count -= take;
        // A full buffer is compressed at once, so blockFill_ is below 64 whenever update returns;
        // finish relies on that.
        if (blockFill_ == block_.size()) {
            compress(block_.data(), 1);
            blockFill_ = 0;
        }
    }
}

// The padding changes state_, blockFill_ and length_, so a second call does not give the same
// digest again.
std::array<std::uint8_t, 32> Sha256::finish() noexcept
{
    // The padding: a one bit, zeros up to 8 bytes before a block's end, the length in bits.
    const std::uint64_t bits = length_ * 8;
    // bits had to be taken before this, because update counts the padding in length_ too.
    const std::uint8_t one = 0x80;
    update(&one, 1);
    const std::uint8_t zero = 0;
    // After 55 bytes of data no zero is needed; after 56 the length no longer fits, and 63 zeros
    // run through the end of this block into the next.
    while (blockFill_ != block_.size() - 8)
        update(&zero, 1);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // These eight bytes, highest first, fill the block exactly, so update compresses it and state_
    // is final.
    update(lengthBytes, sizeof lengthBytes);
    std::array<std::uint8_t, 32> digest{};
    for (std::size_t i = 0; i < state_.size(); ++i)
        for (std::size_t j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
    return digest;
}

std::string Sha256::finishHex()
{
    std::string text;
    // finish runs once, before the loop, and its array lives until the loop ends.
    for (const std::uint8_t byte : finish())
        text.append(hex2(byte).data(), 2);
    return text;
}

// Both ways take and leave state_ in the same word order, so the choice affects speed and not the
// digest.
void Sha256::compress(const std::uint8_t* blocks, std::size_t count) noexcept
{
#ifdef QUILLON_SHA_INSTRUCTIONS
    if (processor_) {
        compressInstructions(state_, blocks, count);
        return;
    }
#endif
    compressPortable(state_, blocks, count);
}

} // namespace quillon
