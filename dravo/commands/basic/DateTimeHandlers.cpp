// Date and time: read, set with an echo check, and watch the projector's
// calendar date ("TMD+DATE") and time of day ("TMD+TIME"). Both travel as
// text: the date as "yyyy/MM/dd", the time as "hh:mm:ss".

#include "dravo/commands/basic/BasicHandlers.h"

#include <QDate>
#include <QString>
#include <QTime>

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

const QString DATE_FORMAT = QStringLiteral("yyyy/MM/dd");
const QString TIME_FORMAT = QStringLiteral("hh:mm:ss");

// A text that does not parse gives the invalid date or time, which is stored
// all the same.
ReadOutcome<QDate> dateFromText(const ReadInput& input)
{
    return ReadOutcome<QDate>::stored(QDate::fromString(QString::fromStdString(JsonRead::asString(input.value)), DATE_FORMAT));
}

ReadOutcome<QTime> timeFromText(const ReadInput& input)
{
    return ReadOutcome<QTime>::stored(QTime::fromString(QString::fromStdString(JsonRead::asString(input.value)), TIME_FORMAT));
}

// An invalid date or time formats as the empty text, which is sent as it is.
Json::Value dateText(const Fw::SetCmd<QDate>& command)
{
    return Json::Value(command.getValue().toString(DATE_FORMAT).toUtf8().toStdString());
}

Json::Value timeText(const Fw::SetCmd<QTime>& command)
{
    return Json::Value(command.getValue().toString(TIME_FORMAT).toUtf8().toStdString());
}

// The time echo is "value" of "result" (the empty text when absent).
bool timeEchoed(const Json::Value& response, const Json::Value& sent)
{
    const Json::Value& result = JsonRead::member(response, "result");
    return JsonRead::asString(JsonRead::member(result, "value")) == JsonRead::asString(sent);
}

// The date echo is taken from "value" of "result" when "result" is an object,
// otherwise from "result" itself, so that both answer shapes can be read.
bool dateEchoed(const Json::Value& response, const Json::Value& sent)
{
    const Json::Value& result = JsonRead::member(response, "result");
    const Json::Value& echo = result.type() == Json::objectValue ? JsonRead::member(result, "value") : result;
    return JsonRead::asString(echo) == JsonRead::asString(sent);
}

} // namespace

//            class        viewed as    access request                  wait               source                              convert       store          failure
DRAVO_GET_ROW(Fw::GetDate, Fw::GetDate, plain, controlGet("TMD+DATE"),  Wait::ValidFuture, resultMember("value", Json::Value()), dateFromText, Store::Always, failed)
DRAVO_GET_ROW(Fw::GetTime, Fw::GetTime, plain, controlGet("TMD+TIME"),  Wait::ValidFuture, resultMember("value", Json::Value()), timeFromText, Store::Always, failed)

//            class        viewed as    access request                  wait                 value     check       check when         failure
DRAVO_SET_ROW(Fw::SetDate, Fw::SetDate, plain, controlSet("TMD+DATE"),  Wait::Unconditional, dateText, dateEchoed, CheckWhen::Always, failed)
DRAVO_SET_ROW(Fw::SetTime, Fw::SetTime, plain, controlSet("TMD+TIME"),  Wait::Unconditional, timeText, timeEchoed, CheckWhen::Always, failed)

//              class          access  request                    wait            failure
DRAVO_WATCH_ROW(Fw::WatchDate, tested, controlListen("TMD+DATE"), Wait::Callback, refused)
DRAVO_WATCH_ROW(Fw::WatchTime, tested, controlListen("TMD+TIME"), Wait::Callback, refused)

} // namespace Tavrenna::DravoDevice::Dispatch
