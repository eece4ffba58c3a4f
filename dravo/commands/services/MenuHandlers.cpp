// Menus: a menu read as a tree of menu items, a menu item's value set, a menu
// action run, the watches of a menu item, of a drop-down list and of the
// profile menu node, the projector's list of favourite menu items, and the
// icons of the profile submenu.

#include "dravo/commands/services/MenuProfileHandlers.h"

#include "dravo/commands/services/MenuItem.h"
#include "dravo/dispatch/DravoUtilities.h"
#include "dravo/dispatch/OwnCommandRows.h"

namespace Tavrenna::DravoDevice::Dispatch {

using namespace Rows;

namespace {

using IconMap = std::map<std::string, std::string>;

// The menu code of the profile submenu, read for its icons and watched.
const char PROFILE_MENU[] = "MMM+PROF";

Json::Value codeParams(Json::Value code)
{
    Json::Value params(Json::objectValue);
    params["code"] = std::move(code);
    return params;
}

bool isObjectOrNull(const Json::Value& value)
{
    return value.type() == Json::objectValue || value.type() == Json::nullValue;
}

// ---- the menu tree

Json::Value menuParams(MenuCmd& command)
{
    Json::Value params = codeParams(command.getCode());
    params["addListener"] = command.getAddListener();
    return params;
}

// The whole answer becomes the root of a new tree, shared by the command and
// whoever takes it from there.
Settled menuTree(const Json::Value& response, MenuCmd& command, bool)
{
    auto root = std::make_shared<MenuItem>();
    if (!root->populateMenuDataFromJson(response))
        return Settled::Failure;
    command.setResult(std::move(root));
    return Settled::Success;
}

// ---- menu item values and actions

template <typename T>
std::string itemCode(MenuSetCmd<T>& command)
{
    return command.getCode();
}

Json::Value itemValue(MenuSetCmd<int>& command)
{
    return Json::Value(command.getValue());
}

// Echo test: success only when the projector reports the very code and value
// that were set; any other report calls nothing. A "result" that is neither
// an object nor null is no report of a value: the failure.
Settled echoed(const Json::Value& response, MenuSetCmd<int>& command, bool withSuccess)
{
    const Json::Value& result = JsonRead::member(response, "result");
    if (!isObjectOrNull(result))
        return Settled::Failure;
    if (!withSuccess || !JsonRead::isMember(result, "code") || !JsonRead::isMember(result, "value"))
        return Settled::Silent;
    const int value = JsonRead::asInt(JsonRead::get(result, "value", Json::Value(-1)));
    if (value != command.getValue())
        return Settled::Silent;
    if (JsonRead::asString(JsonRead::member(result, "code")) != command.getCode())
        return Settled::Silent;
    return Settled::Success;
}

// An action is run by setting its menu code to null.
std::string actionCode(SetMenuAction& command)
{
    return command.getValue();
}

// ---- watches

std::string menuItemCode(WatchMenuItem& watch)
{
    return watch.getMenuCode();
}

std::string listCode(WatchDropDownList& watch)
{
    return watch.getControlCode();
}

// ---- favourites

Json::Value favourite(const Ostrabel::Device::SetCmd<std::string>& command)
{
    return codeParams(command.getValue());
}

Json::Value favourites(const Ostrabel::Device::SetCmd<std::vector<std::string>>& command)
{
    Json::Value codes(Json::arrayValue);
    for (const std::string& code : command.getValue())
        codes.append(code);
    return codeParams(std::move(codes));
}

// ---- the profile submenu's icons

// A "result" that is an object (or null) gives the icon of each code of its
// "items"; any other "result" calls no callback. "items" that is not a list
// of objects is reported as the failure.
ReadOutcome<IconMap> submenuIcons(const ReadInput& input)
{
    if (!isObjectOrNull(input.value))
        return ReadOutcome<IconMap>::silent();
    const Json::Value& items = JsonRead::member(input.value, "items");
    if (!JsonRead::isArray(items))
        return ReadOutcome<IconMap>::failed();
    for (Json::ArrayIndex i = 0; i < JsonRead::size(items); ++i) {
        if (JsonRead::element(items, i).type() != Json::objectValue)
            return ReadOutcome<IconMap>::failed();
    }
    return ReadOutcome<IconMap>::stored(DravoUtilities::convertResponseToProfileSubmenuIconInfo(input.value));
}

} // namespace

//            class              viewed as          access  request                    wait       code           params      outcome   failure
DRAVO_OWN_ROW(MenuCmd,           MenuCmd,           plain,  methodRequest("menu:get"), immediate, nullptr,       menuParams, menuTree, failed)
DRAVO_OWN_ROW(MenuSetCmd<int>,   MenuSetCmd<int>,   plain,  controlSet(""),            immediate, itemCode<int>, itemValue,  echoed,   failed)
DRAVO_OWN_ROW(SetMenuAction,     SetMenuAction,     plain,  controlSet(""),            guarded,   actionCode,    nullptr,    nullptr,  failed)
DRAVO_OWN_ROW(WatchMenuItem,     WatchMenuItem,     tested, controlListen(""),         guarded,   menuItemCode,  nullptr,    nullptr,  refused)
DRAVO_OWN_ROW(WatchDropDownList, WatchDropDownList, tested, controlListen(""),         guarded,   listCode,      nullptr,    nullptr,  refused)

//            class              viewed as          access request                                 wait     value       check    check when failure
DRAVO_SET_ROW(SetAddFavorite,    SetAddFavorite,    plain, methodRequest("menu:addFavorite"),    guarded, favourite,  nullptr, always,    failed)
DRAVO_SET_ROW(SetDeleteFavorite, SetDeleteFavorite, plain, methodRequest("menu:deleteFavorite"), guarded, favourite,  nullptr, always,    failed)
DRAVO_SET_ROW(SetFavoritesList,  SetFavoritesList,  plain, methodRequest("menu:setFavorites"),   guarded, favourites, nullptr, always,    failed)
DRAVO_SET_ROW(DoClearFavorites,  DoClearFavorites,  plain, methodRequest("menu:clearFavorites"), guarded, nullptr,    nullptr, always,    failed)

//            class                   viewed as               access request                                          wait     source    convert       store          failure
DRAVO_GET_ROW(GetProfileSubmenuIcons, GetProfileSubmenuIcons, plain, methodRequest("menu:get", codeParams(PROFILE_MENU)), guarded, result(), submenuIcons, Store::Always, failed)

//              class                 access  request                      wait     failure
DRAVO_WATCH_ROW(WatchProfileMenuNode, tested, controlListen(PROFILE_MENU), guarded, refused)

// The text value's own test: an "error" comes first and leaves its message in
// the value, not accepted; a "result" leaves the reported value, accepted; an
// answer with neither calls nothing and is not accepted. The flag says
// accepted only once the reported value is in place, so a report that cannot
// be read as text (its read error leaves the handler) leaves the command not
// accepted.
CmdHandler InlineHandler<MenuSetCmd<std::string>>::make(const HandlerBindings& bindings)
{
    using Command = MenuSetCmd<std::string>;
    DravoDevice* const device = bindings.device;
    const std::string typeName = Ostrabel::Device::typeName<Command>();
    return [device, typeName](std::shared_ptr<Cmd> command, CmdResultCallbacks callbacks) -> std::shared_ptr<Cmd> {
        const auto typed = std::static_pointer_cast<Command>(command);
        if (!typed)
            return command;
        std::string requestText;
        std::future<Json::Value> future = device->sendControlSet(command, typed->getCode(), requestText,
                                                                 Json::Value(typed->getValue()), callbacks);
        const Json::Value response = *Detail::await(Wait::Unconditional, future, callbacks);
        typed->setAccepted(false);
        if (Detail::holdsError(response)) {
            const Json::Value& error = JsonRead::member(response, "error");
            if (JsonRead::isMember(error, "message"))
                typed->setResult(JsonRead::asString(JsonRead::member(error, "message")));
            Detail::reportFailure(Failure::ResponseIndicatesFailure, typeName, command, requestText, response,
                                  callbacks);
        } else if (Detail::holdsResult(response)) {
            const Json::Value& result = JsonRead::member(response, "result");
            if (!isObjectOrNull(result)) {
                Detail::reportFailure(Failure::ResponseIndicatesFailure, typeName, command, requestText, response,
                                      callbacks);
                return command;
            }
            // An absent value reads as the integer 0, so its read error is raised.
            typed->setResult(JsonRead::asString(JsonRead::get(result, "value", Json::Value(0))));
            typed->setAccepted(true);
            Detail::reportSuccess(command, callbacks);
        }
        return command;
    };
}

} // namespace Tavrenna::DravoDevice::Dispatch
