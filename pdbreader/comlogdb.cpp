#include "pdbreader/comlogdb.h"

#include <algorithm>
#include <cstring>

namespace quillon {

bool ComLogDb::exportToCsv(Recording& source, const Destination& destination)
{
    appInfo_ = ComLogAppInfo{};
    bool hasRecords = false;
    bool finished = false;
    const bool opened = runGuarded([&] {
        // The source is looked at first: when it could not be opened, no CSV file is created,
        // and a file already at the destination is left as it was.
        source.file();
        OutputFile destFile(destination);
        ComLogReader reader(source, sink(), state());
        // One pass: whatever it meets ends it, and what was written up to there is the CSV,
        // unless the destination itself failed.
        finished = runGuarded([&] {
            appInfo_ = reader.readAppInfo();
            writeHeader(destFile);
            // The header lines reach the disk before the rows are read, so that a destination
            // that cannot take them ends the export with the disk-full message and not with a
            // later error of the rows.
            destFile.flush();
            hasRecords = reader.header().numRecords != 0;
            // Rows count up from the record stored last; a record that the file does not hold
            // whole is left out of the numbering, and the pass ends with the past-the-end
            // message.
            std::int64_t row = 0;
            reader.readFrames([&](const ComLogRec& record) { writeRow(destFile, ++row, record); });
        });
        destFile.close();
    });
    return opened && finished && hasRecords;
}

void ComLogDb::writeHeader(OutputFile& destFile) const
{
    destFile.write(fieldText(appInfo_.title));
    destFile.write(',');
    destFile.writeDecimal(appInfo_.ticksPerSecond);
    destFile.write(",\r\n");
    destFile.write("Sample,Bytes,Time (mS),Message (hex),Send/Recv\r\n");
}

void ComLogDb::writeRow(OutputFile& destFile, std::int64_t row, const ComLogRec& record) const
{
    destFile.writeDecimal(row);
    destFile.write(',');
    destFile.writeDecimal(record.length);
    destFile.write(',');
    checkTicksPerSecond(appInfo_.ticksPerSecond);
    writeTimeField(destFile, record.ticks, appInfo_.ticksPerSecond);
    destFile.write(',');

    // A received frame stands one byte's width further right than a sent one. A length above
    // the 16 bytes that a record holds keeps its stored value in the Bytes field, while the
    // message shows the 16 bytes there are.
    const bool isSend = record.isSend != 0;
    if (!isSend && record.length >= 1)
        destFile.write("   ");
    const std::size_t shown = std::min<std::size_t>(record.length, record.data.size());
    for (std::size_t i = 0; i < shown; ++i)
        writeHexByte(destFile, record.data[i]);
    destFile.write(',');

    destFile.write(isSend ? "SEND," : "recv,");
    if (isSend)
        describeSendFrame(destFile, record.data);
    else
        describeRecvFrame(destFile, record.data);
    destFile.write("\r\n");
}

} // namespace quillon
