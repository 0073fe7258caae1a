#pragma once

// The small recordings the end-to-end tests share, with the CSV each exports to.

#include <string>

#include "tests/support/pdbbuilder.h"

namespace quillon {

// A dyno run of two samples, the file's first at 1000 rpm and 500 ticks, its second at 2000 rpm
// and 510 ticks, 100 ticks per second, the titles A to E.
inline testsupport::Bytes exampleDynoRun()
{
    return testsupport::PdbBuilder()
        .type(1)
        .appInfo(testsupport::runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
        .addRecord(testsupport::powerTorqueRecord(1000, 500))
        .addRecord(testsupport::powerTorqueRecord(2000, 510))
        .build();
}

inline const std::string kExampleDynoCsv = "A,B,C,D,E\r\nSample,RPM,Time (mS)\r\n1,2000,5100\r\n2,1000,5000\r\n";

} // namespace quillon
