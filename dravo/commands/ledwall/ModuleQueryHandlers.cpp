// Factory data of the wall's modules, read: type, pixel pitch, serial,
// assembly and bin numbers, calibration information and analysis, colour
// sensor readings, target gamut, LED drives, temperatures, the state of the
// calibration-file download and the upload path.

#include "dravo/commands/ledwall/LedWallHandlers.h"

#include "dravo/commands/ledwall/LedWallRequestItems.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "dravo/dispatch/QueryAndVerdictRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace LedWallItems;

namespace {

// ---------------------------------------------------------------- params

// [{"id": the units or "all:all", "module": [the modules]}]; the query's data
// and flag are not sent.
Json::Value moduleQuery(const PavonisModuleQuery& query)
{
    return oneItem(members({{"id", unitsOrAll(query.id)}, {"module", numbers(query.module)}}));
}

Json::Value moduleAnalysis(const int& module)
{
    return oneItem(members({{"id", "all:all"}, {"module", numbers({module})}, {"part", 1}}));
}

// One item per reading asked for; its id goes out as it is, also when empty.
Json::Value colorSensors(const std::vector<PavonisColorSensorData>& sensors)
{
    Json::Value params(Json::arrayValue);
    for (const PavonisColorSensorData& sensor : sensors) {
        params.append(members({{"id", sensor.id},
                               {"sensitivity", sensor.sensitivity},
                               {"colorSelect", sensor.colorSelect},
                               {"module", numbers({sensor.module})}}));
    }
    return params;
}

// One item per tile asked for; its id goes out as it is, also when empty.
Json::Value tileDrives(const std::vector<PavonisTileDriveValues>& tiles)
{
    Json::Value params(Json::arrayValue);
    for (const PavonisTileDriveValues& tile : tiles)
        params.append(members({{"id", tile.id}}));
    return params;
}

// ---------------------------------------------------------------- reads

// "targetGamut" of the first answering unit, each number as a float; any
// other shape gives the empty list.
ReadOutcome<std::vector<float>> targetGamut(const ReadInput& input)
{
    std::vector<float> gamut;
    const Json::Value& first = JsonRead::element(input.value, 0);
    const Json::Value& values = JsonRead::member(first, "result");
    const Json::Value& list = JsonRead::member(values, "targetGamut");
    if (list.type() == Json::arrayValue) {
        for (Json::ArrayIndex i = 0; i < JsonRead::size(list); ++i)
            gamut.push_back(JsonRead::asFloat(JsonRead::element(list, i)));
    }
    return ReadOutcome<std::vector<float>>::stored(std::move(gamut));
}

template <typename T, T (*convert)(const Json::Value&)>
constexpr Convert<T> whole = &Read::wholeResponse<T, convert>;

} // namespace

// Every request is built here and waited for whatever the callbacks; an
// answer with "result" is stored (also without callbacks) before the success
// function is called. A converter that meets a value it cannot take (an
// unknown download status, a number text that is none) raises its error out
// of the handler, and the framework hands it to the failure function.
//
//              class                                            viewed as                                        access request                                                    wait                 params          convert                                                                                                              failure
DRAVO_QUERY_ROW(GetWithParameterPavonisGetModuleType,            GetWithParameterPavonisGetModuleType,            plain, methodRequest("pavonisFactory:getModuleType"),            Wait::Unconditional, moduleQuery,    (whole<std::vector<PavonisModuleType>, DravoUtilities::convertResponseToPavonisModuleType>),                         failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetModulePitch,           GetWithParameterPavonisGetModulePitch,           plain, methodRequest("pavonisFactory:getModulePitch"),           Wait::Unconditional, moduleQuery,    (whole<std::vector<PavonisModulePitch>, DravoUtilities::convertResponseToPavonisModulePitch>),                       failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetModuleSerial,          GetWithParameterPavonisGetModuleSerial,          plain, methodRequest("pavonisFactory:getModuleSerial"),          Wait::Unconditional, moduleQuery,    (whole<std::vector<PavonisModuleSerialNumber>, DravoUtilities::convertResponseToPavonisModuleSerialNumber>),         failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetModuleAssembly,        GetWithParameterPavonisGetModuleAssembly,        plain, methodRequest("pavonisFactory:getModuleAssembly"),        Wait::Unconditional, moduleQuery,    (whole<std::vector<PavonisModuleAssemblyNumber>, DravoUtilities::convertResponseToPavonisModuleAssemblyNumber>),     failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetModuleCalibrationInfo, GetWithParameterPavonisGetModuleCalibrationInfo, plain, methodRequest("pavonisFactory:getModuleColorDataInfo"),   Wait::Unconditional, moduleQuery,    (whole<PavonisModuleCalibrationInfo, DravoUtilities::convertResponseToPavonisModuleCalibrationInfo>),                failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetTargetGamut,           GetWithParameterPavonisGetTargetGamut,           plain, methodRequest("pavonisFactory:getTargetGamut"),           Wait::Unconditional, moduleQuery,    targetGamut,                                                                                                         failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetModuleAnalysis,        GetWithParameterPavonisGetModuleAnalysis,        plain, methodRequest("pavonisFactory:getModuleCalibrationAnalysis"), Wait::Unconditional, moduleAnalysis, (whole<PavonisModuleAnalysis, DravoUtilities::convertResponseToPavonisModuleAnalysis>),                          failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetColorSensorValues,     GetWithParameterPavonisGetColorSensorValues,     plain, methodRequest("pavonisFactory:getModuleColor"),           Wait::Unconditional, colorSensors,   (whole<std::vector<PavonisColorSensorData>, DravoUtilities::convertResponseToPavonisColorSensorData>),               failed)
DRAVO_QUERY_ROW(GetWithParameterPavonisGetTileDrives,            GetWithParameterPavonisGetTileDrives,            plain, methodRequest("pavonisFactory:getTileLedDrive"),          Wait::Unconditional, tileDrives,     (whole<std::vector<PavonisTileDriveValues>, DravoUtilities::convertResponseToPavonisGetTileDrives>),                 failed)

//            class                                 viewed as                             access request                                                                               wait                 source    convert                                                                                                      store          failure
DRAVO_GET_ROW(GetPavonisGetBinNumbers,              GetPavonisGetBinNumbers,              plain, methodRequest("pavonisFactory:getModuleBin", allUnitsAnyModule()),                   Wait::Unconditional, result(), (whole<std::vector<PavonisBinNumber>, DravoUtilities::convertResponseToPavonisBinNumbers>),                   Store::Always, failed)
DRAVO_GET_ROW(GetPavonisGetTemperatureSensorValues, GetPavonisGetTemperatureSensorValues, plain, methodRequest("pavonisFactory:getTileTemperature", allUnitsAnyModule()),             Wait::Unconditional, result(), (whole<std::vector<PavonisTemperatureSensorData>, DravoUtilities::convertResponseToPavonisModuleTemperatures>), Store::Always, failed)
// Asked with an empty "params" array; its converter is given "result" alone.
DRAVO_GET_ROW(GetSystemStatus,                      GetSystemStatus,                      plain, methodRequest("pavonisFactory:getSystemStatus"),                                     Wait::Unconditional, result(), (Read::converted<SystemInjestStatus, DravoUtilities::convertResponseToSystemStatus>),                         Store::Always, failed)
DRAVO_GET_ROW(GetPavonisGetUploadPath,              GetPavonisGetUploadPath,              plain, methodRequest("pavonisFactory:getUploadPath", Json::Value(Json::objectValue)),       Wait::Unconditional, result(), Read::text,                                                                                                   Store::Always, failed)

} // namespace Tavrenna::DravoDevice::Dispatch
