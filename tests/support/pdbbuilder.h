#pragma once

// Builds .pdb recordings byte by byte for tests, samples and benchmarks. Every header field can
// be set; what is not set follows the file layout that the readers rely on (record list, 2-byte
// gap, AppInfo block at 80 + 8n, record data back to back), so that a malformed recording is a
// valid one with one field changed or cut short.
//
//     Bytes file = PdbBuilder()
//                      .type(1)
//                      .appInfo(runAppInfoBlock({"A", "B", "C", "D", "E"}, 100))
//                      .addRecord(powerTorqueRecord(1000, 500))
//                      .build();
//     writeBytes(scratch.file("run.pdb"), cutBytes(file, 100));

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testsupport {

using Bytes = std::vector<std::uint8_t>;

// Big-endian and text pieces, appended to a byte vector.
void append8(Bytes& bytes, std::uint8_t value);
void append16(Bytes& bytes, std::uint16_t value);
void append32(Bytes& bytes, std::uint32_t value);
// text in a field of width bytes: cut to the width, the rest NUL; a text of width bytes or more
// has no NUL in its field.
void appendText(Bytes& bytes, std::string_view text, std::size_t width);
void appendFill(Bytes& bytes, std::size_t count, std::uint8_t value);
void appendBytes(Bytes& bytes, const Bytes& more);

Bytes encode16(std::uint16_t value);
Bytes encode32(std::uint32_t value);

// The first length bytes of bytes (all of them when length is larger).
Bytes cutBytes(const Bytes& bytes, std::size_t length);

inline constexpr std::uint32_t kIvrelleCreatorCode = 0x4F624432; // "ObD2"
inline constexpr std::uint16_t kCurrentFormat = 30006;

// The AppInfo block of power/torque and acceleration runs (746 bytes): five texts and the rate.
Bytes runAppInfoBlock(const std::array<std::string_view, 5>& texts, std::uint16_t ticksPerSecond);
// A 6-byte power/torque record.
Bytes powerTorqueRecord(std::uint16_t rpm, std::uint32_t ticks);
// A 6-byte acceleration record; unused is the byte after the speed.
Bytes accelerationRecord(std::uint8_t speed, std::uint32_t ticks, std::uint8_t unused = 0);

// One record-list entry as stored.
struct EntryBytes {
    std::uint32_t localChunkID = 0;
    std::uint8_t attributes = 0;
    std::array<std::uint8_t, 3> uniqueID{};
};

class PdbBuilder {
public:
    // A current-format "ObD2" recording of type 1 without records or AppInfo bytes.
    PdbBuilder();

    // Header fields, in file order.
    PdbBuilder& name(std::string_view text); // 32 bytes, NUL padded
    PdbBuilder& attributes(std::uint16_t value);
    PdbBuilder& version(std::uint16_t value);
    PdbBuilder& creationDate(std::uint32_t value);
    PdbBuilder& modificationDate(std::uint32_t value);
    PdbBuilder& lastBackupDate(std::uint32_t value);
    PdbBuilder& modificationNumber(std::uint32_t value);
    // Default: 80 + 8n, the place the AppInfo block is written to.
    PdbBuilder& appInfoID(std::uint32_t value);
    PdbBuilder& sortInfoID(std::uint32_t value);
    PdbBuilder& type(std::uint32_t value);
    PdbBuilder& creator(std::uint32_t value);
    PdbBuilder& uniqueIDSeed(std::uint32_t value);
    PdbBuilder& nextRecordListID(std::uint32_t value);
    // Default: the number of records added. The record list always has numRecords entries.
    PdbBuilder& numRecords(std::uint16_t value);

    // Record-list entry index (default: the offset of its record, attributes 0, uniqueID
    // index + 1).
    PdbBuilder& entry(std::size_t index, EntryBytes value);
    // The two bytes between the record list and the AppInfo block (default 00 00).
    PdbBuilder& gap(std::uint8_t first, std::uint8_t second);
    // The AppInfo block, written after the gap.
    PdbBuilder& appInfo(Bytes block);
    // Appends one record's data to the record data area and counts it as a record.
    PdbBuilder& addRecord(const Bytes& data);
    // Appends bytes to the record data area without counting a record.
    PdbBuilder& addData(const Bytes& data);

    // The whole file.
    Bytes build() const;
    // The file cut after length bytes.
    Bytes build(std::size_t length) const { return cutBytes(build(), length); }
    // Writes the whole file to path.
    void writeTo(const std::string& path) const;

    std::uint16_t recordCount() const;
    // Offset of the AppInfo block and of the record data area in the built file.
    std::size_t appInfoOffset() const;
    std::size_t recordDataOffset() const;

private:
    std::array<std::uint8_t, 32> name_{};
    std::uint16_t attributes_ = 0;
    std::uint16_t version_ = kCurrentFormat;
    std::uint32_t creationDate_ = 0;
    std::uint32_t modificationDate_ = 0;
    std::uint32_t lastBackupDate_ = 0;
    std::uint32_t modificationNumber_ = 0;
    std::optional<std::uint32_t> appInfoID_;
    std::uint32_t sortInfoID_ = 0;
    std::uint32_t type_ = 1;
    std::uint32_t creator_ = kIvrelleCreatorCode;
    std::uint32_t uniqueIDSeed_ = 0;
    std::uint32_t nextRecordListID_ = 0;
    std::optional<std::uint16_t> numRecords_;
    std::vector<std::optional<EntryBytes>> entries_;
    std::array<std::uint8_t, 2> gap_{};
    Bytes appInfo_;
    Bytes data_;
    std::vector<std::size_t> recordStarts_; // offsets of the records within data_
};

} // namespace quillon::testsupport
