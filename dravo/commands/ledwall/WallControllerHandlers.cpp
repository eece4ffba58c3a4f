// The wall controller: the description of the wall and the data of the
// controller, its Frelmator units and the tiles; port power, tile coordinates,
// colour space, the three test-pattern sources, the target-gamut override,
// forced correction, the resets of edge correction and module colour
// adjustment, the debug system command, and the reboot of the wall system.

#include "dravo/commands/ledwall/LedWallHandlers.h"

#include "dravo/commands/ledwall/LedWallRequestItems.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "dravo/dispatch/QueryAndVerdictRows.h"
#include "platform/qslog/QsLog.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace LedWallItems;

namespace {

// ---------------------------------------------------------------- params

Json::Value frelmatorTestPattern(const Fw::SetCmd<FrelmatorTestPatternSettings>& command)
{
    const FrelmatorTestPatternSettings& v = command.getValue();
    return oneItem(members({{"id", unitsOrAll(v.id)}, {"enable", v.enable}, {"mode", v.mode}, {"red", v.red},
                            {"green", v.green}, {"blue", v.blue}, {"module", numbers(v.module)}}));
}

Json::Value tileCoordinates(const Fw::SetCmd<ArrayCoordinatesSettings>& command)
{
    const ArrayCoordinatesSettings& v = command.getValue();
    return oneItem(members({{"id", unitsOrAll(v.id)}, {"x", v.x}, {"y", v.y}}));
}

// The only request of the wall controller whose params are one object rather
// than an array of items.
Json::Value testPatternGenerator(const Fw::SetCmd<TestPatternGeneratorSettings>& command)
{
    const TestPatternGeneratorSettings& v = command.getValue();
    return members({{"id", unitsOrAll(v.id)}, {"mode", v.mode}, {"render", v.render}, {"resPreset", v.resPreset},
                    {"frameRate", v.frameRate}, {"bitDepth", v.bitDepth}, {"animEnable", v.animEnable}});
}

Json::Value targetGamutOverride(const Fw::SetCmd<TargetGamutOverrideSettings>& command)
{
    const TargetGamutOverrideSettings& v = command.getValue();
    return oneItem(members({{"id", unitsOrAll(v.id)}, {"enable", v.enable}, {"redY", v.redY}, {"greenY", v.greenY},
                            {"blueY", v.blueY}}));
}

// The colours go out as unsigned numbers.
Json::Value marloTestPattern(const Fw::SetCmd<MarloTestPatternSettings>& command)
{
    const MarloTestPatternSettings& v = command.getValue();
    return oneItem(members({{"id", unitsOrAll(v.id)},
                            {"mode", v.mode},
                            {"colorRed", Json::Value(static_cast<Json::UInt>(v.colorRed))},
                            {"colorGreen", Json::Value(static_cast<Json::UInt>(v.colorGreen))},
                            {"colorBlue", Json::Value(static_cast<Json::UInt>(v.colorBlue))}}));
}

// One item per port, in order: "<unit id>:<port>" and the wanted state.
Json::Value portPower(const Fw::SetCmd<std::vector<PavonisFrelmatorPower>>& command)
{
    Json::Value params(Json::arrayValue);
    for (const PavonisFrelmatorPower& port : command.getValue())
        params.append(members({{"id", port.id + ":" + std::to_string(port.port)}, {"power", port.power}}));
    return params;
}

Json::Value colorSpace(const Fw::SetCmd<int>& command)
{
    return members({{"colorSpaceValue", command.getValue()}});
}

// The debug system command hands any text to the wall controller to run.
// Nothing in the application sends it; every use is logged, so that it shows
// up in the log of whoever runs it.
Json::Value debugSystemCommand(const Fw::SetCmd<std::string>& command)
{
    QLOG_WARN().noquote() << "SetPavonisRunSystemCommandDebug: sending a debug system command to the wall controller: "
                          << command.getValue();
    return oneItem(members({{"id", "all"}, {"command", command.getValue()}}));
}

Json::Value edgeCorrectionReset()
{
    return oneItem(members({{"id", "all:all"}, {"eAll", 100}}));
}

// ---------------------------------------------------------------- verdicts

const Json::Value& resultArray(const Json::Value& response)
{
    return JsonRead::member(response, "result");
}

// Edge correction is back at 100 on every edge ("e0" to "e9") of at least one
// answering unit; the answers are tried in order.
bool edgesReset(const Json::Value& response, const Json::Value&)
{
    static const char* const edges[] = {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"};
    if (!Detail::holdsResult(response))
        return false;
    const Json::Value& answers = resultArray(response);
    if (answers.type() != Json::arrayValue)
        return false;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(answers); ++i) {
        const Json::Value& answer = JsonRead::element(answers, i);
        if (!JsonRead::isMember(answer, "id") || !JsonRead::isMember(answer, "result"))
            continue;
        const Json::Value& values = JsonRead::member(answer, "result");
        bool complete = true;
        for (const char* edge : edges)
            complete = complete && JsonRead::isMember(values, edge);
        if (!complete)
            continue;
        bool allAtHundred = true;
        for (const char* edge : edges) {
            if (JsonRead::asInt(JsonRead::member(values, edge)) != 100) {
                allAtHundred = false;
                break;
            }
        }
        if (allAtHundred)
            return true;
    }
    return false;
}

// At least one answering unit reports "changedAdjustment" true and none
// reports it false; answers without it are skipped.
bool adjustmentsReset(const Json::Value& response, const Json::Value&)
{
    if (!Detail::holdsResult(response))
        return false;
    const Json::Value& answers = resultArray(response);
    if (answers.type() != Json::arrayValue)
        return false;
    bool changed = false;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(answers); ++i) {
        const Json::Value& answer = JsonRead::element(answers, i);
        if (!JsonRead::isMember(answer, "id") || !JsonRead::isMember(answer, "result"))
            continue;
        const Json::Value& values = JsonRead::member(answer, "result");
        if (!JsonRead::isMember(values, "changedAdjustment"))
            continue;
        if (!JsonRead::asBool(JsonRead::member(values, "changedAdjustment")))
            return false;
        changed = true;
    }
    return changed;
}

// The answer has "result" and its first answering unit reports no "error"
// (an empty or null "result" passes).
bool firstAnswerWithoutError(const Json::Value& response, const Json::Value&)
{
    if (!Detail::holdsResult(response))
        return false;
    return !JsonRead::isMember(JsonRead::element(resultArray(response), 0), "error");
}

template <typename T, T (*convert)(const Json::Value&)>
constexpr Convert<T> whole = &Read::wholeResponse<T, convert>;

} // namespace

// ---------------------------------------------------------------- rows
// Every request is built here; the command is used as its class without a
// test. All wait for the answer whatever the callbacks, except the reboot and
// the forced correction, which wait only when a callback is set.

// Success on an answer with "result". The reboot too reports this one outcome.
//            class                            viewed as                        access request                                                                wait                 value                 check    check when failure
DRAVO_SET_ROW(DoPavonisReboot,                 DoPavonisReboot,                 plain, methodRequest("systemInstaller:reboot"),                                  Wait::Callback,      nullptr,              nullptr, always,    failed)
DRAVO_SET_ROW(DoForceCorrection,               DoForceCorrection,               plain, methodRequest("pavonis:forceCorrection", Json::Value(Json::arrayValue)),  Wait::Callback,      nullptr,              nullptr, always,    failed)
DRAVO_SET_ROW(SetFrelmatorTestPattern,         SetFrelmatorTestPattern,         plain, methodRequest("pavonis:setFrelmatorTestPattern"),                         Wait::Unconditional, frelmatorTestPattern, nullptr, always,    failed)
DRAVO_SET_ROW(SetArrayCoordinates,             SetArrayCoordinates,             plain, methodRequest("pavonis:setTileCoordinates"),                              Wait::Unconditional, tileCoordinates,      nullptr, always,    failed)
DRAVO_SET_ROW(SetTestPatternGenerator,         SetTestPatternGenerator,         plain, methodRequest("pavonis:setTestPatternGenerator"),                         Wait::Unconditional, testPatternGenerator, nullptr, always,    failed)
DRAVO_SET_ROW(SetTargetGamutOverride,          SetTargetGamutOverride,          plain, methodRequest("pavonis:targetGamutOverride"),                             Wait::Unconditional, targetGamutOverride,  nullptr, always,    failed)
DRAVO_SET_ROW(SetPavonisStandardGamut,         SetPavonisStandardGamut,         plain, methodRequest("pavonis:setColorSpace"),                                   Wait::Unconditional, colorSpace,           nullptr, always,    failed)
DRAVO_SET_ROW(SetPavonisRunSystemCommandDebug, SetPavonisRunSystemCommandDebug, plain, methodRequest("pavonis:runSystemCommandDebug"),                           Wait::Unconditional, debugSystemCommand,   nullptr, always,    failed)

// Success decided by the answers of the units.
//                class                                viewed as                            access request                                                                      wait                 value             verdict                  failure
DRAVO_VERDICT_ROW(DoPavonisResetEdgeCorrection,        DoPavonisResetEdgeCorrection,        plain, methodRequest("pavonis:setEdgeCorrection", edgeCorrectionReset()),              Wait::Unconditional, nullptr,          edgesReset,              failed)
DRAVO_VERDICT_ROW(DoPavonisResetModuleColorAdjustment, DoPavonisResetModuleColorAdjustment, plain, methodRequest("pavonis:resetModuleColorAdjustment", allUnitsAnyModule()),        Wait::Unconditional, nullptr,          adjustmentsReset,        failed)
DRAVO_VERDICT_ROW(SetMarloTestPattern,                 SetMarloTestPattern,                 plain, methodRequest("pavonis:setMarloTestPattern"),                                  Wait::Unconditional, marloTestPattern, firstAnswerWithoutError, failed)
DRAVO_VERDICT_ROW(SetPavonisFrelmatorPower,            SetPavonisFrelmatorPower,            plain, methodRequest("pavonis:powerPort"),                                            Wait::Unconditional, portPower,        firstAnswerWithoutError, failed)

// The four reads store what their converter makes of the answer; only the
// wall description's converter is given "result" alone.
//            class                            viewed as                        access request                                                               wait                 source    convert                                                                                         store          failure
DRAVO_GET_ROW(GetPavonisGetWallControllerData, GetPavonisGetWallControllerData, plain, methodRequest("pavonis:getLwcSettings", allUnitsAnyModule()),            Wait::Unconditional, result(), (whole<PavonisWallControllerData, DravoUtilities::convertResponseToPavonisWallControllerData>), Store::Always, failed)
DRAVO_GET_ROW(GetPavonisGetFrelmatorData,      GetPavonisGetFrelmatorData,      plain, methodRequest("pavonis:getFrelSettings", allUnitsAnyModule()),           Wait::Unconditional, result(), (whole<PavonisFrelmatorData, DravoUtilities::convertResponseToPavonisFrelmatorData>),           Store::Always, failed)
DRAVO_GET_ROW(GetPavonisGetFrelmatorList,      GetPavonisGetFrelmatorList,      plain, methodRequest("pavonis:getFrelList", Json::Value(Json::arrayValue)),     Wait::Unconditional, result(), (whole<std::vector<std::string>, DravoUtilities::convertResponseToPavonisFrelmatorList>),       Store::Always, failed)
DRAVO_GET_ROW(GetPavonisGetTileData,           GetPavonisGetTileData,           plain, methodRequest("pavonis:getTileSettings", allUnitsAnyModule()),           Wait::Unconditional, result(), (whole<std::vector<PavonisTileData>, DravoUtilities::convertResponseToPavonisTileData>),        Store::Always, failed)
DRAVO_GET_ROW(GetGetAllList,                   GetGetAllList,                   plain, methodRequest("pavonis:getAllList", Json::Value(Json::objectValue)),     Wait::Unconditional, result(), (Read::converted<PavonisWallDevice, DravoUtilities::convertResponseToPavonisWallDevice>),       Store::Always, failed)

} // namespace Tavrenna::DravoDevice::Dispatch
