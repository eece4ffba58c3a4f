#pragma once

// Static converters from the JSON of device responses and notification
// parameters to the result structures of the command handlers and watches.
// Every member is read through protocol/JsonRead.h; a read that fails throws
// std::runtime_error with the read module's text, and a few converters throw
// the library's own exceptions for enumerated values they do not know.
// No converter logs, catches or keeps state.

#include "dravo/dispatch/DravoTypes.h"

#include <QString>

#include <json/value.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tavrenna::DravoDevice {

class DravoUtilities {
public:
    DravoUtilities() = delete;
    DravoUtilities& operator=(const DravoUtilities&) { return *this; }
    DravoUtilities& operator=(DravoUtilities&&) noexcept { return *this; }

    // Status, health-test, property and list conversions.
    static StatusItem convertResponseToStatusItem(const Json::Value& value);
    static StatusGroup convertResponseToStatusGroup(const Json::Value& value);
    static std::vector<PropertiesItem> convertPropertiesResponseToPropertiesItems(const Json::Value& value);
    static std::vector<std::pair<int, std::string>> convertListResponseToList(const Json::Value& value);
    static std::vector<CustomSlot> convertResponseToCustomSlots(const Json::Value& value);
    static std::vector<std::pair<int, std::string>> convertResponseToHealthTestList(const Json::Value& value);
    static std::vector<std::string> convertResponseToHealthTestResultList(const Json::Value& value);
    static std::vector<std::pair<int, std::string>> convertResponseToModuleList(const Json::Value& value);
    static std::vector<ProfileInfo> convertResponseToProfileInfo(const Json::Value& value);
    static std::map<std::string, std::string> convertResponseToProfileSubmenuIconInfo(const Json::Value& value);
    static std::map<std::vector<int>, std::string> convertValueToFuncMacroList(const Json::Value& value);
    static ProjectorLicenseInfo convertValueToProjectorLicenseInfo(const Json::Value& value);
    // Display name of a status group code; empty for an unknown code.
    static QString alarmStatusToString(std::string code);

    // Video, input, channel, extender and geometry conversions.
    static ChannelInfo convertValueToChannelInfo(const Json::Value& value);
    static SignalInfo convertValueToSignalInfo(const Json::Value& value);
    static DropDownItemInfo convertValueToDropDownItemInfo(const Json::Value& value);
    static AspectRatioInfo convertValueToAspectRatioInfo(const Json::Value& value);
    static VideoThumbnailInfo convertValueToVideoThumbnailInfo(const Json::Value& value);
    static DwexInput convertResponseToDwexInput(const Json::Value& value);
    static DwexRoute convertResponseToDwexRoute(const Json::Value& value);
    // ("value", v), ("min", v), ("max", v) for each member that converts to a
    // 32-bit integer, in this order. Never throws.
    static std::vector<std::pair<std::string, int>> convertResponseToValueMinMax(const Json::Value& value);
    static EConvergenceCorner convertResponseToEConvergenceCorner(const Json::Value& value);
    static Json::Value convertEConvergenceCornerToValue(const EConvergenceCorner& corner);

    // Lamp, laser, tile-wall and module converters are declared below this
    // line as they are built.

private:
    static std::pair<std::string, int> convertValueToInt(const Json::Value& object, std::string name);
    static bool isZoomPairValid(std::pair<std::string, int> pair);
};

} // namespace Tavrenna::DravoDevice
