#include "pdbreader/powertorquedb.h"

#include "pdbreader/runlines.h"

namespace quillon {

bool PowerTorqueDb::readAppInfo(const std::string& sourcePath, RunAppInfo& appInfo)
{
    return runGuarded([&] {
        InputFile source(sourcePath);
        readHeaderFrom(source);
        checkAppInfoId(kBadAppInfoIdText);
        std::array<std::uint8_t, RunAppInfo::kSize> block;
        readAppInfoBlock(source, block);
        appInfo.decode(block.data());
    });
}

bool PowerTorqueDb::readRecords(const std::string& sourcePath, std::vector<PowerTorqueRec>& records)
{
    return runGuarded([&] {
        InputFile source(sourcePath);
        readHeaderFrom(source);
        loadRecordList(source);
        checkAppInfoId(kBadAppInfoIdRecordsText);
        readRecordsBackwards<kRecordSize>(source, RunAppInfo::kSize, [&](const std::uint8_t* bytes) {
            records.push_back({bigEndian16(bytes), bigEndian32(bytes + 2)});
        });
    });
}

bool PowerTorqueDb::exportToCsv(const std::string& sourcePath, const std::string& destPath)
{
    return runGuarded([&] {
        exportRun<PowerTorqueRec>(*this, sourcePath, destPath,
                                  "Sample,RPM,Time (mS)\r\n", RateTest::beforeValue,
                                  [](const PowerTorqueRec& record) { return record.rpm; });
    });
}

} // namespace quillon
