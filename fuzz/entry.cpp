// The libFuzzer entry of one target; QUILLON_FUZZ_TARGET names its function (targets.h).

#include <cstddef>
#include <cstdint>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return quillon::fuzz::QUILLON_FUZZ_TARGET(data, size);
}
