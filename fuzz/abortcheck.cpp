// Property failures in the fuzzing build: print what failed and abort, so that libFuzzer
// stops and writes the input out.

#include <cstdio>
#include <cstdlib>

#include "fuzz/check.h"

namespace quillon::fuzz {

void propertyFailed(const std::string& what)
{
    std::fprintf(stderr, "property failed: %s\n", what.c_str());
    std::abort();
}

} // namespace quillon::fuzz
