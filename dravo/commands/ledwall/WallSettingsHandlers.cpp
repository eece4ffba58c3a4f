// Wall settings by control code: wall power, brightness, dithering, refresh
// priority, the graphics mode (also the way tile identification is shown), the
// FCCL and single drive modes, seam attenuation, the calibration mode and the
// start of the automatic neighbour detection.

#include "dravo/commands/ledwall/LedWallHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

// The calibration modes as the wall numbers them: 1 -> 2, 2 -> 0, 3 -> 30;
// 0 and every other mode -> 3.
Json::Value calibrationMode(const Fw::SetCmd<int>& command)
{
    switch (command.getValue()) {
    case 1:
        return 2;
    case 2:
        return 0;
    case 3:
        return 30;
    default:
        return 3;
    }
}

} // namespace

//            class            viewed as        access  request                 wait               source                        convert        store          failure
DRAVO_GET_ROW(GetGraphicsMode, GetGraphicsMode, plain,  controlGet("VID+GRAP"), Wait::ValidFuture, resultMember("value", 0),     Read::integer, Store::Always, failed)
DRAVO_GET_ROW(GetWallPower,    GetWallPower,    plain,  controlGet("PWR+WALL"), Wait::ValidFuture, resultMember("value", false), Read::boolean, Store::Always, failed)

//              class              access  request                  wait            failure
DRAVO_WATCH_ROW(WatchGraphicsMode, tested, controlListen("VID+GRAP"), Wait::Callback, refused)

// Neighbour detection and tile identification test for the protocol handler
// before they build anything; both take the answer whatever the callbacks.
//            class                          viewed as                      access  request                                    wait                 value                   check    check when  failure
DRAVO_SET_ROW(DoPavonisNeighborDetection,    DoPavonisNeighborDetection,    plain,  protocolFirst(controlDo("MAP+AUTO", 1)),   Wait::Unconditional, nullptr,                nullptr, always,     failed)
DRAVO_SET_ROW(SetPavonisTileIdentification,  SetPavonisTileIdentification,  plain,  protocolFirst(controlSet("VID+GRAP")),     Wait::Unconditional, Value::integer,         nullptr, always,     failed)
DRAVO_SET_ROW(SetPavonisFCCLMode,            SetPavonisFCCLMode,            plain,  controlSet("COL+FCCL"),                    Wait::ValidFuture,   Value::boolean,         nullptr, always,     failed)
DRAVO_SET_ROW(SetPavonisSingleDriveMode,     SetPavonisSingleDriveMode,     plain,  controlSet("COL+ASDM"),                    Wait::ValidFuture,   Value::boolean,         nullptr, always,     failed)
DRAVO_SET_ROW(SetDithering,                  SetDithering,                  plain,  controlSet("VID+DITH"),                    Wait::ValidFuture,   Value::boolean,         nullptr, always,     failed)
DRAVO_SET_ROW(SetSeamAdjustmentAttenuation,  SetSeamAdjustmentAttenuation,  plain,  controlSet("COL+CNTR"),                    Wait::ValidFuture,   Value::integer,         nullptr, always,     failed)
DRAVO_SET_ROW(SetRefreshPriority,            SetRefreshPriority,            plain,  controlSet("VID+HREF"),                    Wait::ValidFuture,   Value::integer,         nullptr, always,     failed)
DRAVO_SET_ROW(SetWallBrightness,             Fw::SetCmd<int>,               tested, controlSet("BRI+NITS"),                    Wait::ValidFuture,   Value::integer,         nullptr, always,     failed)
DRAVO_SET_ROW(SetWallCalibrationMode,        SetWallCalibrationMode,        plain,  controlSet("COL+MODE"),                    Wait::ValidFuture,   calibrationMode,        nullptr, always,     failed)
DRAVO_SET_ROW(SetWallPower,                  Fw::SetCmd<bool>,              tested, controlSet("PWR+WALL"),                    Wait::ValidFuture,   Value::boolean,         nullptr, always,     failed)

} // namespace Tavrenna::DravoDevice::Dispatch
