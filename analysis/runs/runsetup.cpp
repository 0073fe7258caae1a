/*
 * Reads a vehicle's and its air's inputs from command-line options or a JSON object, checks them,
 * and turns them into a RunSetup for the power calculations. Both readers fill a SetupOptions,
 * where an absent value means "not given"; overlay lays one such set over another, and
 * resolveSetup fills in defaults and checks the result as a whole. The table kOptions drives the
 * work: its member pointers let one loop read, merge, check or write the numeric inputs, while
 * tyre size and correction have code of their own. Bad input is reported by throwing SetupError
 * with a text meant for the user. At the end stand the formulas for air density and the correction
 * factor, which rely on the ranges and the vapour check enforced before them.
 */
#include "analysis/runs/runsetup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "common/util/escapedtext.h"

namespace quillon::analysis {
namespace {


// Decides how an input is read and stored. Only a number goes through the member pointer of its
// table entry; the other two kinds have a null pointer there, so the kind must be tested before
// the pointer is used.
enum class Kind { number, tyreSize, correction };

// One input: its name on the command line and in the vehicle file, where it is kept, and the
// values it may take. Every reader, checker and writer of the inputs goes through this table.
struct OptionInfo {
    const char* name;
    Kind kind;
    std::optional<double> SetupOptions::*number; // for Kind::number
    // Shown after the numbers in messages; an empty text means a plain ratio and adds nothing, not
    // even a space.
    const char* unit;
    double low;
    bool lowIncluded;
    double high;
    bool highIncluded;
};

// Every input lies within what a road vehicle can be, from a light motorcycle to a laden lorry, so
// that a slip of the keyboard (a mass of 1e64, a loss of 99.9999 %) is said and not computed.
// Temperatures stay well inside the range of the Magnus formula (it divides by t + 237.3) and of
// weather a car is driven in; the air pressures span the highest roads to the deepest valleys.
// The smoothing is at least a few samples of a pull and at most the length of one. The manual
// page of quillon-report gives these ranges.
const std::array<OptionInfo, 14> kOptions{{
    {"mass", Kind::number, &SetupOptions::massKg, "kg", 50, true, 60000, true},
    {"tyre", Kind::tyreSize, nullptr, "", 0, false, 0, false},
    {"tyre-diameter", Kind::number, &SetupOptions::tyreDiameterMm, "mm", 200, true, 2000, true},
    {"gear", Kind::number, &SetupOptions::gearRatio, "", 0.1, true, 20, true},
    {"final-drive", Kind::number, &SetupOptions::finalDrive, "", 0.5, true, 20, true},
    {"drag-area", Kind::number, &SetupOptions::dragAreaM2, "m²", 0, true, 15, true},
    {"rolling-resistance", Kind::number, &SetupOptions::rollingResistance, "", 0, true, 0.1, true},
    {"rotating-mass", Kind::number, &SetupOptions::rotatingMassKg, "kg", 0, true, 5000, true},
    {"drivetrain-loss", Kind::number, &SetupOptions::drivetrainLossPercent, "%", 0, true, 50, true},
    {"correction", Kind::correction, nullptr, "", 0, false, 0, false},
    {"air-temperature", Kind::number, &SetupOptions::airTemperatureC, "°C", -60, true, 70, true},
    {"air-pressure", Kind::number, &SetupOptions::airPressureHpa, "hPa", 300, true, 1100, true},
    {"humidity", Kind::number, &SetupOptions::humidityPercent, "%", 0, true, 100, true},
    {"smoothing", Kind::number, &SetupOptions::smoothingSeconds, "s", 0.05, true, 10, true},
}};

// Serves both directions, reading a name and writing one. The names must be in lower case, since
// checkedCorrection lowers the given text before it compares.
const std::array<std::pair<Correction, const char*>, 3> kCorrections{{
    {Correction::none, "none"},
    {Correction::sae, "sae"},
    {Correction::din, "din"},
}};

// The match is exact, case included. The result points into the constant table and so stays valid;
// it is null for an unknown name, which callers use to refuse the input.
const OptionInfo* findOption(std::string_view name)
{
    for (const OptionInfo& option : kOptions) {
        if (name == option.name)
            return &option;
    }
    return nullptr;
}

// Shortest text that reads back as the same number, so that a message repeats what was given.
std::string numberText(double value)
{
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room and its error code needs no look. to_chars writes no terminating NUL, hence the
    // length is taken from result.ptr.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string withUnit(double value, const char* unit)
{
    std::string text = numberText(value);
    if (*unit != '\0')
        text.append(" ").append(unit);
    return text;
}

// Words the range so that excluded bounds are told from included ones. The unit stands once, after
// the last number: for the mass this gives "from 50 to 60000 kg".
std::string rangeText(const OptionInfo& option)
{
    const std::string low = numberText(option.low);
    if (std::isinf(option.high))
        return (option.lowIncluded ? "at least " : "above ") + withUnit(option.low, option.unit);
    const std::string high = withUnit(option.high, option.unit);
    if (option.lowIncluded && option.highIncluded)
        return "from " + low + " to " + high;
    if (option.lowIncluded)
        return "at least " + low + " and below " + high;
    if (option.highIncluded)
        return "above " + low + " and at most " + high;
    return "between " + low + " and " + high + " (both excluded)";
}

bool inRange(const OptionInfo& option, double value)
{
    const bool lowOk = option.lowIncluded ? value >= option.low : value > option.low;
    const bool highOk = option.highIncluded ? value <= option.high : value < option.high;
    // The test for a finite value is needed beside the bounds, because an infinite value would
    // pass an included bound that is itself infinite. NaN fails the comparisons as well.
    return std::isfinite(value) && lowOk && highOk;
}

// label is how the source names the option: --mass on the command line, "mass" in the file.
double checkedNumber(const OptionInfo& option, double value, const std::string& label)
{
    // The value comes back unchanged, so that a caller can check and assign in one expression; on
    // a throw the assignment never happens.
    if (!inRange(option, value))
        throw SetupError(label + " must be " + rangeText(option) + ", not " + numberText(value));
    return value;
}

// A text from outside as a message repeats it: in quotes, and cut after kMostShownBytes bytes
// (on a character's boundary), so that a long one does not become a long message.
constexpr std::size_t kMostShownBytes = 40;

// The length of the first `most` bytes of a longer text cut back to a character's boundary, so
// that a cut never splits a UTF-8 sequence.
std::size_t cutLength(std::string_view text, std::size_t most)
{
    // The text must be longer than `most`, since the byte just after the cut is read. If a
    // three-byte character fills bytes 39 to 41 and `most` is 40, byte 40 is a continuation byte
    // (10xxxxxx), so the cut moves back to 39 and drops the whole character.
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

// Control characters and invalid bytes are escaped, so that a message holds no NUL to cut it
// short and nothing a terminal would act on.
std::string shownQuoted(std::string_view text)
{
    std::string out(1, '"');
    if (text.size() <= kMostShownBytes) {
        out += escapedText(text);
        return out += '"';
    }
    // The cut comes before the escaping, so that it cannot fall inside an escape sequence. The
    // limit therefore counts bytes of the given text, and the shown one may be longer.
    out += escapedText(text.substr(0, cutLength(text, kMostShownBytes)));
    // The ellipsis stands outside the closing quote, to tell it from a character of the text
    // itself.
    return out += "\"…";
}

std::string lower(std::string_view text)
{
    std::string result(text);
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7F may
    // be; hence the cast to unsigned char first.
    for (char& ch : result)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return result;
}

// Letter case does not matter ("SAE" is read as sae), but the message repeats the text as it was
// given.
Correction checkedCorrection(std::string_view text, const std::string& label)
{
    const std::string name = lower(text);
    for (const auto& [correction, correctionText] : kCorrections) {
        if (name == correctionText)
            return correction;
    }
    throw SetupError(label + " must be none, sae or din, not " + shownQuoted(text));
}

// Stores the size together with the diameter that follows from it. A diameter with a size beside
// it thus came from a size, and a diameter alone was given directly; setOption and overlay rely on
// this.
void setTyre(SetupOptions& options, std::string_view size, const std::string& label)
{
    try {
        // The parse throws before anything is assigned, so a bad size leaves both fields as they
        // were.
        options.tyreDiameterMm = parseTyreSize(size).diameterMm();
        options.tyreSize = std::string(size);
    } catch (const SetupError& error) {
        throw SetupError(label + " must be a tyre size like 205/55R16: " + error.what());
    }
}

std::string bothTyresText(const std::string& sizeLabel, const std::string& diameterLabel)
{
    return "give either " + sizeLabel + " or " + diameterLabel + ", not both";
}

// Tyre size reading: a small cursor over the text.
class TyreReader {
public:
    // Only a view is kept: the text must outlive the reader and the pieces it hands out.
    explicit TyreReader(std::string_view text) : text_(text) {}

    // Skips blanks only; a tab or other white space stays and makes the next step fail.
    void skipSpaces()
    {
        while (pos_ < text_.size() && text_[pos_] == ' ')
            ++pos_;
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    // Takes one character in either case, provided the argument is given in upper case; a sign
    // such as '/' is compared as it is. The cursor moves only on a match, so a failed call can be
    // followed by a try for another character.
    bool take(char upper)
    {
        if (!atEnd() && std::toupper(static_cast<unsigned char>(text_[pos_])) == upper) {
            ++pos_;
            return true;
        }
        return false;
    }
    // The digits at the cursor; empty if there are none.
    std::string_view digits()
    {
        const std::size_t begin = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0)
            ++pos_;
        return text_.substr(begin, pos_ - begin);
    }
    std::string_view rest() const { return text_.substr(pos_); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// One number of a tyre size with its permitted range, both ends included. The unit carries its own
// leading space because checkedPart puts it straight after the digits.
struct TyrePart {
    const char* what;
    const char* unit;
    int low;
    int high;
};

// Widths and rims of car and light-truck tyres; aspect ratios of low-profile to balloon tyres.
constexpr TyrePart kWidth{"the width", " mm", 100, 400};
constexpr TyrePart kAspect{"the aspect ratio", "", 20, 100};
constexpr TyrePart kRim{"the rim diameter", " inches", 8, 30};

// Expects a non-empty run of digits, as TyreReader::digits yields, so nothing can be left over
// after the number. A run too long for an int sets the error code and is reported as out of range
// too, which is why the message repeats the digits and not the value. "90/55R16" gives: has the
// width 90 mm, outside 100 to 400 mm.
int checkedPart(const TyrePart& part, std::string_view digits, const std::string& quoted)
{
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || value < part.low || value > part.high) {
        throw SetupError(quoted + " has " + part.what + " " + std::string(digits) + part.unit + ", outside " +
                         std::to_string(part.low) + " to " + std::to_string(part.high) + part.unit);
    }
    return value;
}

std::string typeWithArticle(const nlohmann::json& value)
{
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return "a string";
    case nlohmann::json::value_t::boolean:
        return "a boolean";
    case nlohmann::json::value_t::array:
        return "an array";
    case nlohmann::json::value_t::object:
        return "an object";
    case nlohmann::json::value_t::null:
        return "null";
    // Integers, unsigned integers and floating-point numbers are separate types in the library; to
    // the user they are one.
    default:
        return "a number";
    }
}

// Follows a JSON text to the key whose value is a number out of range, for the message.
class OverflowKeyFinder : public nlohmann::json::json_sax_t {
public:
    // The key read most recently. When the parser stops at a number it cannot hold, this is the
    // key that number belongs to, also where the number sits in an array under it.
    std::string lastKey;

    // The callbacks for values return true to let the parser go on; nothing but the keys is of
    // interest.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t& name) override
    {
        lastKey = name;
        return true;
    }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false ends the parse at the first error, so that lastKey is not overwritten by
    // later keys.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Reads the text a second time, after the ordinary parse has failed on a number out of range,
// since that failure does not say which key it met. Whether this parse ends by a return or an
// exception, the key reached so far is the answer.
std::string keyOfOverflow(std::string_view jsonText)
{
    OverflowKeyFinder finder;
    try {
        nlohmann::json::sax_parse(jsonText.begin(), jsonText.end(), &finder);
    } catch (const nlohmann::json::exception&) {
    }
    return finder.lastKey;
}

std::string shownKey(const std::string& key)
{
    // No key has been read where the number stands outside any object, as in a text that is just
    // 1e999.
    return key.empty() ? std::string("a value") : shownQuoted(key);
}

} // namespace

// Reads width, '/', aspect ratio, R or ZR, and rim diameter in that order, with blanks allowed
// between the parts and letters in either case: " 205 / 55 zr16" gives 205, 55 and 16. Each part
// is checked as soon as it is read, so the message names the first fault from the left.
TyreSize parseTyreSize(std::string_view text)
{
    const std::string quoted = shownQuoted(text);
    TyreReader reader(text);
    TyreSize size;
    reader.skipSpaces();
    if (reader.atEnd())
        throw SetupError("the size is empty");
    const std::string_view width = reader.digits();
    if (width.empty())
        throw SetupError(quoted + " does not begin with the width in mm");
    size.widthMm = checkedPart(kWidth, width, quoted);
    reader.skipSpaces();
    if (!reader.take('/'))
        throw SetupError(quoted + " has no '/' after the width");
    reader.skipSpaces();
    const std::string_view aspect = reader.digits();
    if (aspect.empty())
        throw SetupError(quoted + " has no aspect ratio after the '/'");
    size.aspectPercent = checkedPart(kAspect, aspect, quoted);
    reader.skipSpaces();
    // The result is ignored because the Z is optional. No blanks are skipped after it, so "Z R" is
    // refused.
    reader.take('Z');
    if (!reader.take('R'))
        throw SetupError(quoted + " has no R or ZR after the aspect ratio");
    reader.skipSpaces();
    const std::string_view rim = reader.digits();
    if (rim.empty())
        throw SetupError(quoted + " has no rim diameter in inches after the R");
    size.rimInches = checkedPart(kRim, rim, quoted);
    reader.skipSpaces();
    // Nothing may follow the rim: "205/55R16 91V" is refused with "91V" named as the surplus.
    if (!reader.atEnd())
        throw SetupError(quoted + " has " + shownQuoted(reader.rest()) + " after the rim diameter");
    return size;
}

const std::vector<std::string>& setupOptionNames()
{
    // Built once, on the first call, in the order of the table; the returned reference stays valid
    // for later callers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const OptionInfo& option : kOptions)
            result.emplace_back(option.name);
        return result;
    }();
    return names;
}

bool isSetupOption(std::string_view name)
{
    return findOption(name) != nullptr;
}

// Sets one option from its command-line text. Each check comes before the assignment, so a throw
// leaves the options unchanged. Giving the same option again replaces its earlier value.
void setOption(SetupOptions& options, std::string_view name, std::string_view text)
{
    const std::string label = "--" + std::string(name);
    const OptionInfo* option = findOption(name);
    if (option == nullptr)
        throw SetupError(label + " is not a vehicle or air option");
    switch (option->kind) {
    case Kind::tyreSize:
        // A diameter without a size can only have been given directly, which contradicts a size. A
        // diameter that an earlier --tyre derived has its size beside it and may be replaced.
        if (options.tyreDiameterMm && !options.tyreSize)
            throw SetupError(bothTyresText("--tyre", "--tyre-diameter"));
        setTyre(options, text, label);
        return;
    case Kind::correction:
        options.correction = checkedCorrection(text, label);
        return;
    case Kind::number:
        break;
    }
    // from_chars does not accept a leading plus sign, so it is taken off here: "+5" is read as 5.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The number must use up the whole text, or "12kg" would pass as 12. from_chars also reads
    // "inf" and "nan", which the last condition refuses.
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        !std::isfinite(value)) {
        throw SetupError(label + " must be a number, not " + shownQuoted(text));
    }
    // The counterpart of the check for --tyre: comparing member pointers tells whether this entry
    // is the diameter.
    if (option->number == &SetupOptions::tyreDiameterMm && options.tyreSize)
        throw SetupError(bothTyresText("--tyre", "--tyre-diameter"));
    options.*(option->number) = checkedNumber(*option, value, label);
}

SetupOptions readSetupOptions(const nlohmann::json& object)
{
    if (!object.is_object())
        throw SetupError("the vehicle file must hold a JSON object, not " + typeWithArticle(object));
    // A null counts as not given, so "tyre": null beside a diameter is no conflict.
    const auto given = [&](const char* key) { return object.contains(key) && !object.at(key).is_null(); };
    // Checked before the loop, which could otherwise put the given diameter over the one derived
    // from the size and leave the two at odds.
    if (given("tyre") && given("tyre-diameter"))
        throw SetupError(bothTyresText("\"tyre\"", "\"tyre-diameter\""));
    SetupOptions options;
    for (const auto& [key, value] : object.items()) {
        const std::string label = shownQuoted(key);
        const OptionInfo* option = findOption(key);
        // Comes before the test for null, so that an unknown or misspelt key is refused even when
        // it has no value.
        if (option == nullptr)
            throw SetupError(label + " is not a vehicle or air option");
        if (value.is_null())
            continue;
        const bool wantsString = option->kind != Kind::number;
        // The type is checked before get, which would report a mismatch with the library's own
        // exception and not with a SetupError that names the key.
        if (wantsString ? !value.is_string() : !value.is_number()) {
            throw SetupError(label + " must be " + (wantsString ? "a string" : "a number") + ", not " +
                             typeWithArticle(value));
        }
        switch (option->kind) {
        case Kind::tyreSize:
            setTyre(options, value.get<std::string>(), label);
            break;
        case Kind::correction:
            options.correction = checkedCorrection(value.get<std::string>(), label);
            break;
        case Kind::number:
            options.*(option->number) = checkedNumber(*option, value.get<double>(), label);
            break;
        }
    }
    return options;
}

// Only turns text into JSON and the library's exceptions into SetupError; names, types and ranges
// are checked by the overload it ends in.
SetupOptions readSetupOptions(std::string_view jsonText)
{
    nlohmann::json object;
    try {
        object = nlohmann::json::parse(jsonText.begin(), jsonText.end());
    } catch (const nlohmann::json::out_of_range&) {
        // A number beyond what a double holds (1e999): said with the key it was given for.
        throw SetupError(shownKey(keyOfOverflow(jsonText)) + " is a number too large to be read");
    } catch (const nlohmann::json::parse_error& error) {
        // The library's text begins with its own exception name in brackets; the rest says where.
        std::string what = error.what();
        const std::size_t close = what.find("] ");
        if (close != std::string::npos)
            what.erase(0, close + 2);
        // It repeats the text it last read, which may be long or hold any byte: cut and escaped.
        constexpr std::size_t kMostWhat = 200;
        if (what.size() > kMostWhat) {
            what.resize(cutLength(what, kMostWhat));
            what += "\u2026";
        }
        throw SetupError("the vehicle file is not valid JSON: " + escapedText(what));
    }
    return readSetupOptions(object);
}

// Values given in `top` win, and those it lacks are kept from `base`. The result is not checked
// here; resolveSetup does that.
SetupOptions overlay(const SetupOptions& base, const SetupOptions& top)
{
    SetupOptions result = base;
    for (const OptionInfo& option : kOptions) {
        if (option.kind == Kind::number && top.*(option.number))
            result.*(option.number) = top.*(option.number);
    }
    // The size goes with the diameter, even when `top` has none: with 205/55R16 in the base and a
    // bare diameter of 640 mm on top, the old size is cleared, as it would no longer describe the
    // diameter.
    if (top.tyreDiameterMm)
        result.tyreSize = top.tyreSize;
    if (top.correction)
        result.correction = top.correction;
    return result;
}

// Mass, tyre diameter, gear ratio, final drive and smoothing have no default here and stay empty
// when not given; missingOptions names the first four. The others fall back to the values a new
// Car and AirSetup hold.
RunSetup resolveSetup(const SetupOptions& options)
{
    RunSetup setup;
    Car& car = setup.car;
    car.massKg = options.massKg;
    car.tyreDiameterMm = options.tyreDiameterMm;
    car.tyreSize = options.tyreSize.value_or("");
    car.gearRatio = options.gearRatio;
    car.finalDrive = options.finalDrive;
    car.dragAreaM2 = options.dragAreaM2.value_or(car.dragAreaM2);
    car.rollingResistance = options.rollingResistance.value_or(car.rollingResistance);
    car.rotatingMassKg = options.rotatingMassKg.value_or(car.rotatingMassKg);
    car.drivetrainLossPercent = options.drivetrainLossPercent.value_or(car.drivetrainLossPercent);
    AirSetup& air = setup.air;
    air.correction = options.correction.value_or(air.correction);
    air.temperatureC = options.airTemperatureC.value_or(air.temperatureC);
    air.pressureHpa = options.airPressureHpa.value_or(air.pressureHpa);
    air.humidityPercent = options.humidityPercent.value_or(air.humidityPercent);
    setup.smoothingSeconds = options.smoothingSeconds;
    // Needed although the readers have checked each value: whether the air can hold its water
    // vapour depends on three values together, which may come from different sources or from
    // defaults.
    const std::string problem = setupProblem(setup);
    if (!problem.empty())
        throw SetupError(problem);
    return setup;
}

// The way back from resolveSetup, so that code working through the table's member pointers can be
// used on a RunSetup. Defaults come out as if they had been given, and the correction is always
// set.
SetupOptions optionsOf(const RunSetup& setup)
{
    SetupOptions options;
    options.massKg = setup.car.massKg;
    options.tyreDiameterMm = setup.car.tyreDiameterMm;
    if (!setup.car.tyreSize.empty())
        options.tyreSize = setup.car.tyreSize;
    options.gearRatio = setup.car.gearRatio;
    options.finalDrive = setup.car.finalDrive;
    options.dragAreaM2 = setup.car.dragAreaM2;
    options.rollingResistance = setup.car.rollingResistance;
    options.rotatingMassKg = setup.car.rotatingMassKg;
    options.drivetrainLossPercent = setup.car.drivetrainLossPercent;
    options.correction = setup.air.correction;
    options.airTemperatureC = setup.air.temperatureC;
    options.airPressureHpa = setup.air.pressureHpa;
    options.humidityPercent = setup.air.humidityPercent;
    options.smoothingSeconds = setup.smoothingSeconds;
    return options;
}

nlohmann::json setupJson(const RunSetup& setup)
{
    const SetupOptions options = optionsOf(setup);
    nlohmann::json object = nlohmann::json::object();
    for (const OptionInfo& option : kOptions) {
        // operator[] creates the key with a null value, so an input without a value still appears
        // in the object, as null.
        nlohmann::json& value = object[option.name];
        switch (option.kind) {
        case Kind::number:
            if (options.*(option.number))
                value = *(options.*(option.number));
            break;
        case Kind::tyreSize:
            if (options.tyreSize)
                value = *options.tyreSize;
            break;
        case Kind::correction:
            value = std::string(correctionName(*options.correction));
            break;
        }
    }
    return object;
}

// Returns the first problem found, in the order of the table, or an empty text if there is none.
// Inputs without a value are passed over, as they are no error here.
std::string setupProblem(const RunSetup& setup)
{
    const SetupOptions options = optionsOf(setup);
    for (const OptionInfo& option : kOptions) {
        if (option.kind != Kind::number || !(options.*(option.number)))
            continue;
        try {
            checkedNumber(option, *(options.*(option.number)), option.name);
        } catch (const SetupError& error) {
            return error.what();
        }
    }
    const AirSetup& air = setup.air;
    const double vapour = vapourPressureHpa(air.temperatureC, air.humidityPercent);
    // Each value may lie in its range and the air still be impossible: at 70 °C and 100 % humidity
    // the vapour has about 312 hPa, more than the lowest permitted pressure of 300 hPa. The dry
    // pressure, by which correctionFactor divides for SAE, would then be zero or negative. The
    // loop above must come first, since its temperature range keeps the vapour formula away from
    // its pole at -237.3 °C.
    if (vapour >= air.pressureHpa) {
        std::array<char, 160> text{};
        // snprintf cuts a message that does not fit and still ends it with a NUL.
        std::snprintf(text.data(), text.size(),
                      "air-pressure %s hPa is not above the pressure of the water vapour in it "
                      "(%.1f hPa at %s °C and %s %% humidity)",
                      numberText(air.pressureHpa).c_str(), vapour, numberText(air.temperatureC).c_str(),
                      numberText(air.humidityPercent).c_str());
        return text.data();
    }
    return {};
}

std::vector<std::string> missingOptions(const Car& car)
{
    std::vector<std::string> missing;
    if (!car.massKg)
        missing.emplace_back("--mass");
    // One name stands for both tyre options, since either of them sets the diameter.
    if (!car.tyreDiameterMm)
        missing.emplace_back("--tyre");
    if (!car.gearRatio)
        missing.emplace_back("--gear");
    if (!car.finalDrive)
        missing.emplace_back("--final-drive");
    return missing;
}

// The view refers to a string literal and stays valid. A value that is not in the table is named
// like no correction, in line with the factor of 1 that correctionFactor gives it.
std::string_view correctionName(Correction correction)
{
    for (const auto& [value, name] : kCorrections) {
        if (value == correction)
            return name;
    }
    return "none";
}

double vapourPressureHpa(double temperatureC, double humidityPercent)
{
    return humidityPercent / 100.0 * 6.1078 * std::pow(10.0, 7.5 * temperatureC / (temperatureC + 237.3));
}

namespace {

constexpr double kGasConstantDryAir = 287.05;  // J/(kg·K)
constexpr double kGasConstantVapour = 461.495; // J/(kg·K)
constexpr double kZeroCelsius = 273.15;
// The correction formulas write the absolute temperature as °C + 273, so that each factor is
// exactly 1 at its own reference air (25 °C for SAE, 20 °C for DIN).
constexpr double kCorrectionZeroCelsius = 273;

} // namespace

double airDensity(const AirSetup& air)
{
    const double kelvin = air.temperatureC + kZeroCelsius;
    const double vapourPa = vapourPressureHpa(air.temperatureC, air.humidityPercent) * 100.0;
    const double dryPa = air.pressureHpa * 100.0 - vapourPa;
    return dryPa / (kGasConstantDryAir * kelvin) + vapourPa / (kGasConstantVapour * kelvin);
}

double correctionFactor(const AirSetup& air)
{
    const double kelvin = air.temperatureC + kCorrectionZeroCelsius;
    switch (air.correction) {
    case Correction::sae: {
        const double dryHpa = air.pressureHpa - vapourPressureHpa(air.temperatureC, air.humidityPercent);
        // At 25 °C and 990 hPa of dry pressure this is 1.18 - 0.18 = 1. With 950 hPa at the same
        // temperature it is 1.18 · 1.0421 - 0.18, about 1.050.
        return 1.18 * (990.0 / dryHpa) * std::sqrt(kelvin / 298.0) - 0.18;
    }
    case Correction::din:
        // Uses the full air pressure, so humidity has no effect here. At 960 hPa and 30 °C the
        // factor is 1.0552 · 1.0169, about 1.073.
        return (1013.0 / air.pressureHpa) * std::sqrt(kelvin / 293.0);
    case Correction::none:
        break;
    }
    return 1.0;
}

} // namespace quillon::analysis
