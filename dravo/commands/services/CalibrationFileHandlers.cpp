// Calibration files: where to upload one, applying an uploaded calibration
// (0 or 1 is success), resetting it, the bit-sequence (grayscale) mode and
// the download path of its parameters, and the same for the calibration of
// the "ds:" namespace with its version. The transfer of a file is the
// caller's.
//
// The two resets report an answer without "result" as failure only: with no
// failure function nothing is reported, never success.

#include "dravo/commands/services/DataFileRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;
using namespace DataFiles;

namespace {

Json::Value grayscale()
{
    Json::Value params(Json::objectValue);
    params["type"] = "grayscale";
    return params;
}

// "channel" (sent only by the first apply) goes out only when given, "sor"
// only when it is not -1.
Json::Value applyParams(const DsSourceParams& value, bool withChannel)
{
    Json::Value params(Json::objectValue);
    params["type"] = value.type;
    if (withChannel && !value.channel.empty())
        params["channel"] = value.channel;
    if (value.sor != -1)
        params["sor"] = value.sor;
    params["srcName"] = value.srcName;
    return params;
}

Json::Value calibrationApply(const Fw::SetCmd<DsSourceParams>& command)
{
    return applyParams(command.getValue(), true);
}

Json::Value dsCalibrationApply(const Fw::SetCmd<DsSourceParams>& command)
{
    return applyParams(command.getValue(), false);
}

// "delete" is the text "false", never a boolean and never true.
Json::Value calibrationReset(const Fw::SetCmd<std::string>& command)
{
    Json::Value params(Json::objectValue);
    if (!command.getValue().empty())
        params["type"] = command.getValue();
    params["delete"] = "false";
    return params;
}

Json::Value dsCalibrationReset(const Fw::SetCmd<bool>& command)
{
    Json::Value params(Json::objectValue);
    params["delete"] = command.getValue();
    return params;
}

} // namespace

//            class                                 viewed as                             access request                                                                wait       source     convert        store          failure
DRAVO_GET_ROW(GetCalibrationGetUploadPath,          GetCalibrationGetUploadPath,          plain, methodRequest("calibration:getUploadPath", noMembers()),                immediate, result(),   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetBitSequenceParametersDownloadPath, GetBitSequenceParametersDownloadPath, plain, methodRequest("calibration:getSeqJsonDownloadPath", grayscale()),       immediate, result(),   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetDsCalibrationGetUploadPath,        GetDsCalibrationGetUploadPath,        plain, methodRequest("ds:calibration:getUploadPath", noMembers()),             immediate, result(),   Read::text,    Store::Always, failed)
DRAVO_GET_ROW(GetDsCalibrationVersion,              GetDsCalibrationVersion,              plain, methodRequest("ds:calibration:version", noMembers()),                   immediate, version(),  Read::integer, Store::Always, failed)

//            class                  viewed as              access request                                  wait       value               check              check when failure
DRAVO_SET_ROW(SetCalibrationApply,   SetCalibrationApply,   plain, methodRequest("calibration:apply"),      immediate, calibrationApply,   Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetDsCalibrationApply, SetDsCalibrationApply, plain, methodRequest("ds:calibration:apply"),   immediate, dsCalibrationApply, Answer::zeroOrOne, always,    failed)
DRAVO_SET_ROW(SetCalibrationReset,   SetCalibrationReset,   plain, methodRequest("calibration:reset"),      guarded,   calibrationReset,   nullptr,           always,    failed)
DRAVO_SET_ROW(SetDsCalibrationReset, SetDsCalibrationReset, plain, methodRequest("ds:calibration:reset"),   guarded,   dsCalibrationReset, nullptr,           always,    failed)

// The bit-sequence mode is entered with "calibration:prepare" (value true)
// and left with "calibration:exit" (false): one row for each, chosen by the
// command's value.
CmdHandler InlineHandler<SetBitSequenceActivation>::make(const HandlerBindings& bindings)
{
    using Row = SetSpec<SetBitSequenceActivation>;
    const CmdHandler prepare = makeHandler<SetBitSequenceActivation>(bindings, [] {
        return Row{plain, methodRequest("calibration:prepare", grayscale()), guarded, nullptr, nullptr, always, failed};
    });
    const CmdHandler exit = makeHandler<SetBitSequenceActivation>(bindings, [] {
        return Row{plain, methodRequest("calibration:exit", grayscale()), guarded, nullptr, nullptr, always, failed};
    });
    return [prepare, exit](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) {
        if (!command)
            return command;
        const bool activate = std::static_pointer_cast<SetBitSequenceActivation>(command)->getValue();
        return (activate ? prepare : exit)(std::move(command), std::move(callbacks));
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
