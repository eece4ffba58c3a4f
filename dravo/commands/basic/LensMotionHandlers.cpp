// Lens motion: continuous runs of the horizontal and vertical shift, focus and
// zoom ("LMV+HRUN", "LMV+VRUN", "LMV+FRUN", "LMV+ZRUN": 1 and -1 start a run
// in either direction, 0 stops it) and single steps ("LMV+HSTP", "LMV+VSTP",
// "LMV+FSTP", "LMV+ZSTP"). The Sets pass any int through unchanged and are
// confirmed only by the same value in the projector's answer.

#include "dravo/commands/basic/NetworkLensVideoHandlers.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

//            class                         viewed as                     access request                                 wait                 value           check      check when failure
DRAVO_SET_ROW(Fw::SetLensMoveHorizontalStep, Fw::SetLensMoveHorizontalStep, plain, protocolFirst(controlSet("LMV+HSTP")), Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveVerticalStep,   Fw::SetLensMoveVerticalStep,   plain, controlSet("LMV+VSTP"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveFocusStep,      Fw::SetLensMoveFocusStep,      plain, controlSet("LMV+FSTP"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveZoomStep,       Fw::SetLensMoveZoomStep,       plain, controlSet("LMV+ZSTP"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveHorizontalRun,  Fw::SetLensMoveHorizontalRun,  plain, controlSet("LMV+HRUN"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveVerticalRun,    Fw::SetLensMoveVerticalRun,    plain, controlSet("LMV+VRUN"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveFocusRun,       Fw::SetLensMoveFocusRun,       plain, controlSet("LMV+FRUN"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)
DRAVO_SET_ROW(Fw::SetLensMoveZoomRun,        Fw::SetLensMoveZoomRun,        plain, controlSet("LMV+ZRUN"),                 Wait::Unconditional, Value::integer, intEchoed, always, failed)

//            class                              viewed as                          access request                                wait            value    check    check when failure
DRAVO_SET_ROW(Fw::DoLensMoveHorizontalStartRight, Fw::DoLensMoveHorizontalStartRight, plain, controlDo("LMV+HRUN", Json::Value(1)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensMoveHorizontalStartLeft,  Fw::DoLensMoveHorizontalStartLeft,  plain, controlDo("LMV+HRUN", Json::Value(-1)), Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensMoveHorizontalStop,       Fw::DoLensMoveHorizontalStop,       plain, controlDo("LMV+HRUN", Json::Value(0)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensMoveVerticalStartUp,      Fw::DoLensMoveVerticalStartUp,      plain, controlDo("LMV+VRUN", Json::Value(1)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensMoveVerticalStartDown,    Fw::DoLensMoveVerticalStartDown,    plain, controlDo("LMV+VRUN", Json::Value(-1)), Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensMoveVerticalStop,         Fw::DoLensMoveVerticalStop,         plain, controlDo("LMV+VRUN", Json::Value(0)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensFocusStartPositive,       Fw::DoLensFocusStartPositive,       plain, controlDo("LMV+FRUN", Json::Value(1)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensFocusStartNegative,       Fw::DoLensFocusStartNegative,       plain, controlDo("LMV+FRUN", Json::Value(-1)), Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensFocusStop,                Fw::DoLensFocusStop,                plain, controlDo("LMV+FRUN", Json::Value(0)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensZoomStartPositive,        Fw::DoLensZoomStartPositive,        plain, controlDo("LMV+ZRUN", Json::Value(1)),  Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensZoomStartNegative,        Fw::DoLensZoomStartNegative,        plain, controlDo("LMV+ZRUN", Json::Value(-1)), Wait::Callback, nullptr, nullptr, always, failed)
DRAVO_SET_ROW(Fw::DoLensZoomStop,                 Fw::DoLensZoomStop,                 plain, controlDo("LMV+ZRUN", Json::Value(0)),  Wait::Callback, nullptr, nullptr, always, failed)

} // namespace Tavrenna::DravoDevice::Dispatch
