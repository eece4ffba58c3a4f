// Converters of the LED tile wall: the wall's topology and settings, the
// factory system status, per-module data, calibration analysis and the
// factory notifications (verification, text display, highlight, identify).

#include "dravo/dispatch/DravoUtilities.h"

#include "dravo/connection/DravoDeviceExceptions.h"
#include "dravo/dispatch/DravoUtilitiesRead.h"
#include "protocol/JsonRead.h"

#include <charconv>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;
using namespace UtilitiesRead;

namespace {

// ---------------------------------------------------------------------------
// Reads shared by the converters below.

// The elements of the response's "result" when it is an array; null and
// every other value give none.
Json::ArrayIndex resultCount(const Json::Value& response)
{
    // A response without "result", or one whose result is not an array, counts as empty. The loops
    // below call this on every pass, so the count is evaluated again each time.
    if (!JsonRead::isMember(response, "result")) {
        return 0;
    }
    const Json::Value& result = JsonRead::member(response, "result");
    return result.type() == Json::arrayValue ? JsonRead::size(result) : 0;
}

const Json::Value& resultElement(const Json::Value& response, Json::ArrayIndex index)
{
    // The index must be below resultCount(response); each caller here checks it against
    // resultCount first.
    return JsonRead::element(JsonRead::member(response, "result"), index);
}

// The entries of a list member: an array's elements in order, or an
// object's member values in ascending byte order of their keys.
std::vector<Json::Value> listEntries(const Json::Value& value, bool objectsToo)
{
    std::vector<Json::Value> entries;
    // Any other value, including null and scalars, yields no entries, as does an object when
    // objectsToo is false.
    if (value.type() == Json::arrayValue) {
        for (Json::ArrayIndex i = 0; i < JsonRead::size(value); ++i) {
            entries.push_back(JsonRead::element(value, i));
        }
    } else if (objectsToo && value.type() == Json::objectValue) {
        // Example of the key order: keys "0", "1", "10", "2" give their values in that order, not
        // in numeric order.
        for (auto it = value.begin(); it != value.end(); ++it) {
            entries.push_back(*it);
        }
    }
    return entries;
}

int intOrDefault(const Json::Value& object, const char* key, int fallback)
{
    // An absent member gives the fallback. A present member that is not an integer still goes
    // through the typed read and throws.
    return JsonRead::isMember(object, key) ? JsonRead::asInt(JsonRead::member(object, key)) : fallback;
}

std::string textOrEmpty(const Json::Value& object, const char* key)
{
    return JsonRead::isMember(object, key) ? JsonRead::asString(JsonRead::member(object, key)) : std::string();
}

// ---------------------------------------------------------------------------
// Numbers sent as text, read like std::stoi (base 10) and std::stof: leading
// white space skipped, the longest numeric prefix counts, the rest is
// ignored. Both always use the C locale's rules, so a process locale with a
// decimal comma does not cut "3.5" to 3.

const char* skipSpace(const char* begin, const char* end)
{
    // strchr also matches the terminating NUL, so without the last test a '\0' byte inside the
    // text would be skipped as white space.
    while (begin != end && std::strchr(" \t\n\v\f\r", *begin) != nullptr && *begin != '\0') {
        ++begin;
    }
    return begin;
}

int textToInt(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* at = skipSpace(text.data(), end);
    // from_chars takes a minus sign but no plus sign.
    if (at != end && *at == '+' && (at + 1 == end || at[1] != '-')) {
        ++at;
    }
    int value = 0;
    // Reads the longest prefix of decimal digits and ignores what follows: " 12abc" gives 12.
    const auto [ptr, error] = std::from_chars(at, end, value, 10);
    // Out-of-range is tested first, so "99999999999" throws out_of_range rather than
    // invalid_argument.
    if (error == std::errc::result_out_of_range) {
        throw std::out_of_range("stoi");
    }
    // Text with no digits at the start, such as "abc" or an empty string, throws invalid_argument.
    if (error != std::errc() || ptr == at) {
        throw std::invalid_argument("stoi");
    }
    return value;
}

float textToFloat(const std::string& text)
{
    const char* end = text.data() + text.size();
    const char* at = skipSpace(text.data(), end);
    bool negative = false;
    // The sign is removed by hand because from_chars for floating point rejects a leading plus,
    // and the hex test below needs the text after the sign. The sign is applied again at the end.
    if (at != end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
        // A second sign, as in "--1" or "+-1", leaves no number, so it throws.
        if (at != end && (*at == '+' || *at == '-')) {
            throw std::invalid_argument("stof");
        }
    }
    float value = 0.0f;
    std::from_chars_result parsed{at, std::errc::invalid_argument};
    // A hexadecimal number ("0x1.8p1") as std::stof reads it; "0x" alone is
    // the number 0 followed by other text.
    if (end - at > 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        parsed = std::from_chars(at + 2, end, value, std::chars_format::hex);
        if (parsed.ec == std::errc::invalid_argument) {
            // When no hex digits follow, as in "0xg", only the leading 0 is read and the result is
            // 0.
            parsed = std::from_chars(at, at + 1, value, std::chars_format::general);
        }
    } else {
        // Accepts fixed and scientific notation: "3.5kg" gives 3.5 and the rest is ignored.
        parsed = std::from_chars(at, end, value, std::chars_format::general);
    }
    // A value too large for float, such as "1e40", throws out_of_range.
    if (parsed.ec == std::errc::result_out_of_range) {
        throw std::out_of_range("stof");
    }
    if (parsed.ec != std::errc() || parsed.ptr == at) {
        throw std::invalid_argument("stof");
    }
    // For "-2.5" the parser read 2.5 with negative set, so the result is -2.5.
    return negative ? -value : value;
}

// ---------------------------------------------------------------------------
// Factory notification reads: a member counts only when present and not null.

bool counts(const Json::Value& object, const char* key)
{
    // A member sent as null counts as absent, so the target field keeps its default.
    return JsonRead::isMember(object, key) && !JsonRead::member(object, key).isNull();
}

// A list member that counts; anything but an array adds nothing.
template <typename T, typename Read>
void readList(const Json::Value& object, const char* key, std::vector<T>& list, Read read)
{
    if (!counts(object, key)) {
        return;
    }
    const Json::Value& value = JsonRead::member(object, key);
    // Entries are appended to what the list already holds. If an element's read throws, the
    // earlier elements stay appended.
    for (Json::ArrayIndex i = 0; i < arrayCount(value); ++i) {
        list.push_back(static_cast<T>(read(JsonRead::element(value, i))));
    }
}

// These are named functions, not overloads, so they can be passed to readList as a plain Read.
std::string textRead(const Json::Value& value) { return JsonRead::asString(value); }
int intRead(const Json::Value& value) { return JsonRead::asInt(value); }

// The modules and the port of a highlight or identification.
template <typename Target>
void readModulesAndPort(const Json::Value& value, Target& target)
{
    readList(value, "module", target.module, intRead);
    if (counts(value, "port")) {
        // The port is one unsigned number, stored as a one-element list. A null or absent port
        // leaves the list empty.
        target.port.push_back(static_cast<int>(JsonRead::asUInt(JsonRead::member(value, "port"))));
    }
}

// Wall-controller and Frelmator data: version and serial of the first
// element of the "result" array.
template <typename Data>
Data versionAndSerial(const Json::Value& response)
{
    Data data{};
    // An empty or missing result returns the value-initialised record with empty version and
    // serial. Elements after the first are ignored.
    if (resultCount(response) > 0) {
        const Json::Value& first = resultElement(response, 0);
        readText(first, "version", data.version);
        readText(first, "serial", data.serial);
    }
    return data;
}

// A run time of a tile: a whole number from 0 to 4294967295, anything else 0.
unsigned int runtimeOf(const Json::Value& object, const char* key)
{
    if (!JsonRead::isMember(object, key)) {
        return 0;
    }
    const Json::Value& value = JsonRead::member(object, key);
    const bool whole = value.type() == Json::intValue || value.type() == Json::uintValue;
    // Only integer-typed JSON values count. So 12.0 gives 0 even though it is whole, a negative
    // integer fails the unsigned test and gives 0, and 7 gives 7.
    return whole && JsonRead::isConvertibleToUInt(value) ? JsonRead::asUInt(value) : 0;
}

// The per-module family: id, then three members M0..M2 of the nested
// "result", each read only when present.
template <typename Record, typename Field>
std::vector<Record> perModule(const Json::Value& response, const char* const (&names)[3],
                              Field Record::*const (&fields)[3], bool recordWithoutResult,
                              void (*read)(const Json::Value&, const char*, Field&))
{
    std::vector<Record> records;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        Record record{};
        record.id = textOrEmpty(element, "id");
        // Integer fields start at -1, so a module member the device does not send reads -1 rather
        // than 0. Text fields start empty.
        if constexpr (std::is_same_v<Field, int>) {
            for (auto field : fields) {
                record.*field = -1;
            }
        }
        if (JsonRead::isMember(element, "result")) {
            const Json::Value& values = JsonRead::member(element, "result");
            for (int m = 0; m < 3; ++m) {
                // Each of M0..M2 is read by the function passed in, readText or readInt. It leaves
                // an absent member untouched and throws on a present member that fails its typed
                // read.
                read(values, names[m], record.*fields[m]);
            }
        } else if (!recordWithoutResult) {
            continue;
        }
        records.push_back(record);
    }
    return records;
}

} // namespace

// ---------------------------------------------------------------------------
// Wall topology, controller, Frelmator and tile settings, system status

PavonisWallDevice DravoUtilities::convertResponseToPavonisWallDevice(const Json::Value& result)
{
    PavonisWallDevice wall{};
    // A non-array result gives an empty wall. Elements without a type are skipped and unknown
    // types are ignored.
    for (Json::ArrayIndex i = 0; i < arrayCount(result); ++i) {
        const Json::Value& element = JsonRead::element(result, i);
        if (!JsonRead::isMember(element, "type")) {
            continue;
        }
        const std::string type = JsonRead::asString(JsonRead::member(element, "type"));
        if (type == "lwc") {
            // Unlike the other types, id and name are read here without a presence test. A later
            // lwc element overwrites an earlier one.
            wall.id = JsonRead::asString(JsonRead::member(element, "id"));
            wall.name = JsonRead::asString(JsonRead::member(element, "name"));
        } else if (type == "frel") {
            PavonisWallFrelmator frelmator{};
            frelmator.id = textOrEmpty(element, "id");
            frelmator.name = textOrEmpty(element, "name");
            // The first entry of an id stays.
            wall.frelmators.emplace(frelmator.id, frelmator);
        } else if (type == "tile") {
            PavonisWallTile tile{};
            tile.id = textOrEmpty(element, "id");
            tile.name = textOrEmpty(element, "name");
            // Coordinates that the element omits read -1.
            tile.x = intOrDefault(element, "x", -1);
            tile.y = intOrDefault(element, "y", -1);
            // A tile belongs to the Frelmator whose id is its own without the
            // last two characters.
            const std::string key = tile.id.size() < 2 ? tile.id : tile.id.substr(0, tile.id.size() - 2);
            // The lookup happens when the tile is reached, so a tile is dropped if it comes before
            // its Frelmator in the array or if its Frelmator never appears. Example: id "ab07"
            // looks up "ab", and a one-character id looks up itself.
            const auto found = wall.frelmators.find(key);
            if (found != wall.frelmators.end()) {
                found->second.tiles.push_back(tile);
            }
        }
    }
    return wall;
}

PavonisWallControllerData DravoUtilities::convertResponseToPavonisWallControllerData(const Json::Value& response)
{
    return versionAndSerial<PavonisWallControllerData>(response);
}

PavonisFrelmatorData DravoUtilities::convertResponseToPavonisFrelmatorData(const Json::Value& response)
{
    return versionAndSerial<PavonisFrelmatorData>(response);
}

std::vector<std::string> DravoUtilities::convertResponseToPavonisFrelmatorList(const Json::Value& response)
{
    std::vector<std::string> ids;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        // Elements without an id are skipped, so the list can be shorter than result.
        if (JsonRead::isMember(element, "id")) {
            ids.push_back(JsonRead::asString(JsonRead::member(element, "id")));
        }
    }
    return ids;
}

std::vector<PavonisTileData> DravoUtilities::convertResponseToPavonisTileData(const Json::Value& response)
{
    std::vector<PavonisTileData> tiles;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        // Every element yields a record. Absent text stays empty, an absent port reads -1, and a
        // run time that is missing or not a whole unsigned number reads 0.
        PavonisTileData tile{};
        readText(element, "version", tile.version);
        readText(element, "serial", tile.serial);
        readText(element, "mfgrM0", tile.mfgrM0);
        readText(element, "mfgrM1", tile.mfgrM1);
        readText(element, "mfgrM2", tile.mfgrM2);
        tile.port = intOrDefault(element, "port", -1);
        tile.runtimeM0 = runtimeOf(element, "runtimeM0");
        tile.runtimeM1 = runtimeOf(element, "runtimeM1");
        tile.runtimeM2 = runtimeOf(element, "runtimeM2");
        readText(element, "cM0", tile.cM0);
        readText(element, "cM1", tile.cM1);
        readText(element, "cM2", tile.cM2);
        tiles.push_back(tile);
    }
    return tiles;
}

std::vector<PavonisFrelmatorPower> DravoUtilities::convertResponseToPavonisFrelmatorPower(const Json::Value& response)
{
    std::vector<PavonisFrelmatorPower> ports;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        PavonisFrelmatorPower port{};
        port.id = textOrEmpty(element, "id");
        // power stays false when the nested result or its power member is absent.
        if (JsonRead::isMember(element, "result")) {
            readBool(JsonRead::member(element, "result"), "power", port.power);
        }
        ports.push_back(port);
    }
    return ports;
}

SystemInjestStatus DravoUtilities::convertResponseToSystemStatus(const Json::Value& result)
{
    SystemInjestStatus status{};
    if (JsonRead::isMember(result, "moduleCalFileDownloadStatus")) {
        const int value = JsonRead::asInt(JsonRead::member(result, "moduleCalFileDownloadStatus"));
        // The range check comes before the store, so an out-of-range status throws with the
        // offending value and no status is returned. An absent status leaves the field at its
        // value-initialised 0.
        if (value < 0 || value > 5) {
            throw UnknownSystemStatusException(value);
        }
        status.moduleCalFileDownloadStatus = value;
    }
    readText(result, "moduleCalFileDownloadMessage", status.moduleCalFileDownloadMessage);
    readInt(result, "moduleCount", status.moduleCount);
    return status;
}

// ---------------------------------------------------------------------------
// Module data

std::vector<PavonisBinNumber> DravoUtilities::convertResponseToPavonisBinNumbers(const Json::Value& response)
{
    static const char* const names[3] = {"binM0", "binM1", "binM2"};
    static std::string PavonisBinNumber::*const fields[3] = {&PavonisBinNumber::binM0, &PavonisBinNumber::binM1,
                                                             &PavonisBinNumber::binM2};
    // true: an element without a nested result still gives a record with its id and empty bins.
    return perModule<PavonisBinNumber, std::string>(response, names, fields, true, &readText);
}

std::vector<PavonisModuleAssemblyNumber>
DravoUtilities::convertResponseToPavonisModuleAssemblyNumber(const Json::Value& response)
{
    static const char* const names[3] = {"assM0", "assM1", "assM2"};
    static std::string PavonisModuleAssemblyNumber::*const fields[3] = {
        &PavonisModuleAssemblyNumber::assM0, &PavonisModuleAssemblyNumber::assM1,
        &PavonisModuleAssemblyNumber::assM2};
    // false: elements without a nested result are left out.
    return perModule<PavonisModuleAssemblyNumber, std::string>(response, names, fields, false, &readText);
}

std::vector<PavonisModuleSerialNumber>
DravoUtilities::convertResponseToPavonisModuleSerialNumber(const Json::Value& response)
{
    static const char* const names[3] = {"serialM0", "serialM1", "serialM2"};
    static std::string PavonisModuleSerialNumber::*const fields[3] = {
        &PavonisModuleSerialNumber::serialM0, &PavonisModuleSerialNumber::serialM1,
        &PavonisModuleSerialNumber::serialM2};
    return perModule<PavonisModuleSerialNumber, std::string>(response, names, fields, false, &readText);
}

std::vector<PavonisModuleType> DravoUtilities::convertResponseToPavonisModuleType(const Json::Value& response)
{
    static const char* const names[3] = {"typeM0", "typeM1", "typeM2"};
    static int PavonisModuleType::*const fields[3] = {&PavonisModuleType::typeM0, &PavonisModuleType::typeM1,
                                                      &PavonisModuleType::typeM2};
    // Absent types read -1, including in records of elements that have no nested result.
    return perModule<PavonisModuleType, int>(response, names, fields, true, &readInt);
}

std::vector<PavonisModulePitch> DravoUtilities::convertResponseToPavonisModulePitch(const Json::Value& response)
{
    static const char* const names[3] = {"pitchM0", "pitchM1", "pitchM2"};
    static int PavonisModulePitch::*const fields[3] = {&PavonisModulePitch::pitchM0, &PavonisModulePitch::pitchM1,
                                                       &PavonisModulePitch::pitchM2};
    return perModule<PavonisModulePitch, int>(response, names, fields, true, &readInt);
}

std::vector<PavonisTemperatureSensorData>
DravoUtilities::convertResponseToPavonisModuleTemperatures(const Json::Value& response)
{
    std::vector<PavonisTemperatureSensorData> records;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        // Temperatures the device does not send stay 0.
        PavonisTemperatureSensorData record{};
        record.id = textOrEmpty(element, "id");
        // Unlike the perModule family, every element gives a record here. tempFpga is read as an
        // integer and the module temperatures as floats.
        if (JsonRead::isMember(element, "result")) {
            const Json::Value& values = JsonRead::member(element, "result");
            readInt(values, "tempFpga", record.tempFpga);
            readFloat(values, "tempM0", record.tempM0);
            readFloat(values, "tempM1", record.tempM1);
            readFloat(values, "tempM2", record.tempM2);
        }
        records.push_back(record);
    }
    return records;
}

std::vector<PavonisColorSensorData>
DravoUtilities::convertResponseToPavonisColorSensorData(const Json::Value& response)
{
    std::vector<PavonisColorSensorData> records;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        // Elements lacking an id or a result give no records. The others give one record per entry
        // of result.color, so one tile can give several records.
        if (!JsonRead::isMember(element, "id") || !JsonRead::isMember(element, "result")) {
            continue;
        }
        const std::string id = JsonRead::asString(JsonRead::member(element, "id"));
        const Json::Value& color = JsonRead::member(JsonRead::member(element, "result"), "color");
        for (Json::ArrayIndex c = 0; c < arrayCount(color); ++c) {
            const Json::Value& entry = JsonRead::element(color, c);
            PavonisColorSensorData record{};
            record.id = id;
            // Members that an entry omits read -1.
            record.module = intOrDefault(entry, "module", -1);
            record.x = intOrDefault(entry, "x", -1);
            record.y = intOrDefault(entry, "y", -1);
            record.z = intOrDefault(entry, "z", -1);
            records.push_back(record);
        }
    }
    return records;
}

std::vector<PavonisTileDriveValues> DravoUtilities::convertResponseToPavonisGetTileDrives(const Json::Value& response)
{
    std::vector<PavonisTileDriveValues> records;
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        if (!JsonRead::isMember(element, "id") || !JsonRead::isMember(element, "result")) {
            continue;
        }
        PavonisTileDriveValues record{};
        record.id = JsonRead::asString(JsonRead::member(element, "id"));
        const Json::Value& values = JsonRead::member(element, "result");
        std::vector<int> blue;
        std::vector<int> green;
        std::vector<int> red;
        // The colours are read blue, green, red, but each row below is stored red, green, blue.
        const std::pair<const char*, std::vector<int>*> colours[] = {
            {"ledDrBlue", &blue}, {"ledDrGreen", &green}, {"ledDrRed", &red}};
        for (const auto& [name, list] : colours) {
            const Json::Value& drives = JsonRead::member(values, name);
            for (Json::ArrayIndex d = 0; d < arrayCount(drives); ++d) {
                list->push_back(JsonRead::asInt(JsonRead::element(drives, d)));
            }
        }
        // Row k holds the red, green and blue drive at index k; a colour
        // list shorter than three entries gives 0 for the drives it lacks.
        const auto at = [](const std::vector<int>& list, std::size_t k) { return k < list.size() ? list[k] : 0; };
        // Example: red [10, 20], green [1, 2, 3] and blue [] give rows {10, 1, 0}, {20, 2, 0}, {0,
        // 3, 0}. Entries past the third of any colour are dropped.
        for (std::size_t k = 0; k < 3; ++k) {
            record.ledDrives.push_back({at(red, k), at(green, k), at(blue, k)});
        }
        records.push_back(record);
    }
    return records;
}

PavonisModuleAnalysis DravoUtilities::convertResponseToPavonisModuleAnalysis(const Json::Value& response)
{
    PavonisModuleAnalysis analysis{};
    // Each entry is read as text and then converted, so "12" and "12.9" both give 12 in an int
    // list. An entry with no leading number throws invalid_argument.
    const auto appendInts = [](const Json::Value& values, const char* key, std::vector<int>& list) {
        if (JsonRead::isMember(values, key)) {
            for (const Json::Value& entry : listEntries(JsonRead::member(values, key), true)) {
                list.push_back(textToInt(JsonRead::asString(entry)));
            }
        }
    };
    const auto appendFloats = [](const Json::Value& values, const char* key, std::vector<float>& list) {
        if (JsonRead::isMember(values, key)) {
            for (const Json::Value& entry : listEntries(JsonRead::member(values, key), true)) {
                list.push_back(textToFloat(JsonRead::asString(entry)));
            }
        }
    };
    // Every element with a nested result adds to the same analysis. Lists grow by each element's
    // entries in turn, while single values are overwritten, so the last element that sends one
    // wins.
    for (Json::ArrayIndex i = 0; i < resultCount(response); ++i) {
        const Json::Value& element = resultElement(response, i);
        if (!JsonRead::isMember(element, "result")) {
            continue;
        }
        const Json::Value& values = JsonRead::member(element, "result");
        appendInts(values, "CS", analysis.CS);
        readBool(values, "NGOEnable", analysis.NGOEnable);
        readText(values, "NGOMode", analysis.NGOMode);
        readBool(values, "TGOEnable", analysis.TGOEnable);
        appendFloats(values, "avgNatGamXYZ", analysis.avgNatGamXYZ);
        appendFloats(values, "currentNative", analysis.currentNative);
        readText(values, "modSt", analysis.modSt);
        if (JsonRead::isMember(values, "ModTemp")) {
            // ModTemp arrives as text and goes through the same locale-independent reader as the
            // float lists.
            analysis.ModTemp = textToFloat(JsonRead::asString(JsonRead::member(values, "ModTemp")));
        }
        appendFloats(values, "modTweaks", analysis.modTweaks);
        appendFloats(values, "natTemps", analysis.natTemps);
        appendInts(values, "pixCoeffs", analysis.pixCoeffs);
        appendFloats(values, "tarGam", analysis.tarGam);
        appendFloats(values, "tarGamxyz", analysis.tarGamxyz);
        appendFloats(values, "tarWhite", analysis.tarWhite);
        appendFloats(values, "tempCompMtx", analysis.tempCompMtx);
        appendFloats(values, "tempCompNatGam", analysis.tempCompNatGam);
        appendFloats(values, "tempSlopes", analysis.tempSlopes);
    }
    return analysis;
}

PavonisModuleCalibrationInfo
DravoUtilities::convertResponseToPavonisModuleCalibrationInfo(const Json::Value& response)
{
    PavonisModuleCalibrationInfo info{};
    // Only the first element is read. An empty result, or a first element without a nested result,
    // gives the value-initialised record.
    if (resultCount(response) == 0) {
        return info;
    }
    const Json::Value& first = resultElement(response, 0);
    if (!JsonRead::isMember(first, "result")) {
        return info;
    }
    const Json::Value& values = JsonRead::member(first, "result");
    readText(values, "fileType", info.fileType);
    readText(values, "fileVersion", info.fileVersion);
    readText(values, "torvikVersion", info.torvikVersion);
    readText(values, "softwareBuildVersion", info.softwareBuildVersion);
    readText(values, "dateAndTime", info.dateAndTime);
    // Unlike the analysis lists, these entries are read directly as integers, not through text.
    const auto appendInts = [&values](const char* key, std::vector<int>& list, bool objectsToo) {
        if (JsonRead::isMember(values, key)) {
            for (const Json::Value& entry : listEntries(JsonRead::member(values, key), objectsToo)) {
                list.push_back(JsonRead::asInt(entry));
            }
        }
    };
    appendInts("calStationId", info.calStationId, true);
    appendInts("redDriveLevels", info.redDriveLevels, false);
    appendInts("greenDriveLevels", info.greenDriveLevels, true);
    appendInts("blueDriveLevels", info.blueDriveLevels, true);
    appendInts("whiteDriveLevels", info.whiteDriveLevels, true);
    appendInts("serial", info.serial, true);
    readText(values, "modSerial", info.modSerial);
    readInt(values, "pixelPitch", info.pixelPitch);
    appendInts("temps", info.temps, true);
    return info;
}

// ---------------------------------------------------------------------------
// Factory verification, text display, highlight and identification

FactoryVerification DravoUtilities::convertResponseToFactoryVerification(const Json::Value& value)
{
    FactoryVerification verification{};
    // Each list is read on its own, so the three can differ in length. A null or absent list stays
    // empty.
    readList(value, "assembly", verification.assembly, textRead);
    readList(value, "serial", verification.serial, textRead);
    readList(value, "valid", verification.valid, intRead);
    return verification;
}

GenericInfoDisplaying DravoUtilities::convertResponseToGenericInfoDisplaying(const Json::Value& value)
{
    GenericInfoDisplaying display{};
    readList(value, "text0", display.text0, textRead);
    readList(value, "text1", display.text1, textRead);
    readList(value, "text2", display.text2, textRead);
    readList(value, "text3", display.text3, textRead);
    // Scalars keep their value-initialised defaults when absent or null.
    if (counts(value, "nopn")) {
        display.nopn = JsonRead::asInt(JsonRead::member(value, "nopn"));
    }
    if (counts(value, "font")) {
        display.font = JsonRead::asInt(JsonRead::member(value, "font"));
    }
    if (counts(value, "vC")) {
        display.vC = JsonRead::asBool(JsonRead::member(value, "vC"));
    }
    if (counts(value, "hC")) {
        display.hC = JsonRead::asBool(JsonRead::member(value, "hC"));
    }
    if (counts(value, "searchString")) {
        display.searchString = JsonRead::asString(JsonRead::member(value, "searchString"));
    }
    return display;
}

ModuleHighlight DravoUtilities::convertResponseToModuleHighlight(const Json::Value& value)
{
    ModuleHighlight highlight{};
    // Module and port are read first. pattern and colorCode follow under the same rule that null
    // counts as absent.
    readModulesAndPort(value, highlight);
    if (counts(value, "pattern")) {
        highlight.pattern = JsonRead::asInt(JsonRead::member(value, "pattern"));
    }
    if (counts(value, "colorCode")) {
        highlight.colorCode = JsonRead::asString(JsonRead::member(value, "colorCode"));
    }
    return highlight;
}

TileIdentify DravoUtilities::convertResponseToTileIdentify(const Json::Value& value)
{
    TileIdentify identify{};
    // Uses the same module and port read as the highlight but takes no pattern.
    readModulesAndPort(value, identify);
    if (counts(value, "colorCode")) {
        identify.colorCode = JsonRead::asString(JsonRead::member(value, "colorCode"));
    }
    return identify;
}

} // namespace Tavrenna::DravoDevice
