#pragma once

// The record lines shared by power/torque and acceleration runs: the sample number, one value
// and the time, with the rate test at the point where each type makes it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdbreader/db.h"
#include "pdbreader/file.h"

namespace quillon {

enum class RateTest {
    beforeValue, // power/torque: the line holds only its sample number when the rate fails
    afterValue,  // acceleration: the line holds its sample number and value
};

// Writes one line per record in list order, numbered from 1: "s,value,time\r\n". A rate above
// the limit raises DbError at the point given by test, leaving the unfinished line behind.
template <typename Rec, typename Value>
void writeRunLines(OutputFile& destFile, const std::vector<Rec>& records, std::uint16_t ticksPerSecond,
                   RateTest test, Value value)
{
    std::int32_t sample = 1;
    for (const Rec& record : records) {
        destFile.writeDecimal(sample);
        destFile.write(',');
        if (test == RateTest::beforeValue)
            checkTicksPerSecond(ticksPerSecond);
        destFile.writeDecimal(value(record));
        destFile.write(',');
        if (test == RateTest::afterValue)
            checkTicksPerSecond(ticksPerSecond);
        writeTimeField(destFile, record.ticks, ticksPerSecond);
        destFile.write("\r\n");
        ++sample;
    }
}

// The export of a run: create the destination, read the AppInfo block, write the two title
// lines, read the records and write their lines. The two passes show their own failures and the
// export goes on after them with what it has; errors while the lines are written end it.
template <typename Rec, typename Exporter, typename Value>
void exportRun(Exporter& exporter, const std::string& sourcePath, const std::string& destPath,
               std::string_view columnLine, RateTest test, Value value)
{
    OutputFile destFile(destPath);
    RunAppInfo appInfo;
    exporter.readAppInfo(sourcePath, appInfo);
    writeRunTitle(destFile, appInfo);
    destFile.write(columnLine);
    // The title lines reach the file before the record pass: a destination that cannot take
    // them ends the export here, before the records are read or their lines begun.
    destFile.flush();
    std::vector<Rec> records;
    exporter.readRecords(sourcePath, records);
    writeRunLines(destFile, records, appInfo.ticksPerSecond, test, value);
    destFile.close();
}

} // namespace quillon
