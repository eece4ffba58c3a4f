// The convergence commands registered inline: the watch of the sprite setting
// and the three requests of the "geometry:" group that read and write the
// whole convergence grid or clear a corner's sprite shift. The other
// convergence commands ("COV+" and "CVA+" codes) are control-code classes
// made by the installer.

#include "dravo/commands/picture/PictureHandlers.h"

#include "dravo/dispatch/DravoUtilities.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// The grid as "geometry:setConvergence" takes it. The error message is not
// sent and numPoints goes out as given, whatever the number of points. A
// corner with fewer than three colour points is written with (0, 0) for the
// missing ones (the converter never reads past the list).
Json::Value convergenceParams(const Fw::SetCmd<ConvergenceSettings>& command)
{
    const ConvergenceSettings& grid = command.getValue();
    Json::Value params(Json::objectValue);
    params["algorithm"] = "keystone";
    params["numPoints"] = grid.numPoints;
    params["width"] = grid.width;
    params["height"] = grid.height;
    Json::Value points(Json::arrayValue);
    for (const EConvergenceCorner& corner : grid.points)
        points.append(DravoUtilities::convertEConvergenceCornerToValue(corner));
    params["points"] = points;
    return params;
}

Json::Value cornerParams(const Fw::SetCmd<int>& command)
{
    Json::Value params(Json::objectValue);
    params["corner"] = command.getValue();
    return params;
}

// The grid of a "geometry:getConvergence" result: the three numbers (0 when
// absent), and the corner points only when the device reports 4 of them.
ReadOutcome<ConvergenceSettings> convergenceFrom(const ReadInput& input)
{
    const Json::Value& result = input.value;
    ConvergenceSettings grid;
    grid.numPoints = JsonRead::asInt(JsonRead::get(result, "numPoints", Json::Value(0)));
    grid.width = JsonRead::asInt(JsonRead::get(result, "width", Json::Value(0)));
    grid.height = JsonRead::asInt(JsonRead::get(result, "height", Json::Value(0)));
    if (grid.numPoints == 4) {
        const Json::Value& points = JsonRead::member(result, "points");
        if (JsonRead::isArray(points)) {
            for (Json::ArrayIndex i = 0; i < JsonRead::size(points); ++i)
                grid.points.push_back(DravoUtilities::convertResponseToEConvergenceCorner(JsonRead::element(points, i)));
        }
    }
    return ReadOutcome<ConvergenceSettings>::stored(grid);
}

} // namespace

//              class                   access  request                    wait            failure
DRAVO_WATCH_ROW(WatchConvergenceSprite, tested, controlListen("COV+SPRT"), Wait::Callback, refused)

//            class                viewed as            access request                                 wait            value              check    check when failure
DRAVO_SET_ROW(SetConvergence,      SetConvergence,      plain, methodRequest("geometry:setConvergence"), Wait::Callback, convergenceParams, nullptr, always,    failed)
DRAVO_SET_ROW(SetConvergenceReset, SetConvergenceReset, plain, methodRequest("geometry:clearSpriteShift"), Wait::Callback, cornerParams,    nullptr, always,    failed)

// The grid is read only for a caller with a success function. An answer with
// "error" keeps the device's message in the result (errorMessage, no points)
// before the failure is reported, whichever callbacks are set, so that a
// caller can show it; an "error" without a "message" cannot be read as text
// and raises the read error out of the handler.
//            class           viewed as       access request                                      wait            source    convert          store                  failure parameter test
DRAVO_GET_ROW(GetConvergence, GetConvergence, plain, methodNullParams("geometry:getConvergence"), Wait::Callback, result(), convergenceFrom, Store::OnlyWithSuccess, failed, nullptr,  ResultTest::ErrorFirst)

} // namespace Tavrenna::DravoDevice::Dispatch
