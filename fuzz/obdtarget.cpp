// Arbitrary sequences of received frames of every protocol through Obd::processFrame, mixed
// with complete messages handed to dispatchMessage in buffers of exactly their length (so
// that the address sanitizer sees any read past a message). Input layout, repeated:
//
//   kind < 0xF0   a frame: protocol from kind (0 to 8, or one outside the table), one byte
//                 whose low two bits are the ecu, then the 14 frame bytes
//   kind >= 0xF0  a message: two bytes of length (taken modulo 320), then its bytes; bit 2
//                 of kind chooses a CAN or an older protocol, bits 0 and 1 the ecu
//
// The first byte of the input sets the fuel-trim flag for the whole run. Checked after every
// step: the holding-buffer bookkeeping (at most seven in use, a buffer not in use is empty,
// sequence numbers within 0 to 15); in every callback: the record's ecu and time stamp are
// those of the step, its texts end within their fields and have the shapes their formatters
// give; a bounded number of callbacks per step; every report is one of the decoder's texts.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/obd/obd.h"
#include "common/obd/palmerrmsg.h"
#include "common/obd/pidinfo.h"
#include "fuzz/bytereader.h"
#include "fuzz/check.h"
#include "fuzz/systemtexts.h"
#include "fuzz/targets.h"
#include "fuzz/textshape.h"

namespace quillon::fuzz {

namespace {

constexpr std::uint16_t kLongestMessage = 320;
// A message of at most 256 bytes holds at most 128 PID entries, codes or tests.
constexpr int kMaxCallbacksPerStep = 256;

template <std::size_t N>
std::string_view textOf(const char (&field)[N], std::string_view what)
{
    std::string_view text;
    require(terminatedText(field, text), what, [&] { return std::string("no terminating zero"); });
    return text;
}

template <std::size_t N>
void requireDecimalOrEmpty(const char (&field)[N], std::string_view what)
{
    const std::string_view text = textOf(field, what);
    require(text.empty() || isDecimalText(text), what, [&] { return std::string(text); });
}

template <std::size_t N>
void requireTroubleCodeOrEmpty(const char (&field)[N], std::string_view what)
{
    const std::string_view text = textOf(field, what);
    require(text.empty() || isTroubleCodeText(text), what, [&] { return std::string(text); });
}

class CheckingListener : public ObdListener {
public:
    void expect(std::uint8_t ecu, std::int32_t timeStamp)
    {
        ecu_ = ecu;
        timeStamp_ = timeStamp;
        callbacks_ = 0;
    }

    void onDtcByStatus(const DtcStatusRecord* record) override { checkStatus(record); }
    void onDtcStatus(const DtcStatusRecord* record) override { checkStatus(record); }
    void onVehicleInfo(const VehicleInfoRecord* record) override { checkHead(record); }
    void onControlResult(const ControlRecord* record) override { checkHead(record); }
    void onPendingDtc(const DtcRecord* record) override { checkCodes(record); }
    void onMonitorResult(const MonitorRecord* record) override
    {
        checkHead(record);
        if ((record->mid & 0x1F) == 0)
            return; // a support bitmap: raw bytes in the English fields
        for (const char(*field)[12] : {&record->valueMetric, &record->minMetric, &record->maxMetric}) {
            const std::string_view text = textOf(*field, "monitor value text");
            require(text == "true" || text == "false" || isDecimalText(text), "monitor value text",
                    [&] { return std::string(text); });
        }
        for (const char(*field)[12] : {&record->valueEnglish, &record->minEnglish, &record->maxEnglish})
            requireDecimalOrEmpty(*field, "monitor English text");
        textOf(record->unitMetric, "monitor unit");
        textOf(record->unitEnglish, "monitor English unit");
    }
    void onO2SensorResult(const O2SensorRecord* record) override
    {
        checkHead(record);
        requireDecimalOrEmpty(record->minText, "oxygen-sensor minimum");
        requireDecimalOrEmpty(record->maxText, "oxygen-sensor maximum");
        textOf(record->unitText, "oxygen-sensor unit");
    }
    void onClearDtc(const ClearDtcRecord* record) override { checkHead(record); }
    void onStoredDtc(const DtcRecord* record) override { checkCodes(record); }
    void onFreezeFrame(const PidValue* value) override { checkPid(value, 2); }
    void onCurrentData(const PidValue* value) override { checkPid(value, 1); }

private:
    template <typename Record>
    void checkHead(const Record* record)
    {
        require(record != nullptr, "a callback gets a record");
        require(record->ecu == ecu_ && record->timeStamp == timeStamp_, "a record carries its frame's ecu and time");
        require(++callbacks_ <= kMaxCallbacksPerStep, "a bounded number of callbacks per step");
    }

    void checkStatus(const DtcStatusRecord* record)
    {
        checkHead(record);
        requireTroubleCodeOrEmpty(record->dtcText, "trouble code");
    }

    void checkCodes(const DtcRecord* record)
    {
        checkHead(record);
        requireTroubleCodeOrEmpty(record->dtcText1, "trouble code");
        requireTroubleCodeOrEmpty(record->dtcText2, "trouble code");
        requireTroubleCodeOrEmpty(record->dtcText3, "trouble code");
    }

    void checkPid(const PidValue* value, std::uint8_t mode)
    {
        checkHead(value);
        require(value->mode == mode, "a PID value of its handler's mode");
        textOf(value->auxText, "PID second value");
        textOf(value->auxUnit, "PID second unit");
        if (rawTextBytes(value->pid) > 0)
            return; // data bytes, read by width
        if (value->pid == 0x02)
            requireTroubleCodeOrEmpty(value->metricText, "PID trouble code");
        else
            requireDecimalOrEmpty(value->metricText, "PID metric text");
        requireDecimalOrEmpty(value->englishText, "PID English text");
        require(value->hasEnglish <= 1, "the English flag is a flag");
        if (value->hasEnglish == 0)
            require(value->englishText[0] == '\0', "no English text without the flag");
    }

    std::uint8_t ecu_ = 0;
    std::int32_t timeStamp_ = 0;
    int callbacks_ = 0;
};

void recordReport(const char*, int, const char* message)
{
    const std::string text = message != nullptr ? message : "";
    require(isDecoderReport(text), "every report is one of the decoder's texts", [&] { return text; });
}

void checkHoldingBuffers(const Obd& decoder)
{
    require(decoder.buffersInUse() < Obd::holdingBufferCount, "at most seven messages under reassembly");
    std::uint16_t inUse = 0;
    for (std::size_t i = 0; i < Obd::holdingBufferCount; ++i) {
        const HoldingBuffer& buffer = decoder.holdingBuffer(i);
        require(buffer.nextSequence >= 0 && buffer.nextSequence <= 15, "sequence numbers are four bits");
        if (buffer.inUse) {
            ++inUse;
            require(buffer.received >= 6, "a buffer in use holds its first frame");
        } else {
            require(buffer.ecu == 0 && buffer.timeStamp == 0 && buffer.totalLength == 0 && buffer.received == 0 &&
                        buffer.nextSequence == 0,
                    "a buffer not in use is empty");
        }
    }
    require(inUse <= decoder.buffersInUse(), "no buffer in use beyond the count");
}

std::int32_t protocolOf(std::uint8_t kind)
{
    if (kind < 0xC0)
        return kind % 9;
    // Numbers outside the table are no CAN protocol: negative ones and those above 8.
    return (kind & 1) != 0 ? static_cast<std::int8_t>(kind) : kind;
}

// Restores the report handler on every way out.
class DecoderState {
public:
    DecoderState() : handler_(setReportHandler(recordReport)) {}
    ~DecoderState() { setReportHandler(handler_); }
    DecoderState(const DecoderState&) = delete;
    DecoderState& operator=(const DecoderState&) = delete;

private:
    ReportHandler handler_;
};

} // namespace

int decodeFrames(const std::uint8_t* data, std::size_t size)
{
    ByteReader input(data, size);
    const std::uint8_t fuelTrim = input.u8() & 1;
    Obd decoder;
    decoder.setTwoByteFuelTrim(fuelTrim);
    const DecoderState state;
    CheckingListener listener;
    decoder.setListener(&listener);

    std::int32_t step = 0;
    while (!input.empty()) {
        const std::uint8_t kind = input.u8();
        ++step;
        if (kind < 0xF0) {
            RecvFrame frame;
            frame.protocol = protocolOf(kind);
            frame.ecu = input.u8() & 0x03;
            frame.timeStamp = step;
            input.take(frame.bytes, RecvFrame::size);
            listener.expect(frame.ecu, frame.timeStamp);
            decoder.processFrame(frame);
        } else {
            const auto length = static_cast<std::uint16_t>(input.u16() % kLongestMessage);
            // dispatchMessage looks at two bytes to route a message; the rest is the length.
            const std::size_t held = std::max<std::size_t>(length, 2);
            const auto message = std::make_unique<std::uint8_t[]>(held);
            input.take(message.get(), held);
            const auto ecu = static_cast<std::uint8_t>(kind & 0x03);
            listener.expect(ecu, step);
            decoder.dispatchMessage(message.get(), length, ecu, step, (kind & 0x04) != 0 ? 6 : 1);
        }
        checkHoldingBuffers(decoder);
    }
    decoder.setListener(nullptr);
    return 0;
}

} // namespace quillon::fuzz
