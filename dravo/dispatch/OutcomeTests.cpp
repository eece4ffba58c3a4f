/*
 * Defines the reads and the acceptance test declared in OutcomeTests.h. Each read takes the value
 * a row picked from the answer through ReadInput, converts it, and wraps the result as a stored
 * outcome. Only processState can fail. zeroOrOne instead inspects "result" in the whole response
 * and ignores the sent params.
 */
#include "dravo/dispatch/OutcomeTests.h"

#include "dravo/dispatch/DravoUtilities.h"
#include "dravo/dispatch/DravoUtilitiesRead.h"

namespace Tavrenna::DravoDevice::Dispatch {

namespace Read {

ReadOutcome<unsigned int> unsignedInteger(const ReadInput& input)
{
    return ReadOutcome<unsigned int>::stored(JsonRead::asUInt(input.value));
}

ReadOutcome<bool> started(const ReadInput& input)
{
    return ReadOutcome<bool>::stored(JsonRead::asInt(input.value) == 0);
}

ReadOutcome<DravoProcessState> processState(const ReadInput& input)
{
    // The type is checked before any member is read, so a string, number or array answer never
    // produces a default-filled state.
    if (input.value.type() != Json::objectValue)
        return ReadOutcome<DravoProcessState>::failed();
    DravoProcessState state;
    UtilitiesRead::readInt(input.value, "state", state.state);
    UtilitiesRead::readInt(input.value, "overall", state.overall);
    UtilitiesRead::readInt(input.value, "timeRemaining", state.timeRemaining);
    UtilitiesRead::readInt(input.value, "task", state.task);
    UtilitiesRead::readText(input.value, "taskName", state.taskName);
    return ReadOutcome<DravoProcessState>::stored(std::move(state));
}

// The properties conversion is left entirely to DravoUtilities, so this read never fails or stays
// silent.
ReadOutcome<std::vector<PropertiesItem>> propertiesList(const ReadInput& input)
{
    return ReadOutcome<std::vector<PropertiesItem>>::stored(
        DravoUtilities::convertPropertiesResponseToPropertiesItems(input.value));
}

} // namespace Read

namespace Answer {

bool zeroOrOne(const Json::Value& response, const Json::Value&)
{
    const int answer = JsonRead::asInt(JsonRead::member(response, "result"));
    return answer == 0 || answer == 1;
}

} // namespace Answer

} // namespace Tavrenna::DravoDevice::Dispatch
