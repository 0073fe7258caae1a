#pragma once

// The .pdb container (header, record list, layout) and the reader base that every exporter
// derives from.
//
// How an exporter uses the base. Every pass over the source opens it afresh and runs inside
// runGuarded, which shows a FileError or DbError through the sink and turns it into false:
//
//     bool MyDb::readRecords(const std::string& sourcePath, std::vector<MyRec>& records)
//     {
//         return runGuarded([&] {
//             InputFile source(sourcePath);                  // open (closed on every way out)
//             readHeaderFrom(source);                        // header, converted
//             loadRecordList(source);                        // entries
//             checkAppInfoId(kBadAppInfoIdText);             // DbError when appInfoID is 0
//             readRecordsBackwards<kMyRecSize>(source, kMyAppInfoSize,
//                 [&](const std::uint8_t* bytes) { records.push_back(decode(bytes)); });
//         });
//     }
//
// A pass with its own record order uses readWhole per record and raisePastTheEnd once at the
// end for the records that the file does not hold whole; readSome gives what a short read
// delivered (a chunk of samples of which only the whole ones are used).
//
// An AppInfo block is read with readAppInfoBlock into a raw byte array that is decoded only
// when the call returns: a block the file does not hold whole raises the past-the-end error
// and the caller's decoded block keeps its initial values. Time fields go through
// writeTimeField (or ticksToMilliseconds), the rate test through checkTicksPerSecond.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdbreader/file.h"
#include "pdbreader/messagesink.h"

namespace quillon {

// The maker's creator code, the characters "ObD2".
inline constexpr std::uint32_t kIvrelleCreator = 0x4F624432;
// The storage format that is exported; 30002 to 30005 are the older formats that the handheld
// converts itself.
inline constexpr std::uint16_t kCurrentVersion = 30006;

inline constexpr std::size_t kPdbHeaderSize = 80;
inline constexpr std::size_t kRecordEntrySize = 8;
inline constexpr std::uint64_t kRecordListOffset = 78;

// The reader texts of the exporters.
inline constexpr std::string_view kBadAppInfoIdText = "Bad app info ID!";
inline constexpr std::string_view kBadAppInfoIdRecordsText = "Bad app info ID";
inline constexpr std::string_view kBadAppInfoBlockText = "Bad app info block!";
inline constexpr std::string_view kTicksTooHighText = "Ticks per second too high!";

// The highest tick rate that the time conversion accepts.
inline constexpr std::uint32_t kMaxTicksPerSecond = 1000;

constexpr std::uint16_t bigEndian16(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

constexpr std::uint32_t bigEndian32(const std::uint8_t* bytes) noexcept
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The first 80 bytes of a .pdb file, with the numeric fields in host order.
struct PdbHeader {
    std::array<std::uint8_t, 32> name{};
    std::uint16_t attributes = 0;
    std::uint16_t version = 0;
    std::uint32_t creationDate = 0;
    std::uint32_t modificationDate = 0;
    std::uint32_t lastBackupDate = 0;
    std::uint32_t modificationNumber = 0;
    std::uint32_t appInfoID = 0; // offset of the AppInfo block; 0: there is none
    std::uint32_t sortInfoID = 0;
    std::uint32_t type = 0;
    std::uint32_t creator = 0;
    std::uint32_t uniqueIDSeed = 0;
    std::uint32_t nextRecordListID = 0;
    std::uint16_t numRecords = 0;
    std::array<std::uint8_t, 2> firstEntry{}; // kept as stored

    // The header of the kPdbHeaderSize bytes as stored.
    static PdbHeader decode(const std::uint8_t* bytes) noexcept;
};

// One 8-byte entry of the record list.
struct RecordEntry {
    std::uint32_t localChunkID = 0;
    std::uint8_t attributes = 0;
    std::array<std::uint8_t, 3> uniqueID{}; // kept as stored

    static RecordEntry decode(const std::uint8_t* bytes) noexcept;
};

// Where the fixed layout puts things: the record data area directly follows the record list,
// the 2-byte gap and an AppInfo block of appInfoSize bytes.
constexpr std::uint64_t recordDataOffset(const PdbHeader& header, std::size_t appInfoSize) noexcept
{
    return kPdbHeaderSize + kRecordEntrySize * std::uint64_t{header.numRecords} + appInfoSize;
}

// Offset of record k (0 for the first in the file) of recordSize bytes.
constexpr std::uint64_t recordOffset(const PdbHeader& header, std::size_t appInfoSize,
                                     std::size_t recordSize, std::uint64_t k) noexcept
{
    return recordDataOffset(header, appInfoSize) + recordSize * k;
}

// Reads and converts the header of the file at path. A failure, a file shorter than a header
// included, is shown through sink and gives false.
bool readHeader(const std::string& path, PdbHeader& header, MessageSink& sink);

// An error of a reader, shown with exactly its text.
class DbError : public std::exception {
public:
    explicit DbError(std::string_view text) : text_(text) {}
    const std::string& message() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// A text field of a block: the bytes up to the first NUL, or the whole field when it has none.
template <std::size_t N>
constexpr std::string_view fieldText(const std::array<char, N>& field) noexcept
{
    std::size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return {field.data(), length};
}

// The AppInfo block of power/torque and acceleration runs, and the first 746 bytes of the
// live-data block. A new block is initialised: five empty texts and one tick per second.
struct RunAppInfo {
    static constexpr std::size_t kSize = 746;

    std::array<char, 32> text1{};
    std::array<char, 32> text2{};
    std::array<char, 5> text3{};
    std::array<char, 81> text4{};
    std::array<char, 256> text5{};
    std::uint16_t ticksPerSecond = 1;
    std::array<std::uint8_t, 338> unused{};

    // Fills the block from its kSize bytes as stored, converting ticksPerSecond.
    void decode(const std::uint8_t* bytes) noexcept;
};

// The CSV's first line: the five texts separated by commas, then "\r\n".
void writeRunTitle(OutputFile& destFile, const RunAppInfo& appInfo);

// Ticks in milliseconds, in 32-bit arithmetic: (1000 / ticksPerSecond, truncated) times ticks,
// low 32 bits kept, read as signed. A rate of 0 ticks per second gives no time at all: the
// exporters then leave the time field of every line empty (keeping its separators) and say
// nothing, since the rest of the recording is still worth having.
std::optional<std::int32_t> ticksToMilliseconds(std::uint32_t ticks, std::uint32_t ticksPerSecond) noexcept;

// Writes the time field of a line: the milliseconds, or nothing when the rate is 0.
void writeTimeField(OutputFile& destFile, std::uint32_t ticks, std::uint32_t ticksPerSecond);

// Raises DbError "Ticks per second too high!" for a rate above 1000.
void checkTicksPerSecond(std::uint32_t ticksPerSecond);

// The abstract exporter: what every .pdb file has, and the one operation that the Export
// command drives. Exporters are long-lived: header and entries keep the values of the last
// read until the next read replaces them.
class Db {
public:
    explicit Db(MessageSink& sink) : sink_(sink) {}
    virtual ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    virtual bool exportToCsv(const std::string& sourcePath, const std::string& destPath) = 0;

    const PdbHeader& header() const noexcept { return header_; }
    const std::vector<RecordEntry>& entries() const noexcept { return entries_; }

protected:
    // Runs body; a FileError or DbError raised in it is shown through the sink and gives
    // false, nothing raised gives true.
    template <typename Body>
    bool runGuarded(Body&& body)
    {
        try {
            std::forward<Body>(body)();
            return true;
        } catch (const FileError& error) {
            show(error);
        } catch (const DbError& error) {
            show(error);
        }
        return false;
    }

    void show(const FileError& error) { sink_.showMessage(error.message()); }
    void show(const DbError& error) { sink_.showMessage(error.message()); }
    MessageSink& sink() const noexcept { return sink_; }

    // Reads and converts the header into header_. A file shorter than a header raises the
    // past-the-end error and leaves header_ cleared.
    void readHeaderFrom(InputFile& source);
    // Empties entries_, then reads header_.numRecords entries from offset 78. Entries the
    // file holds whole are kept; a cut list raises the past-the-end error.
    void loadRecordList(InputFile& source);
    // Raises DbError with text when header_ has no AppInfo block (appInfoID 0).
    void checkAppInfoId(std::string_view text) const;
    // Seeks to header_.appInfoID and reads exactly block.size() bytes into block. A block the
    // file does not hold whole raises the past-the-end error; block is then not to be used.
    template <std::size_t N>
    void readAppInfoBlock(InputFile& source, std::array<std::uint8_t, N>& block)
    {
        readExact(source, header_.appInfoID, block.data(), N);
    }

    // Reads the header_.numRecords records of RecordSize bytes that follow an AppInfo block of
    // appInfoSize bytes, from the last in the file to the first, and hands each one that the
    // file holds whole to take(const std::uint8_t* bytes). Records the file does not hold
    // whole are skipped; once all have been tried, the past-the-end error is raised if any was
    // skipped, so that a cut file gives its whole records and one message.
    template <std::size_t RecordSize, typename Take>
    void readRecordsBackwards(InputFile& source, std::size_t appInfoSize, Take&& take)
    {
        bool cut = false;
        for (std::uint64_t k = header_.numRecords; k-- > 0;) {
            std::array<std::uint8_t, RecordSize> bytes;
            if (!readWhole(source, recordOffset(header_, appInfoSize, RecordSize, k), bytes.data(),
                           RecordSize)) {
                cut = true;
                continue;
            }
            take(static_cast<const std::uint8_t*>(bytes.data()));
        }
        if (cut)
            raisePastTheEnd(source);
    }

    // Reads count bytes at offset; raises the past-the-end error when fewer arrive.
    static void readExact(InputFile& source, std::uint64_t offset, void* bytes, std::size_t count);
    // Reads count bytes at offset; true when all arrived. On false the bytes are not to be used.
    static bool readWhole(InputFile& source, std::uint64_t offset, void* bytes, std::size_t count);
    // Reads up to count bytes at offset and gives how many arrived.
    static std::size_t readSome(InputFile& source, std::uint64_t offset, void* bytes, std::size_t count);
    // The error that tells that the source ends before a block or record it should hold.
    [[noreturn]] static void raisePastTheEnd(const InputFile& source);

    PdbHeader header_;
    std::vector<RecordEntry> entries_;

private:
    MessageSink& sink_;
};

} // namespace quillon
