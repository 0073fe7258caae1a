// Property failures in the regression test: raised, so that the case of the input fails with
// the property's text and the other cases still run.

#include "fuzz/check.h"

namespace quillon::fuzz {

void propertyFailed(const std::string& what)
{
    throw PropertyFailure(what);
}

} // namespace quillon::fuzz
