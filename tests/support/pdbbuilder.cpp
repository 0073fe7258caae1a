#include "tests/support/pdbbuilder.h"

#include "tests/support/scratchdir.h"

#include <algorithm>
#include <stdexcept>

namespace quillon::testsupport {

void append8(Bytes& bytes, std::uint8_t value)
{
    bytes.push_back(value);
}

void append16(Bytes& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void append32(Bytes& bytes, std::uint32_t value)
{
    append16(bytes, static_cast<std::uint16_t>(value >> 16));
    append16(bytes, static_cast<std::uint16_t>(value));
}

void appendText(Bytes& bytes, std::string_view text, std::size_t width)
{
    const std::size_t used = std::min(text.size(), width);
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used));
    appendFill(bytes, width - used, 0);
}

void appendFill(Bytes& bytes, std::size_t count, std::uint8_t value)
{
    bytes.insert(bytes.end(), count, value);
}

void appendBytes(Bytes& bytes, const Bytes& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

Bytes encode16(std::uint16_t value)
{
    Bytes bytes;
    append16(bytes, value);
    return bytes;
}

Bytes encode32(std::uint32_t value)
{
    Bytes bytes;
    append32(bytes, value);
    return bytes;
}

Bytes cutBytes(const Bytes& bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

Bytes runAppInfoBlock(const std::array<std::string_view, 5>& texts, std::uint16_t ticksPerSecond)
{
    static constexpr std::array<std::size_t, 5> widths{32, 32, 5, 81, 256};
    Bytes block;
    for (std::size_t i = 0; i < texts.size(); ++i)
        appendText(block, texts[i], widths[i]);
    append16(block, ticksPerSecond);
    appendFill(block, 338, 0);
    return block;
}

Bytes powerTorqueRecord(std::uint16_t rpm, std::uint32_t ticks)
{
    Bytes record = encode16(rpm);
    append32(record, ticks);
    return record;
}

Bytes accelerationRecord(std::uint8_t speed, std::uint32_t ticks, std::uint8_t unused)
{
    Bytes record{speed, unused};
    append32(record, ticks);
    return record;
}

PdbBuilder::PdbBuilder()
{
    name("Quillon test");
}

PdbBuilder& PdbBuilder::name(std::string_view text)
{
    name_.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), name_.size()), name_.begin());
    return *this;
}

PdbBuilder& PdbBuilder::attributes(std::uint16_t value) { attributes_ = value; return *this; }
PdbBuilder& PdbBuilder::version(std::uint16_t value) { version_ = value; return *this; }
PdbBuilder& PdbBuilder::creationDate(std::uint32_t value) { creationDate_ = value; return *this; }
PdbBuilder& PdbBuilder::modificationDate(std::uint32_t value) { modificationDate_ = value; return *this; }
PdbBuilder& PdbBuilder::lastBackupDate(std::uint32_t value) { lastBackupDate_ = value; return *this; }
PdbBuilder& PdbBuilder::modificationNumber(std::uint32_t value) { modificationNumber_ = value; return *this; }
PdbBuilder& PdbBuilder::appInfoID(std::uint32_t value) { appInfoID_ = value; return *this; }
PdbBuilder& PdbBuilder::sortInfoID(std::uint32_t value) { sortInfoID_ = value; return *this; }
PdbBuilder& PdbBuilder::type(std::uint32_t value) { type_ = value; return *this; }
PdbBuilder& PdbBuilder::creator(std::uint32_t value) { creator_ = value; return *this; }
PdbBuilder& PdbBuilder::uniqueIDSeed(std::uint32_t value) { uniqueIDSeed_ = value; return *this; }
PdbBuilder& PdbBuilder::nextRecordListID(std::uint32_t value) { nextRecordListID_ = value; return *this; }
PdbBuilder& PdbBuilder::numRecords(std::uint16_t value) { numRecords_ = value; return *this; }

PdbBuilder& PdbBuilder::entry(std::size_t index, EntryBytes value)
{
    if (entries_.size() <= index)
        entries_.resize(index + 1);
    entries_[index] = value;
    return *this;
}

PdbBuilder& PdbBuilder::gap(std::uint8_t first, std::uint8_t second)
{
    gap_ = {first, second};
    return *this;
}

PdbBuilder& PdbBuilder::appInfo(Bytes block)
{
    appInfo_ = std::move(block);
    return *this;
}

PdbBuilder& PdbBuilder::addRecord(const Bytes& data)
{
    if (recordStarts_.size() >= 0xFFFF)
        throw std::length_error("a .pdb file holds at most 65535 records");
    recordStarts_.push_back(data_.size());
    appendBytes(data_, data);
    return *this;
}

PdbBuilder& PdbBuilder::addData(const Bytes& data)
{
    appendBytes(data_, data);
    return *this;
}

std::uint16_t PdbBuilder::recordCount() const
{
    return numRecords_.value_or(static_cast<std::uint16_t>(recordStarts_.size()));
}

std::size_t PdbBuilder::appInfoOffset() const
{
    return 80 + 8 * std::size_t{recordCount()};
}

std::size_t PdbBuilder::recordDataOffset() const
{
    return appInfoOffset() + appInfo_.size();
}

Bytes PdbBuilder::build() const
{
    const std::uint16_t n = recordCount();
    Bytes file(name_.begin(), name_.end());
    append16(file, attributes_);
    append16(file, version_);
    append32(file, creationDate_);
    append32(file, modificationDate_);
    append32(file, lastBackupDate_);
    append32(file, modificationNumber_);
    append32(file, appInfoID_.value_or(static_cast<std::uint32_t>(appInfoOffset())));
    append32(file, sortInfoID_);
    append32(file, type_);
    append32(file, creator_);
    append32(file, uniqueIDSeed_);
    append32(file, nextRecordListID_);
    append16(file, n);
    for (std::size_t k = 0; k < n; ++k) {
        EntryBytes value;
        if (k < entries_.size() && entries_[k]) {
            value = *entries_[k];
        } else {
            const std::size_t start = k < recordStarts_.size() ? recordStarts_[k] : data_.size();
            value.localChunkID = static_cast<std::uint32_t>(recordDataOffset() + start);
            const auto id = static_cast<std::uint32_t>(k + 1);
            value.uniqueID = {static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
                              static_cast<std::uint8_t>(id)};
        }
        append32(file, value.localChunkID);
        append8(file, value.attributes);
        file.insert(file.end(), value.uniqueID.begin(), value.uniqueID.end());
    }
    file.insert(file.end(), gap_.begin(), gap_.end());
    appendBytes(file, appInfo_);
    appendBytes(file, data_);
    return file;
}

void PdbBuilder::writeTo(const std::string& path) const
{
    writeBytes(path, build());
}

} // namespace quillon::testsupport
