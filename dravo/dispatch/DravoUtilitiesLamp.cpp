// Lamp status records, the shared laser-drive record and the lamp-selection
// bit mask.

#include "dravo/dispatch/DravoUtilities.h"

#include "platform/qslog/QsLog.h"
#include "protocol/JsonRead.h"

#include <cmath>
#include <charconv>
#include <limits>
#include <mutex>

namespace Tavrenna::DravoDevice {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

namespace {

constexpr float NOT_RECEIVED = std::numeric_limits<float>::quiet_NaN();

constexpr LaserDriveInfo INITIAL_LASER_DRIVE_INFO{false, NOT_RECEIVED, NOT_RECEIVED,
                                                  NOT_RECEIVED, NOT_RECEIVED, NOT_RECEIVED};

// Guards the shared laser-drive record: the message tasks of several
// connections merge into it at the same time.
std::mutex laserDriveMutex;

// Lamp index -> bit of the lamp-selection mask.
constexpr int LAMP_BITS[6] = {2, 1, 0, 5, 4, 3};

// A number in general notation with six significant digits, "nan" for NaN.
std::string numberText(float value)
{
    // A NaN of either sign prints as the same fixed text, so a level not yet received always reads
    // nan in the log.
    if (std::isnan(value)) {
        return "nan";
    }
    // to_chars writes the C locale's form whatever the process locale is.
    char buffer[32];
    // Six significant digits in general form: 45.5 gives "45.5", 1234567 gives "1.23457e+06". Any
    // float in this form fits in 32 bytes, so ptr marks the end of the written text.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6).ptr;
    return std::string(buffer, end);
}

bool hasMissingLevel(const LaserDriveInfo& info)
{
    // True while any of the five levels still holds NOT_RECEIVED. enabled is not checked because
    // it always holds a bool.
    return std::isnan(info.value) || std::isnan(info.max) || std::isnan(info.min) || std::isnan(info.softmax) ||
           std::isnan(info.softmin);
}

} // namespace

std::string LaserDriveInfo::toString() const
{
    // Each level goes through numberText, so in the error log of the merge a level not yet
    // received shows as nan.
    return "(enabled " + std::string(enabled ? "1" : "0") + ", drive" + numberText(value) + ", max" +
           numberText(max) + ", min" + numberText(min) + ", softmax" + numberText(softmax) + ", softmin" +
           numberText(softmin) + ")";
}

// Starts in the initial state. The merge and the test reset write it, each under laserDriveMutex.
LaserDriveInfo DravoUtilities::m_cachedLaserDriveInfo = INITIAL_LASER_DRIVE_INFO;

int DravoUtilities::handleLampStatusIntField(const Json::Value& object, const char* name, int nullValue,
                                             int missingValue)
{
    // An absent member and a member sent as null are told apart, so the caller can give each case
    // its own value.
    if (!JsonRead::isMember(object, name)) {
        return missingValue;
    }
    const Json::Value& member = JsonRead::member(object, name);
    if (member.isNull()) {
        QLOG_TRACE().noquote().nospace() << "handleLampStatusIntField(): " << name << " is null.";
        return nullValue;
    }
    // Any other value goes through the typed read, which throws std::runtime_error when the read
    // fails.
    return JsonRead::asInt(member);
}

std::string DravoUtilities::handleLampStatusStringField(const Json::Value& object, const char* name,
                                                        const std::string& nullValue, const std::string& missingValue)
{
    if (!JsonRead::isMember(object, name)) {
        return missingValue;
    }
    const Json::Value& member = JsonRead::member(object, name);
    if (member.isNull()) {
        QLOG_TRACE().noquote().nospace() << "handleLampStatusStringField(): " << name << " is null.";
        return nullValue;
    }
    return JsonRead::asString(member);
}

std::vector<LampStatusInfo> DravoUtilities::convertResponseToLampStatusInfo(const Json::Value& lamps,
                                                                            const std::string& nullText)
{
    static const std::string missingText = "--";
    std::vector<LampStatusInfo> result;
    // Only the elements of an array are lamps; any other value has none.
    const Json::ArrayIndex count = lamps.type() == Json::arrayValue ? JsonRead::size(lamps) : 0;
    // A non-array or an empty array gives an empty vector.
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        const Json::Value& lamp = JsonRead::element(lamps, i);
        // The record is value-initialised, so any field not set below is zero or empty.
        LampStatusInfo info{};
        info.lampIdx = handleLampStatusIntField(lamp, "lampIdx", 0, 0);
        // Status has its own pair of values: null gives 9 and absence gives 0.
        info.status = handleLampStatusIntField(lamp, "status", 9, 0);
        info.sn = handleLampStatusStringField(lamp, "sn", nullText, missingText);
        info.installDate = handleLampStatusStringField(lamp, "installDate", nullText, missingText);
        info.type = handleLampStatusStringField(lamp, "type", nullText, missingText);
        info.description = handleLampStatusStringField(lamp, "description", nullText, missingText);
        // Each of the seventeen counters gives -1 when sent as null and 0 when absent. The
        // pointers to members let one loop fill all of them.
        const std::pair<const char*, int LampStatusInfo::*> counters[] = {
            {"hoursTotal", &LampStatusInfo::hoursTotal},
            {"hoursLowPwr", &LampStatusInfo::hoursLowPwr},
            {"hoursMedPwr", &LampStatusInfo::hoursMedPwr},
            {"hoursHighPwr", &LampStatusInfo::hoursHighPwr},
            {"hoursBulbUp", &LampStatusInfo::hoursBulbUp},
            {"hoursBulbDown", &LampStatusInfo::hoursBulbDown},
            {"hoursLevel0", &LampStatusInfo::hoursLevel0},
            {"hoursLevel90", &LampStatusInfo::hoursLevel90},
            {"hoursLevel180", &LampStatusInfo::hoursLevel180},
            {"hoursLevel270", &LampStatusInfo::hoursLevel270},
            {"hoursPreInstalled", &LampStatusInfo::hoursPreInstalled},
            {"strikesTotal", &LampStatusInfo::strikesTotal},
            {"strikesFailed", &LampStatusInfo::strikesFailed},
            {"strikesHot", &LampStatusInfo::strikesHot},
            {"strikesFailedHot", &LampStatusInfo::strikesFailedHot},
            {"unexpectedOffs", &LampStatusInfo::unexpectedOffs},
            {"voltage", &LampStatusInfo::voltage},
        };
        for (const auto& [name, field] : counters) {
            info.*field = handleLampStatusIntField(lamp, name, -1, 0);
        }
        result.push_back(info);
    }
    return result;
}

LaserDriveInfo DravoUtilities::convertResponseToLaserDriveInfo(const Json::Value& params)
{
    // One lock covers the whole merge and the copy that is returned, so merges from two
    // connections never interleave and no caller sees a half-merged record. If a read throws,
    // lock_guard still releases the lock.
    std::lock_guard<std::mutex> lock(laserDriveMutex);
    LaserDriveInfo& cache = m_cachedLaserDriveInfo;
    if (JsonRead::isMember(params, "enabled")) {
        // enabled is merged like the levels: when it is absent, the value from an earlier call
        // stays.
        cache.enabled = JsonRead::asBool(JsonRead::member(params, "enabled"));
    }
    // Each level is stored right after its read: a read that fails leaves
    // the levels before it merged.
    const std::pair<const char*, float LaserDriveInfo::*> levels[] = {
        {"value", &LaserDriveInfo::value},   {"max", &LaserDriveInfo::max},
        {"min", &LaserDriveInfo::min},       {"softmax", &LaserDriveInfo::softmax},
        {"softmin", &LaserDriveInfo::softmin},
    };
    for (const auto& [name, field] : levels) {
        if (JsonRead::isMember(params, name)) {
            // Levels arrive in tenths, so a value of 455 is stored as 45.5. An absent level keeps
            // what an earlier call stored.
            cache.*field = JsonRead::asFloat(JsonRead::member(params, name)) / 10.0f;
        }
    }
    // This logs on every call until all five levels have arrived at least once, e.g. after a first
    // notification that carries only value and max.
    if (hasMissingLevel(cache)) {
        QLOG_ERROR().noquote().nospace() << "convertResponseToLaserDriveInfo detected bad data "
                                         << QString::fromStdString(cache.toString());
    }
    // The copy is taken under the lock, so later merges do not change what the caller holds.
    return cache;
}

void DravoUtilities::resetCachedLaserDriveInfoForTesting()
{
    std::lock_guard<std::mutex> lock(laserDriveMutex);
    m_cachedLaserDriveInfo = INITIAL_LASER_DRIVE_INFO;
}

int DravoUtilities::convertLumarekLampInfoToBitmask(const std::map<int, bool>& lamps)
{
    int mask = 0;
    for (const auto& [index, selected] : lamps) {
        // Unselected lamps and indices outside 0..5 are ignored. Example: {0: true, 4: true, 7:
        // true} sets bits 2 and 4, giving 20.
        if (selected && index >= 0 && index < 6) {
            mask |= 1 << LAMP_BITS[index];
        }
    }
    return mask;
}

std::map<int, bool> DravoUtilities::convertResponseToLumarekLampInfo(const int& mask)
{
    std::map<int, bool> lamps;
    for (int index = 0; index < 6; ++index) {
        // The result always has six entries, one per index. Example: mask 20 has bits 2 and 4 set,
        // so lamps 0 and 4 are true and the rest false. Bits above 5 are ignored.
        lamps[index] = (mask & (1 << LAMP_BITS[index])) != 0;
    }
    return lamps;
}

} // namespace Tavrenna::DravoDevice
