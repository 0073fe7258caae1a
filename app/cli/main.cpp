#include <cstdio>

#include "app/version.h"

int main()
{
    std::printf("quillon-export %s\n", quillon::kVersionText);
    return 0;
}
