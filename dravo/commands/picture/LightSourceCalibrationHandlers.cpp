// Light-source calibration: the maximum drive-level gains and their limits
// (control code "FCT+DRVG"), the light-source service's minimum version, and
// the "torvik:" requests that read the light source's properties and save its
// calibration tables. The reads check the shape of their answer and report
// any other shape as a parameter validation failure.

#include "dravo/commands/picture/PictureHandlers.h"

#include "dravo/commands/picture/DriveGainGuard.h"
#include "dravo/dispatch/QueryAndVerdictRows.h"
#include "platform/qslog/QsLog.h"
#include "protocol/Marshelm.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

using Ostrabel::Device::Exceptions::CommandParameterValidationException;

const Json::Value NO_MEMBERS(Json::objectValue);

// The limit reads and the version read ask for one record of "FCT+DRVG".
constexpr int GAIN_LIMITS_RECORD = 1;
constexpr int SERVICE_VERSION_RECORD = 2;

// The seventh and eighth limits when the device sends only six.
constexpr double DEFAULT_LIMIT = 1.0;

template <typename T>
ReadOutcome<T> unexpected(const ReadInput& input)
{
    return ReadOutcome<T>::invalid("The response " + styledText(input.response) + "is not as expected");
}

bool isWholeNumber(const Json::Value& value)
{
    return value.type() == Json::intValue || value.type() == Json::uintValue;
}

ReadOutcome<bool> strictBoolean(const ReadInput& input)
{
    if (input.value.type() != Json::booleanValue)
        return unexpected<bool>(input);
    return ReadOutcome<bool>::stored(JsonRead::asBool(input.value));
}

// The device's integer percentage; a number written with a fraction or an
// exponent is not one.
ReadOutcome<double> wholePercentage(const ReadInput& input)
{
    if (!isWholeNumber(input.value))
        return unexpected<double>(input);
    return ReadOutcome<double>::stored(JsonRead::asDouble(input.value));
}

ReadOutcome<int> wholeNumber(const ReadInput& input)
{
    if (!isWholeNumber(input.value))
        return unexpected<int>(input);
    return ReadOutcome<int>::stored(JsonRead::asInt(input.value));
}

// "value" of "result" is [[n0, ..., n5]] or [[n0, ..., n7]]: the limits in
// thousandths. Without "value" the read fails like an answer without
// "result".
ReadOutcome<DriveLevelGainLimits> gainLimits(const ReadInput& input)
{
    if (!JsonRead::isMember(input.value, "value"))
        return ReadOutcome<DriveLevelGainLimits>::failed();
    const Json::Value& value = JsonRead::member(input.value, "value");
    const Json::Value& numbers = JsonRead::element(value, 0);
    if (value.type() != Json::arrayValue || numbers.type() != Json::arrayValue || JsonRead::size(numbers) < 6) {
        return ReadOutcome<DriveLevelGainLimits>::invalid("The response array " + styledText(input.response)
                                                          + "is not as expected");
    }
    const auto limit = [&numbers](Json::ArrayIndex i) { return JsonRead::asInt(JsonRead::element(numbers, i)) / 1000.0; };
    DriveLevelGainLimits limits;
    limits.limit1 = limit(0);
    limits.limit2 = limit(1);
    limits.limit3 = limit(2);
    limits.limit4 = limit(3);
    limits.limit5 = limit(4);
    limits.limit6 = limit(5);
    const bool eight = JsonRead::size(numbers) >= 8;
    limits.limit7 = eight ? limit(6) : DEFAULT_LIMIT;
    limits.limit8 = eight ? limit(7) : DEFAULT_LIMIT;
    return ReadOutcome<DriveLevelGainLimits>::stored(limits);
}

// "value" of "result" is an array whose first element is the version text.
ReadOutcome<std::string> serviceVersion(const ReadInput& input)
{
    if (!JsonRead::isMember(input.value, "value"))
        return ReadOutcome<std::string>::failed();
    const Json::Value& value = JsonRead::member(input.value, "value");
    const Json::Value& first = JsonRead::element(value, 0);
    if (value.type() != Json::arrayValue || first.type() != Json::stringValue)
        return unexpected<std::string>(input);
    return ReadOutcome<std::string>::stored(JsonRead::asString(first));
}

// Three or more numbers, each read as a real.
ReadOutcome<std::vector<double>> opticalPowerValues(const ReadInput& input)
{
    if (input.value.type() != Json::arrayValue || JsonRead::size(input.value) < 3)
        return unexpected<std::vector<double>>(input);
    std::vector<double> values;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(input.value); ++i)
        values.push_back(JsonRead::asDouble(JsonRead::element(input.value, i)));
    return ReadOutcome<std::vector<double>>::stored(std::move(values));
}

Json::Value lensTypeParams(const std::string& lensType)
{
    Json::Value lens(Json::objectValue);
    lens["lensType"] = lensType;
    Json::Value params(Json::arrayValue);
    params.append(lens);
    return params;
}

// {member: [elements]}: each element of the command's list as one JSON element.
template <const char* member, typename T>
Json::Value tableParams(const Fw::SetCmd<std::vector<T>>& command)
{
    Json::Value elements(Json::arrayValue);
    for (const T& element : command.getValue()) {
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            Json::Value row(Json::arrayValue);
            for (const std::string& text : element)
                row.append(text);
            elements.append(row);
        } else {
            elements.append(element);
        }
    }
    Json::Value params(Json::objectValue);
    params[member] = elements;
    return params;
}

constexpr char CSB_LIMITS[] = "lscsblimits";
constexpr char LAPH_LUT[] = "lslaphlut";
constexpr char S2S_DATA[] = "lss2scaldata";
constexpr char S2L_DATA[] = "lss2lcaldata";
constexpr char LLV4_DATA[] = "caldata";

// A gain as the device takes it: thousandths, cut toward zero. Gains that are
// not finite, or whose thousandfold lies outside the 32-bit range, have no
// such value (casting them is undefined behaviour).
std::optional<int> thousandths(double gain)
{
    if (!std::isfinite(gain))
        return std::nullopt;
    const double cut = std::trunc(gain * 1000.0);
    if (cut < static_cast<double>(std::numeric_limits<int>::min())
        || cut > static_cast<double>(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(cut);
}

// A fourth gain of exactly -1.0 stands for none.
constexpr double NO_FOURTH_GAIN = -1.0;

} // namespace

//            class                             viewed as                         access request                                                    wait                 source    convert             store          failure
DRAVO_GET_ROW(GetMaxDriveLevelGainLimits,       GetMaxDriveLevelGainLimits,       plain, protocolFirst(controlGet("FCT+DRVG", GAIN_LIMITS_RECORD)),     Wait::Unconditional, result(), gainLimits,         Store::Always, failed)
DRAVO_GET_ROW(GetMinimumSupportedTorvikVersion, GetMinimumSupportedTorvikVersion, plain, protocolFirst(controlGet("FCT+DRVG", SERVICE_VERSION_RECORD)), Wait::Unconditional, result(), serviceVersion,     Store::Always, failed)
DRAVO_GET_ROW(Fw::GetQuazelHasChiller,          Fw::GetQuazelHasChiller,          plain, methodRequest("torvik:isChillerPresent", NO_MEMBERS),          Wait::Unconditional, result(), strictBoolean,      Store::Always, failed)
DRAVO_GET_ROW(GetIsLaPhLightSource,             GetIsLaPhLightSource,             plain, methodRequest("torvik:laph", NO_MEMBERS),                      Wait::Unconditional, result(), strictBoolean,      Store::Always, failed)
DRAVO_GET_ROW(GetIsCSBLimitsCalibrated,         GetIsCSBLimitsCalibrated,         plain, methodRequest("torvik:lightsourcecalibration:isCSBLimitCalibrated", NO_MEMBERS), Wait::Unconditional, result(), strictBoolean, Store::Always, failed)
DRAVO_GET_ROW(GetDefaultPhosphorRatio,          GetDefaultPhosphorRatio,          plain, methodRequest("torvik:laph:defaultPercent", NO_MEMBERS),       Wait::Unconditional, result(), wholePercentage,    Store::Always, failed)
DRAVO_GET_ROW(GetOpticalFilterType,             GetOpticalFilterType,             plain, methodRequest("torvik:laph:opticalFilter", NO_MEMBERS),        Wait::Unconditional, result(), wholeNumber,        Store::Always, failed)

//              class                                        viewed as                                    access request                                        wait                 params          convert             failure
DRAVO_QUERY_ROW(Fw::GetWithParameterFactoryOpticalPowerValues, Fw::GetWithParameterFactoryOpticalPowerValues, plain, methodRequest("torvik:getOpticalPowerValues"), Wait::Unconditional, lensTypeParams, opticalPowerValues, failed)

//            class                   viewed as               access request                                                         wait            value                                       check    check when failure
DRAVO_SET_ROW(SetCSBLimits,           SetCSBLimits,           plain, methodRequest("torvik:lightsourcecalibration:saveCSBLimits"),       Wait::Callback, tableParams<CSB_LIMITS, int>,               nullptr, always,    failed)
DRAVO_SET_ROW(SetLaPhModeLookupTable, SetLaPhModeLookupTable, plain, methodRequest("torvik:lightsourcecalibration:saveLaPhLUT"),         Wait::Callback, tableParams<LAPH_LUT, int>,                 nullptr, always,    failed)
DRAVO_SET_ROW(SetS2SCalibration,      SetS2SCalibration,      plain, methodRequest("torvik:lightsourcecalibration:saveS2SCalibration"),  Wait::Callback, tableParams<S2S_DATA, double>,              nullptr, always,    failed)
DRAVO_SET_ROW(SetS2LCalibration,      SetS2LCalibration,      plain, methodRequest("torvik:lightsourcecalibration:saveS2LCalibration"),  Wait::Callback, tableParams<S2L_DATA, double>,              nullptr, always,    failed)
DRAVO_SET_ROW(SetLLv4CalibrationData, SetLLv4CalibrationData, plain, methodRequest("torvik:lightsourcecalibration:saveLLv4Calibration"), Wait::Callback, tableParams<LLV4_DATA, std::vector<std::string>>, nullptr, always, failed)

// [guard, g1, g2, g3] or, with a fourth gain, [guard, g1, g2, g3, g4]: the
// gains in thousandths. Without a configured guard, or with a gain that has
// no thousandths, nothing is sent and the failure function learns why.
CmdHandler InlineHandler<SetMaxDriveLevelGain>::make(const HandlerBindings& bindings)
{
    const std::string typeName = Ostrabel::Device::typeName<SetMaxDriveLevelGain>();
    return [bindings, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        const auto typed = std::static_pointer_cast<SetMaxDriveLevelGain>(command);
        if (!typed || !bindings.marshelm || !bindings.marshelm->getJsonProtocolHandler())
            return command;
        const auto refuse = [&](const std::string& why) {
            QLOG_WARN() << "SetMaxDriveLevelGain:" << why.c_str();
            if (callbacks.failure)
                callbacks.failure(command, CommandParameterValidationException(typeName, why));
            return command;
        };
        const std::optional<int> guard = DriveGainGuard::value();
        if (!guard) {
            return refuse(std::string("No drive-gain guard value is configured (set it in ")
                          + DriveGainGuard::ENVIRONMENT_VARIABLE + "); nothing was sent.");
        }
        const DriveLevelGains& gains = typed->getValue();
        std::vector<double> sent = {gains.gain1, gains.gain2, gains.gain3};
        if (gains.gain4 != NO_FOURTH_GAIN)
            sent.push_back(gains.gain4);
        Json::Value value(Json::arrayValue);
        value.append(*guard);
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const std::optional<int> gain = thousandths(sent[i]);
            if (!gain) {
                return refuse("Drive-level gain " + std::to_string(i + 1)
                              + " is not a finite number whose thousandfold fits a 32-bit integer; nothing was sent.");
            }
            value.append(*gain);
        }
        std::string requestText;
        auto future = bindings.device->sendControlSet(command, "FCT+DRVG", requestText, value, callbacks);
        Detail::settle(Wait::Callback, failed, typeName, future, command, requestText, callbacks);
        return command;
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
