// Factory data of the wall's modules, written: FCCL data of one module; FCCL,
// pixel, colour and XYZ data applied or saved from files; colour data given
// in the command; the colour and pixel buffers; the back LED; LED drives; the
// automatic colour mode; and the colour sensors' self-calibration.

#include "dravo/commands/ledwall/LedWallHandlers.h"

#include "dravo/commands/ledwall/LedWallRequestItems.h"
#include "dravo/dispatch/QueryAndVerdictRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace LedWallItems;

namespace {

// ---------------------------------------------------------------- params

// The FCCL data is written without a file; an empty id addresses "all:0".
Json::Value fcclData(const Fw::SetCmd<PavonisModuleFcclSettings>& command)
{
    const PavonisModuleFcclSettings& v = command.getValue();
    return oneItem(members({{"id", v.id.empty() ? std::string("all:0") : v.id},
                            {"coeff", v.coeff},
                            {"pitch", v.pitch},
                            {"fileName", ""},
                            {"module", numbers({v.module})}}));
}

// The file requests send the id as it is (no "all:all" for an empty one).
Json::Value moduleFile(const Fw::SetCmd<PavonisModuleDataFile>& command)
{
    const PavonisModuleDataFile& v = command.getValue();
    return oneItem(members({{"id", v.id}, {"module", numbers({v.module})}, {"fileName", v.fileName}}));
}

Json::Value moduleFileWithPitch(const Fw::SetCmd<PavonisModuleDataFile>& command)
{
    const PavonisModuleDataFile& v = command.getValue();
    return oneItem(
        members({{"id", v.id}, {"module", numbers({v.module})}, {"fileName", v.fileName}, {"pitch", v.pitch}}));
}

// Pixel data is applied to a whole unit: no module, no pitch.
Json::Value unitFile(const Fw::SetCmd<PavonisModuleDataFile>& command)
{
    const PavonisModuleDataFile& v = command.getValue();
    return oneItem(members({{"id", v.id}, {"fileName", v.fileName}}));
}

// One item per query; "data" only when the query carries values.
Json::Value localColorData(const Fw::SetCmd<std::vector<PavonisModuleQuery>>& command)
{
    Json::Value params(Json::arrayValue);
    for (const PavonisModuleQuery& query : command.getValue()) {
        Json::Value item = members({{"id", unitsOrAll(query.id)}, {"module", numbers(query.module)}});
        if (!query.data.empty()) {
            Json::Value data(Json::arrayValue);
            for (double value : query.data)
                data.append(value);
            item["data"] = std::move(data);
        }
        params.append(std::move(item));
    }
    return params;
}

Json::Value bufferEnabled(const Fw::SetCmd<bool>& command)
{
    return oneItem(members({{"id", "all:all"}, {"enable", command.getValue()}}));
}

Json::Value backLed(const Fw::SetCmd<PavonisBackLedSettings>& command)
{
    const PavonisBackLedSettings& v = command.getValue();
    return oneItem(members({{"id", v.id}, {"red", v.red}, {"green", v.green}, {"blue", v.blue}}));
}

// One item per tile; a drive level of -1 is left out.
Json::Value tileLedDrives(const Fw::SetCmd<std::vector<PavonisTileLedDriveSettings>>& command)
{
    Json::Value params(Json::arrayValue);
    for (const PavonisTileLedDriveSettings& tile : command.getValue()) {
        Json::Value item = members({{"id", unitsOrAll(tile.id)}, {"module", numbers(tile.module)}});
        const std::pair<const char*, int> drives[] = {{"ledDrG1", tile.ledDrG1},
                                                      {"ledDrG2", tile.ledDrG2},
                                                      {"ledDrRed", tile.ledDrRed},
                                                      {"ledDrGreen", tile.ledDrGreen},
                                                      {"ledDrBlue", tile.ledDrBlue}};
        for (const auto& [name, level] : drives) {
            if (level != -1)
                item[name] = level;
        }
        params.append(std::move(item));
    }
    return params;
}

// 0 calibration, 1 verification, 3 accurate; 2 and every other value
// production.
Json::Value autoColorMode(const Fw::SetCmd<int>& command)
{
    static const char* const modes[] = {"calibration", "verification", "production", "accurate"};
    const int mode = command.getValue();
    return oneItem(members({{"id", "all:all"}, {"mode", mode >= 0 && mode <= 3 ? modes[mode] : "production"}}));
}

// ---------------------------------------------------------------- verdicts

// The answers of the units: "result" as a non-empty array.
const Json::Value* unitAnswers(const Json::Value& response)
{
    if (!Detail::holdsResult(response))
        return nullptr;
    const Json::Value& answers = JsonRead::member(response, "result");
    if (answers.type() != Json::arrayValue || JsonRead::size(answers) == 0)
        return nullptr;
    return &answers;
}

bool answered(const Json::Value& answer)
{
    return JsonRead::isMember(answer, "id") && JsonRead::isMember(answer, "result");
}

// At least one unit answered ("id" and "result").
bool anyUnitAnswered(const Json::Value& response, const Json::Value&)
{
    const Json::Value* answers = unitAnswers(response);
    if (!answers)
        return false;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(*answers); ++i) {
        if (answered(JsonRead::element(*answers, i)))
            return true;
    }
    return false;
}

// The unit the command names answered: an answer with "result" whose "id" is
// exactly the id that was sent.
bool namedUnitAnswered(const Json::Value& response, const Json::Value& sent)
{
    const Json::Value* answers = unitAnswers(response);
    if (!answers)
        return false;
    const Json::Value& named = JsonRead::member(JsonRead::element(sent, 0), "id");
    for (Json::ArrayIndex i = 0; i < JsonRead::size(*answers); ++i) {
        const Json::Value& answer = JsonRead::element(*answers, i);
        if (!answered(answer))
            continue;
        const Json::Value& id = JsonRead::member(answer, "id");
        if (id.type() == Json::stringValue && JsonRead::asString(id) == JsonRead::asString(named))
            return true;
    }
    return false;
}

// Every unit that reports "errorCodes" (an array; null counts as empty) has
// 0, or nothing, as its first code, and at least one unit reports them.
bool noUnitReportsAnErrorCode(const Json::Value& response, const Json::Value&)
{
    const Json::Value* answers = unitAnswers(response);
    if (!answers)
        return false;
    bool reported = false;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(*answers); ++i) {
        const Json::Value& answer = JsonRead::element(*answers, i);
        if (!answered(answer))
            continue;
        const Json::Value& values = JsonRead::member(answer, "result");
        if (!JsonRead::isMember(values, "errorCodes"))
            continue;
        const Json::Value& codes = JsonRead::member(values, "errorCodes");
        if (!JsonRead::isArray(codes))
            continue;
        if (JsonRead::asInt(JsonRead::element(codes, 0)) != 0)
            return false;
        reported = true;
    }
    return reported;
}

// The connection completes a request that never reached the wall (a failed
// write, a lost or missing connection) with an "error" text of its own, where
// a device answers with an "error" object.
bool undelivered(const Json::Value& response)
{
    return !Detail::holdsResult(response) && JsonRead::member(response, "error").type() == Json::stringValue;
}

// The first unit's answer carries no "error". The wall may answer without
// "result" at all, which counts as success too; a request that never reached
// the wall does not.
bool firstUnitReportsNoError(const Json::Value& response, const Json::Value&)
{
    if (undelivered(response))
        return false;
    const Json::Value& first = JsonRead::element(JsonRead::member(response, "result"), 0);
    return !JsonRead::isMember(first, "error");
}

} // namespace

// Every request is built here and waited for whatever the callbacks; the
// command is used as its class without a test.
//                class                                   viewed as                               access request                                                                                   wait                 value                verdict                   failure
DRAVO_VERDICT_ROW(SetPavonisSetModuleFCCLData,            SetPavonisSetModuleFCCLData,            plain, methodRequest("pavonisFactory:setModuleFCCLData"),                                       Wait::Unconditional, fcclData,            anyUnitAnswered,          failed)
DRAVO_VERDICT_ROW(SetPavonisApplyModuleFCCLData,          SetPavonisApplyModuleFCCLData,          plain, methodRequest("pavonisFactory:applyModuleFCCLData"),                                     Wait::Unconditional, moduleFileWithPitch, namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisSaveModuleFCCLData,           SetPavonisSaveModuleFCCLData,           plain, methodRequest("pavonisFactory:saveModuleFCCLData"),                                      Wait::Unconditional, moduleFile,          namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisApplyModulePixelData,         SetPavonisApplyModulePixelData,         plain, methodRequest("pavonisFactory:applyModulePixelData"),                                    Wait::Unconditional, unitFile,            namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisSaveModulePixelData,          SetPavonisSaveModulePixelData,          plain, methodRequest("pavonisFactory:saveModulePixelData"),                                     Wait::Unconditional, moduleFile,          namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisSaveModuleColorData,          SetPavonisSaveModuleColorData,          plain, methodRequest("pavonisFactory:saveModuleColorData"),                                     Wait::Unconditional, moduleFile,          namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisSaveModuleXYZData,            SetPavonisSaveModuleXYZData,            plain, methodRequest("pavonisFactory:saveModuleXYZData"),                                       Wait::Unconditional, moduleFile,          namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisApplyLocalModuleColorData,    SetPavonisApplyLocalModuleColorData,    plain, methodRequest("pavonisFactory:applyLocalModuleColorData"),                               Wait::Unconditional, localColorData,      firstUnitReportsNoError,  failed)
DRAVO_VERDICT_ROW(SetPavonisEnableColorBuffer,            SetPavonisEnableColorBuffer,            plain, methodRequest("pavonisFactory:enableColorBuffer"),                                       Wait::Unconditional, bufferEnabled,       anyUnitAnswered,          failed)
DRAVO_VERDICT_ROW(SetPavonisEnablePixelBuffer,            SetPavonisEnablePixelBuffer,            plain, methodRequest("pavonisFactory:enablePixelBuffer"),                                       Wait::Unconditional, bufferEnabled,       anyUnitAnswered,          failed)
DRAVO_VERDICT_ROW(SetPavonisSetBackLed,                   SetPavonisSetBackLed,                   plain, methodRequest("pavonisFactory:setBackLed"),                                              Wait::Unconditional, backLed,             namedUnitAnswered,        failed)
DRAVO_VERDICT_ROW(SetPavonisSetAutoColorMode,             SetPavonisSetAutoColorMode,             plain, methodRequest("pavonisFactory:setAutoColorMode"),                                        Wait::Unconditional, autoColorMode,       anyUnitAnswered,          failed)
DRAVO_VERDICT_ROW(DoPavonisRunColorSensorSelfCalibration, DoPavonisRunColorSensorSelfCalibration, plain, methodRequest("pavonisFactory:runColorSensorSelfCalibration", allUnitsAnyModule()), Wait::Unconditional, nullptr,             noUnitReportsAnErrorCode, failed)

// Success on an answer with "result".
//            class            viewed as        access request                                          wait                 value          check    check when failure
DRAVO_SET_ROW(SetTileLedDrive, SetTileLedDrive, plain, methodRequest("pavonisFactory:setTileLedDrive"), Wait::Unconditional, tileLedDrives, nullptr, always,    failed)

} // namespace Tavrenna::DravoDevice::Dispatch
