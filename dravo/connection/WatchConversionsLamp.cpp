/*
 * Converts lamp status, lamp and system cool-down times and laser drive levels into typed values
 * for their watches. Each handler checks "params" and reads what it needs. It then narrows the
 * watch with watchAs and calls notify once, calling fail with a key-naming text when a step does
 * not hold.
 */
#include "dravo/connection/WatchConversionsLamp.h"

#include "dravo/commands/PictureCommands.h"
#include "dravo/commands/ServiceCommands.h"
#include "dravo/dispatch/DravoTypes.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "protocol/JsonRead.h"

#include <vector>

namespace Tavrenna::DravoDevice::WatchConversion {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

namespace {

// The cool-down seconds in the member of "params"; the integer read runs
// without a type test, so a value of the wrong JSON type ends the
// conversion with the read error.
template <typename W>
void convertCooldownTime(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                         const char* member, const char* text)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isMember(params, member)) {
        fail(text);
    }
    const int seconds = JsonRead::asInt(JsonRead::member(params, member));
    const auto target = watchAs<W>(watch);
    if (!target) {
        fail(text);
    }
    target->notify(seconds);
}

} // namespace

void convertLampStatus(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    static const char text[] = "Failed to extract lamp status for lamp:notifyStatus.";
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Lamp status arrives as an array directly in "params"; anything JsonRead::isArray rejects
    // fails.
    if (!JsonRead::isArray(params)) {
        fail(text);
    }
    const std::vector<LampStatusInfo> lamps = DravoUtilities::convertResponseToLampStatusInfo(params, "Unknown");
    const auto target = watchAs<WatchLampStatus>(watch);
    if (!target) {
        fail(text);
    }
    target->notify(lamps);
}

void convertLampCooldownTime(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // Lamp cool-down notifications carry their seconds in "seconds", unlike the system's "sec"
    // below.
    convertCooldownTime<WatchLampCooldownTime>(watch, msg, "seconds",
                                               "Failed to extract cooldown time for lamp:notifyCooldownTime.");
}

void convertSystemCooldownTime(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertCooldownTime<WatchSystemCooldownTime>(watch, msg, "sec",
                                                 "Failed to extract cooldown time for system:notifyCooldownTime.");
}

void convertLaserDriveLevel(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    static const char text[] = "Failed to extract updated laser drive values from JSON notification for {key}.";
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        // failureText fills {key} from the watch, as this one handler serves all four laser level
        // keys.
        fail(failureText(text, watch));
    }
    // The converter merges what "params" carries into the record that all
    // laser notifications share and hands back a copy of it.
    const LaserDriveInfo info = DravoUtilities::convertResponseToLaserDriveInfo(JsonRead::member(message, "params"));
    const auto target = watchAs<WatchCmd<LaserDriveInfo>>(watch);
    if (!target) {
        fail(failureText(text, watch));
    }
    target->notify(info);
}

} // namespace Tavrenna::DravoDevice::WatchConversion
