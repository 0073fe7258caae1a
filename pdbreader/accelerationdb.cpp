#include "pdbreader/accelerationdb.h"

#include "pdbreader/powertorquedb.h"
#include "pdbreader/runlines.h"

namespace quillon {

bool AccelerationDb::readAppInfo(const std::string& sourcePath, RunAppInfo& appInfo)
{
    PowerTorqueDb dynoData(sink());
    return dynoData.readAppInfo(sourcePath, appInfo);
}

bool AccelerationDb::readRecords(const std::string& sourcePath, std::vector<AccelerationRec>& records)
{
    return runGuarded([&] {
        InputFile source(sourcePath);
        readHeaderFrom(source);
        loadRecordList(source);
        checkAppInfoId(kBadAppInfoBlockText);
        // The byte after the speed is not part of the sample.
        readRecordsBackwards<kRecordSize>(source, RunAppInfo::kSize, [&](const std::uint8_t* bytes) {
            records.push_back({bytes[0], bigEndian32(bytes + 2)});
        });
    });
}

bool AccelerationDb::exportToCsv(const std::string& sourcePath, const std::string& destPath)
{
    return runGuarded([&] {
        exportRun<AccelerationRec>(*this, sourcePath, destPath,
                                   "Sample,Speed (km/hr),Time (mS)\r\n", RateTest::afterValue,
                                   [](const AccelerationRec& record) { return record.speed; });
    });
}

} // namespace quillon
