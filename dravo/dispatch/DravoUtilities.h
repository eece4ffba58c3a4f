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
    // The sides present in an edge-blend "edge" object, always in the order
    // left, right, top, bottom; an absent number reads as 0.
    static std::vector<EdgeBlendValues> convertValueToEdgeBlendValues(const Json::Value& edge);

    // Lamp, laser, tile-wall and module converters are declared below this
    // line as they are built.

    // -----------------------------------------------------------------------
    // Lamps, lasers and lamp selection (DravoUtilitiesLamp.cpp).

    // One record per element of the lamp array; a text member sent as null
    // becomes nullText, an absent one "--".
    static std::vector<LampStatusInfo> convertResponseToLampStatusInfo(const Json::Value& lamps,
                                                                       const std::string& nullText);
    // Merges the members present in params into the one laser-drive record
    // of the process (levels divided by 10) and returns a copy of it. Safe to
    // call from several threads: each merge and its copy happen under a lock.
    static LaserDriveInfo convertResponseToLaserDriveInfo(const Json::Value& params);
    // Lamp selection: lamp index 0..5 <-> bits 2, 1, 0, 5, 4, 3 of the mask.
    static int convertLumarekLampInfoToBitmask(const std::map<int, bool>& lamps);
    static std::map<int, bool> convertResponseToLumarekLampInfo(const int& mask);
    // For tests only: puts the shared laser-drive record back to its start
    // (enabled false, every level NaN).
    static void resetCachedLaserDriveInfoForTesting();

    // -----------------------------------------------------------------------
    // LED tile wall: devices, controllers, tiles and system status
    // (DravoUtilitiesTileWall.cpp).

    static PavonisWallDevice convertResponseToPavonisWallDevice(const Json::Value& result);
    static PavonisWallControllerData convertResponseToPavonisWallControllerData(const Json::Value& response);
    static PavonisFrelmatorData convertResponseToPavonisFrelmatorData(const Json::Value& response);
    static std::vector<std::string> convertResponseToPavonisFrelmatorList(const Json::Value& response);
    static std::vector<PavonisTileData> convertResponseToPavonisTileData(const Json::Value& response);
    static std::vector<PavonisFrelmatorPower> convertResponseToPavonisFrelmatorPower(const Json::Value& response);
    // Throws UnknownSystemStatusException for a download status outside 0..5.
    static SystemInjestStatus convertResponseToSystemStatus(const Json::Value& result);

    // LED tile wall: module data (DravoUtilitiesTileWall.cpp).
    static std::vector<PavonisBinNumber> convertResponseToPavonisBinNumbers(const Json::Value& response);
    static std::vector<PavonisModuleAssemblyNumber>
    convertResponseToPavonisModuleAssemblyNumber(const Json::Value& response);
    static std::vector<PavonisModuleSerialNumber>
    convertResponseToPavonisModuleSerialNumber(const Json::Value& response);
    static std::vector<PavonisModuleType> convertResponseToPavonisModuleType(const Json::Value& response);
    static std::vector<PavonisModulePitch> convertResponseToPavonisModulePitch(const Json::Value& response);
    static std::vector<PavonisTemperatureSensorData>
    convertResponseToPavonisModuleTemperatures(const Json::Value& response);
    static std::vector<PavonisColorSensorData> convertResponseToPavonisColorSensorData(const Json::Value& response);
    static std::vector<PavonisTileDriveValues> convertResponseToPavonisGetTileDrives(const Json::Value& response);
    // Numbers sent as text are read like std::stoi / std::stof, but always
    // with the C locale's rules; they throw std::invalid_argument or
    // std::out_of_range as those do.
    static PavonisModuleAnalysis convertResponseToPavonisModuleAnalysis(const Json::Value& response);
    static PavonisModuleCalibrationInfo convertResponseToPavonisModuleCalibrationInfo(const Json::Value& response);

    // LED tile wall: factory notifications, highlight and identification
    // (DravoUtilitiesTileWall.cpp).
    static FactoryVerification convertResponseToFactoryVerification(const Json::Value& value);
    static GenericInfoDisplaying convertResponseToGenericInfoDisplaying(const Json::Value& value);
    static ModuleHighlight convertResponseToModuleHighlight(const Json::Value& value);
    static TileIdentify convertResponseToTileIdentify(const Json::Value& value);

private:
    static int handleLampStatusIntField(const Json::Value& object, const char* name, int nullValue, int missingValue);
    static std::string handleLampStatusStringField(const Json::Value& object, const char* name,
                                                   const std::string& nullValue, const std::string& missingValue);
    // The laser-drive record shared by every device and laser code.
    static LaserDriveInfo m_cachedLaserDriveInfo;
    // -----------------------------------------------------------------------

private:
    static std::pair<std::string, int> convertValueToInt(const Json::Value& object, std::string name);
    static bool isZoomPairValid(std::pair<std::string, int> pair);
};

} // namespace Tavrenna::DravoDevice
