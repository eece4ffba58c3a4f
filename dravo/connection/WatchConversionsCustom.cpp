/*
 * Turns device notifications whose handling goes beyond reading one member of "params" into typed
 * values for their watches: dates and times, lens positions, key presses, status lists, menu items
 * and selection lists. Each handler reads the JSON through messageOf or a cast and checks "params"
 * and the members it needs. It converts them with DravoUtilities or MenuItem, narrows the watch
 * with watchAs and calls notify once. A check that does not hold calls fail with a text naming the
 * key; the steps after it dereference what was checked, so they count on fail not returning. Some
 * list handlers instead return without notifying.
 */
#include "dravo/connection/WatchConversionsCustom.h"

#include "dravo/commands/services/MenuItem.h"
#include "dravo/dispatch/DravoTypes.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "dravo/commands/OwnCommands.h"
#include "dravo/commands/PictureCommands.h"
#include "dravo/commands/ServiceCommands.h"
#include "platform/qslog/QsLog.h"
#include "protocol/JsonRead.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <utility>
#include <vector>

namespace Tavrenna::DravoDevice::WatchConversion {

namespace JsonRead = Tavrenna::Ostrabel::Protocol::JsonRead;

namespace {

// Date and time: "value" as text, parsed for a WatchCmd<V>, or the whole
// message for a watch of messages. A text that does not match the format
// gives an invalid value, which is handed on as it is.
template <typename V>
void convertDateOrTime(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                       const QString& format, const char* text)
{
    // The reference cast throws std::bad_cast when msg is not a DravoWatchCandidateMsg. The typed
    // result is kept because the message-watch branch below hands on the whole candidate, not only
    // its JSON.
    const auto& candidate = dynamic_cast<const DravoWatchCandidateMsg&>(msg);
    const Json::Value& message = candidate.getMsg();
    if (!hasParams(message)) {
        fail(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isMember(params, "value")) {
        fail(text);
    }
    // An empty optional from textValue fails before either watch type is tried, so even a watch of
    // whole messages needs a readable text "value".
    const std::optional<std::string> value = textValue(JsonRead::member(params, "value"));
    if (!value) {
        fail(text);
    }
    // The typed watch is tried first; only a watch of another type falls through to the message
    // watch, and a watch matching neither fails.
    if (const auto target = watchAs<WatchCmd<V>>(watch)) {
        target->notify(V::fromString(QString::fromUtf8(value->c_str()), format));
        return;
    }
    if (const auto target = watchAs<WatchCmd<DravoWatchCandidateMsg>>(watch)) {
        target->notify(candidate);
        return;
    }
    fail(text);
}

// Lens position: the value, min and max pairs of the whole "params".
void convertLensPosition(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                         const char* text)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(text);
    }
    // No member is checked here: the whole "params" goes to the converter. The only failures are a
    // missing "params" and a watch that is not a WatchCmd of name and number pairs.
    const auto pairs = DravoUtilities::convertResponseToValueMinMax(JsonRead::member(message, "params"));
    const auto target = watchAs<WatchCmd<std::vector<std::pair<std::string, int>>>>(watch);
    if (!target) {
        fail(text);
    }
    target->notify(pairs);
}

// Status lists: "params" is the array of entries (null counts as empty).
template <typename Watch, typename Entry>
void convertStatusList(const std::shared_ptr<AbstractWatchCmd>& watch, const IWatchCandidateMsg& msg,
                       Entry (*convert)(const Json::Value&), const char* text)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(text);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    if (!JsonRead::isArray(params)) {
        fail(text);
    }
    // Entries keep array order; an empty array gives an empty vector, which is still sent to the
    // watch.
    std::vector<Entry> entries;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(params); ++i) {
        entries.push_back(convert(JsonRead::element(params, i)));
    }
    // Every entry is converted before the watch type is checked.
    const auto target = watchAs<Watch>(watch);
    if (!target) {
        fail(text);
    }
    target->notify(entries);
}

// Converts each element of an array the caller has already checked, in order; an empty array gives
// an empty vector.
std::vector<DropDownItemInfo> dropDownItems(const Json::Value& list)
{
    std::vector<DropDownItemInfo> items;
    for (Json::ArrayIndex i = 0; i < JsonRead::size(list); ++i) {
        items.push_back(DravoUtilities::convertValueToDropDownItemInfo(JsonRead::element(list, i)));
    }
    return items;
}

const char LENS_FOCUS_TEXT[] = "Failed to extract lens position values from JSON notification for FCS.";
const char LENS_HORIZONTAL_TEXT[] = "Failed to extract lens position values from JSON notification for LHO.";
const char LENS_VERTICAL_TEXT[] = "Failed to extract lens position values from JSON notification for LVO.";
const char LENS_ZOOM_TEXT[] = "Failed to extract lens position values from JSON notification for ZOM.";
const char KEYS_TEXT[] = "Failed to extract integer keycode value from JSON notification.";
const char STATUS_GROUPS_TEXT[] = "Failed to extract status groups from JSON notification.";
const char STATUS_ITEMS_TEXT[] = "Failed to extract status items from JSON notification.";
const char STATUS_ALARMS_TEXT[] = "Failed to extract status alarm items from JSON notification.";
const char MENU_ITEM_TEXT[] = "Failed to extract menu item data from JSON notification.";
// failureText fills {key} from the watch, since one handler serves every drop-down list key.
const char DROP_DOWN_LIST_TEXT[] = "Failed to extract updated list values from JSON notification for {key}.";
const char WARP_LIST_TEXT[] = "Failed to extract updated warp list values from JSON notification for WRP+SLCT.";
const char TEST_PATTERN_LIST_TEXT[] =
    "Failed to extract updated test pattern list values from JSON notification for ITP.";

} // namespace

// Dates come as text with a four-digit year, then a two-digit month and day, separated by slashes.
void convertDate(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertDateOrTime<QDate>(watch, msg, QStringLiteral("yyyy/MM/dd"),
                             "Failed to extract string date value from JSON notification for TMD+DATE.");
}

// Times come as text with two digits each for hour, minute and second.
void convertTime(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertDateOrTime<QTime>(watch, msg, QStringLiteral("hh:mm:ss"),
                             "Failed to extract string time value from JSON notification for TMD+TIME.");
}

// The four lens handlers differ only in their text, so a failure log names FCS, LHO, LVO or ZOM.
void convertLensFocus(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertLensPosition(watch, msg, LENS_FOCUS_TEXT);
}

void convertLensHorizontalPosition(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertLensPosition(watch, msg, LENS_HORIZONTAL_TEXT);
}

void convertLensVerticalPosition(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertLensPosition(watch, msg, LENS_VERTICAL_TEXT);
}

void convertLensZoom(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertLensPosition(watch, msg, LENS_ZOOM_TEXT);
}

void convertKeys(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(KEYS_TEXT);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Both "keyCode" and "keypad" must be present; "keyCodeExt" gets no presence check and is read
    // as it stands.
    if (!JsonRead::isMember(params, "keyCode") || !JsonRead::isMember(params, "keypad")) {
        fail(KEYS_TEXT);
    }
    const std::optional<int> keypad = integerValue(JsonRead::member(params, "keypad"));
    const std::optional<int> keyCode = integerValue(JsonRead::member(params, "keyCode"));
    if (!keypad || !keyCode) {
        fail(KEYS_TEXT);
    }
    // An extended code that is no integer fails like the other two rather
    // than ending the handling of the whole message.
    const std::optional<int> keyCodeExt = integerValue(JsonRead::member(params, "keyCodeExt"));
    if (!keyCodeExt) {
        fail(KEYS_TEXT);
    }

    const auto target = watchAs<WatchCmd<KeyInfo>>(watch);
    QLOG_TRACE() << "WatchKeys handler before notify";
    if (!target) {
        QLOG_TRACE() << "WatchKeys handler is null";
        fail(KEYS_TEXT);
    }
    KeyInfo info;
    info.keyCode = *keyCode;
    // Only key code 90 marks the event as extended and carries keyCodeExt. For example, keyCode 12
    // with keyCodeExt 5 gives isExtended false and extendedKeyCode 0. keyCode 90 with keyCodeExt 5
    // gives extendedKeyCode 5.
    info.isExtended = *keyCode == 90;
    info.extendedKeyCode = info.isExtended ? *keyCodeExt : 0;
    info.keypad = *keypad;
    target->notify(info);
    QLOG_TRACE() << "WatchKeys handler end";
}

void convertStatusGroups(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    // Groups use a plain WatchCmd of a group vector. Items and alarms use their own watch types
    // over the same item converter, so only the watch type tells them apart.
    convertStatusList<WatchCmd<std::vector<StatusGroup>>, StatusGroup>(
        watch, msg, &DravoUtilities::convertResponseToStatusGroup, STATUS_GROUPS_TEXT);
}

void convertStatusItems(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertStatusList<WatchStatusItems, StatusItem>(watch, msg, &DravoUtilities::convertResponseToStatusItem,
                                                    STATUS_ITEMS_TEXT);
}

void convertStatusAlarms(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    convertStatusList<WatchStatusAlarms, StatusItem>(watch, msg, &DravoUtilities::convertResponseToStatusItem,
                                                     STATUS_ALARMS_TEXT);
}

void convertMenuItem(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(MENU_ITEM_TEXT);
    }
    // A node that cannot be converted gives an empty pointer, which the
    // watch receives all the same.
    std::shared_ptr<MenuItem> item(MenuItem::convertJsonToMenuItem(JsonRead::member(message, "params")));
    const auto target = watchAs<WatchMenuItem>(watch);
    if (!target) {
        fail(MENU_ITEM_TEXT);
    }
    target->notify(item);
}

void convertDropDownList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(failureText(DROP_DOWN_LIST_TEXT, watch));
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Only a missing "params" fails. A "params" without "list", a "list" that is not an array and
    // a watch of another type all return with no notify and no failure.
    if (!JsonRead::isMember(params, "list")) {
        return;
    }
    const Json::Value& list = JsonRead::member(params, "list");
    if (!JsonRead::isArray(list)) {
        return;
    }
    const std::vector<DropDownItemInfo> items = dropDownItems(list);
    const auto target = watchAs<WatchCmd<std::vector<DropDownItemInfo>>>(watch);
    if (!target) {
        return;
    }
    target->notify(items);
}

void convertWarpList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(WARP_LIST_TEXT);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // A "list" member takes the notify path, which fails on a non-array list or a watch of another
    // type.
    if (JsonRead::isMember(params, "list")) {
        const Json::Value& list = JsonRead::member(params, "list");
        if (!JsonRead::isArray(list)) {
            fail(WARP_LIST_TEXT);
        }
        const std::vector<DropDownItemInfo> items = dropDownItems(list);
        const auto target = watchAs<WatchWarpList>(watch);
        if (!target) {
            fail(WARP_LIST_TEXT);
        }
        target->notify(items);
        return;
    }
    // A "params" carrying "value" or "enabled" but no "list" is passed over with no notify and no
    // failure; one with none of the three members fails.
    if (JsonRead::isMember(params, "value") || JsonRead::isMember(params, "enabled")) {
        return;
    }
    fail(WARP_LIST_TEXT);
}

void convertTestPatternList(std::shared_ptr<AbstractWatchCmd> watch, const IWatchCandidateMsg& msg)
{
    const Json::Value& message = messageOf(msg);
    if (!hasParams(message)) {
        fail(TEST_PATTERN_LIST_TEXT);
    }
    const Json::Value& params = JsonRead::member(message, "params");
    // Unlike the drop-down handler, a missing "list" returns quietly, but a present "list" that is
    // not an array fails.
    if (!JsonRead::isMember(params, "list")) {
        return;
    }
    if (!JsonRead::isArray(JsonRead::member(params, "list"))) {
        fail(TEST_PATTERN_LIST_TEXT);
    }
    // The converter receives the whole "params", not the checked "list" member.
    const std::vector<PropertiesItem> items = DravoUtilities::convertPropertiesResponseToPropertiesItems(params);
    const auto target = watchAs<WatchTestPatternList>(watch);
    if (!target) {
        fail(TEST_PATTERN_LIST_TEXT);
    }
    target->notify(items);
}

} // namespace Tavrenna::DravoDevice::WatchConversion
