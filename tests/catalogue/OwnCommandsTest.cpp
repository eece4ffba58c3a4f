// Command classes with members of their own, the framework value records and
// the date and time commands.

#include "dravo/commands/Commands.h"
#include "dravo/commands/services/MenuItem.h"

#include "platform/device/Exceptions.h"
#include "platform/device/TypeName.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace Dev = Tavrenna::Ostrabel::Device;
namespace Dravo = Tavrenna::DravoDevice;
using Dev::Exceptions::CmdResultNotAvailableException;

// Builds a StatusItem whose fields all come from its arguments, so tests can tell items apart
// after copies: item(4, "inlet") gives value "vinlet", status 8 and group "SYST".
Dravo::StatusItem item(int idx, const std::string& desc)
{
    Dravo::StatusItem s;
    s.idx = idx;
    s.desc = desc;
    s.value = "v" + desc;
    s.status = idx * 2;
    s.group = "SYST";
    return s;
}

// The text of the exception that a result getter throws, or "" when it throws none.
template <typename F>
std::string notAvailableText(F&& getter)
{
    // The getter is called only for its throw; a getter that returns normally falls through to the
    // empty string, so comparing the result with a type name turns a missing throw into a failed
    // expectation.
    try {
        getter();
    } catch (const CmdResultNotAvailableException& e) {
        return e.what();
    }
    return std::string();
}

} // namespace

TEST(OwnCommands, ResultGettersThrowBeforeAResultNamingAPointerToConstOfTheClass)
{
    Dravo::StatusItemCmd one("SYST", 3);
    Dravo::StatusItemsCmd many("SYST");
    Dravo::GetKeystone1d keystone("H");
    Dravo::MenuCmd menu("MMM+MAIN", true);

    // All four command kinds start with no result straight after construction, before any
    // setResult.
    EXPECT_FALSE(one.isResultSet());
    EXPECT_FALSE(many.isResultSet());
    EXPECT_FALSE(keystone.isResultSet());
    EXPECT_FALSE(menu.isResultSet());

    // Each exception text is compared with typeName of a pointer to const of the command class, so
    // the message names the class whose result was read, not the type of the result.
    EXPECT_EQ(notAvailableText([&] { one.getResult(); }), Dev::typeName<const Dravo::StatusItemCmd*>());
    EXPECT_EQ(notAvailableText([&] { many.getResult(); }), Dev::typeName<const Dravo::StatusItemsCmd*>());
    EXPECT_EQ(notAvailableText([&] { keystone.getResult(); }), Dev::typeName<const Dravo::GetKeystone1d*>());
    EXPECT_EQ(notAvailableText([&] { menu.getResult(); }), Dev::typeName<const Dravo::MenuCmd*>());
    // Pins the exact spelling typeName produces for one class, so a change in the formatting of
    // type names shows up here as well as in the four comparisons above.
    EXPECT_EQ(Dev::typeName<const Dravo::StatusItemCmd*>(), "class Tavrenna::DravoDevice::StatusItemCmd const*");

    // Nothing changed by the failed reads.
    EXPECT_FALSE(one.isResultSet());
    EXPECT_EQ(one.getCode(), "SYST");
    EXPECT_EQ(one.getIndex(), 3);
    EXPECT_EQ(keystone.getMode(), "H");
    EXPECT_EQ(menu.getCode(), "MMM+MAIN");
    EXPECT_TRUE(menu.getAddListener());
}

TEST(OwnCommands, SetResultStoresReplacesAndKeepsTheFlag)
{
    Dravo::StatusItemsCmd many("LGHT");
    // An empty list still counts as a result: the flag turns true on setResult whatever the list
    // holds, so "empty" and "not set" stay distinct.
    many.setResult({});
    EXPECT_TRUE(many.isResultSet());
    EXPECT_TRUE(many.getResult().empty());
    many.setResult({item(1, "a"), item(2, "b")});
    ASSERT_EQ(many.getResult().size(), 2u);
    EXPECT_EQ(many.getResult()[1].desc, "b");
    // Assigning the result to itself changes nothing.
    many.setResult(many.getResult());
    EXPECT_EQ(many.getResult().size(), 2u);

    Dravo::StatusItemCmd one("LGHT", 0);
    one.setResult(item(7, "first"));
    // A second setResult replaces the first rather than being refused; the flag stays set, and idx
    // 8 with desc "second" is what reads back.
    one.setResult(item(8, "second"));
    EXPECT_TRUE(one.isResultSet());
    EXPECT_EQ(one.getResult().idx, 8);
    EXPECT_EQ(one.getResult().desc, "second");

    Dravo::GetKeystone1d keystone("V");
    // Keystone1dSettings is brace-initialised in the field order min, max, value, mode, which the
    // four reads below check one by one.
    keystone.setResult(Dravo::Keystone1dSettings{-10, 10, 3, "V"});
    EXPECT_TRUE(keystone.isResultSet());
    EXPECT_EQ(keystone.getResult().min, -10);
    EXPECT_EQ(keystone.getResult().max, 10);
    EXPECT_EQ(keystone.getResult().value, 3);
    EXPECT_EQ(keystone.getResult().mode, "V");
}

TEST(OwnCommands, CopiesCarryParametersResultAndFlagAndStayIndependent)
{
    // The source is on the heap and is reset right after the copy, so the reads below succeed only
    // if the copy holds its own code and result.
    auto source = std::make_unique<Dravo::StatusItemsCmd>("COOL");
    source->setResult({item(1, "fan"), item(2, "pump")});
    Dravo::StatusItemsCmd copy(*source);
    source.reset();
    EXPECT_EQ(copy.getCode(), "COOL");
    EXPECT_TRUE(copy.isResultSet());
    ASSERT_EQ(copy.getResult().size(), 2u);
    EXPECT_EQ(copy.getResult()[0].desc, "fan");

    Dravo::StatusItemCmd a("TEMP", 4);
    a.setResult(item(4, "inlet"));
    Dravo::StatusItemCmd b(a);
    // Setting b after the copy leaves a's "inlet" in place, so the copied result is b's own; the
    // index 4 comes over from a.
    b.setResult(item(5, "outlet"));
    EXPECT_EQ(a.getResult().desc, "inlet");
    EXPECT_EQ(b.getResult().desc, "outlet");
    EXPECT_EQ(b.getIndex(), 4);

    Dravo::StatusItemCmd unset("TEMP", 1);
    // Assigning into a command that has no result yet carries over both the result and the set
    // flag.
    unset = a;
    EXPECT_TRUE(unset.isResultSet());
    EXPECT_EQ(unset.getResult().desc, "inlet");

    Dravo::GetKeystone1d k1("H");
    Dravo::GetKeystone1d k2(k1);
    // A copy taken before any result stays unset even after the source gets one; only the
    // assignment a few lines below brings the result across.
    EXPECT_FALSE(k2.isResultSet());
    k1.setResult(Dravo::Keystone1dSettings{0, 5, 1, "H"});
    EXPECT_FALSE(k2.isResultSet());
    k2 = k1;
    EXPECT_TRUE(k2.isResultSet());
    EXPECT_EQ(k2.getResult().max, 5);
}

TEST(OwnCommands, QueryProfileAssignmentReplacesTheWholeList)
{
    Dravo::QueryProfileCmd longer(Dravo::QueryProfileCmd::QueryLocal, 2);
    longer.setItems({{1, "a", true, true}, {2, "b", false, true}, {3, "c", true, false}});
    Dravo::QueryProfileCmd shorter(Dravo::QueryProfileCmd::QueryUsbFile, std::string("p.prof"));
    shorter.setItems({{9, "z", false, false}});

    // target starts as the one-item command and then takes the three-item list, so assignment has
    // to grow the list here and shrink it back to one further down.
    Dravo::QueryProfileCmd target = shorter;
    target = longer;
    ASSERT_EQ(target.getItems().size(), 3u);
    EXPECT_EQ(target.getItems().back().name, "c");
    EXPECT_EQ(target.getTarget(), Dravo::QueryProfileCmd::QueryLocal);
    EXPECT_EQ(target.getTargetProfileIndex(), 2);
    // A command targeted by index keeps an empty profile name, even though target was assigned
    // from a named command just before.
    EXPECT_EQ(target.getTargetProfileName(), "");

    target = shorter;
    ASSERT_EQ(target.getItems().size(), 1u);
    EXPECT_EQ(target.getItems().front().idx, 9);
    EXPECT_EQ(target.getTargetProfileName(), "p.prof");
    // The source is untouched by the copies.
    EXPECT_EQ(longer.getItems().size(), 3u);
}

TEST(OwnCommands, ProfileTargetsByNameOrByIndex)
{
    Dravo::QueryProfileCmd byName(Dravo::QueryProfileCmd::QueryRemoteFile, std::string("remote.prof"));
    // A command built from a profile name reports index -1 and starts with an empty item list.
    EXPECT_EQ(byName.getTargetProfileIndex(), -1);
    EXPECT_EQ(byName.getTargetProfileName(), "remote.prof");
    EXPECT_TRUE(byName.getItems().empty());
    Dravo::QueryProfileCmd byIndex(Dravo::QueryProfileCmd::QueryLocal, 4);
    EXPECT_EQ(byIndex.getTargetProfileIndex(), 4);
    EXPECT_EQ(byIndex.getTargetProfileName(), "");

    Dravo::RestoreProfileCmd restoreByName(Dravo::RestoreProfileCmd::RestoreUsbFile, std::string("usb.prof"),
                                           {5, 1, 3});
    EXPECT_EQ(restoreByName.getTargetProfileIndex(), -1);
    EXPECT_EQ(restoreByName.getTargetProfileName(), "usb.prof");
    EXPECT_EQ(restoreByName.getItems(), (std::list<int>{5, 1, 3}));

    std::list<int> items{2, 9};
    Dravo::RestoreProfileCmd restoreByIndex(Dravo::RestoreProfileCmd::RestoreLocal, 6, items);
    items.push_back(4); // the command keeps its own copy
    EXPECT_EQ(restoreByIndex.getTarget(), Dravo::RestoreProfileCmd::RestoreLocal);
    EXPECT_EQ(restoreByIndex.getTargetProfileIndex(), 6);
    EXPECT_EQ(restoreByIndex.getTargetProfileName(), "");
    EXPECT_EQ(restoreByIndex.getItems(), (std::list<int>{2, 9}));

    // The enumerations keep the values the handlers send by.
    EXPECT_EQ(static_cast<int>(Dravo::QueryProfileCmd::QueryUsbFile), 0);
    EXPECT_EQ(static_cast<int>(Dravo::QueryProfileCmd::QueryLocal), 1);
    EXPECT_EQ(static_cast<int>(Dravo::QueryProfileCmd::QueryRemoteFile), 2);
    EXPECT_EQ(static_cast<int>(Dravo::RestoreProfileCmd::RestoreUsbFile), 0);
    EXPECT_EQ(static_cast<int>(Dravo::RestoreProfileCmd::RestoreLocal), 1);
}

TEST(OwnCommands, ProfileExportModeTextsAndFileNames)
{
    struct Case {
        int mode;
        const char* text;
    };
    // Modes 0 and 1 map to "usb" and "remote"; the values 2 and -1, cast in from plain ints, both
    // give an empty string.
    for (const Case& c : {Case{0, "usb"}, Case{1, "remote"}, Case{2, ""}, Case{-1, ""}}) {
        Dravo::ProfileExportCmd cmd(3, static_cast<Dravo::ProfileExportCmd::ProfileExportMode>(c.mode), "wish");
        EXPECT_EQ(cmd.getExportModeString(), c.text) << "mode " << c.mode;
    }

    Dravo::ProfileExportCmd cmd(3, Dravo::ProfileExportCmd::ExportToRemote, "wish.prof");
    EXPECT_EQ(cmd.getProfileID(), 3);
    EXPECT_EQ(cmd.getDesiredProfileFileName(), "wish.prof");
    // The backend-provided name starts empty and only changes through its setter.
    EXPECT_EQ(cmd.getBackendProvidedProfileFileName(), "");
    cmd.setProfileID(8);
    cmd.setBackendProvidedProfileFileName("device.prof");
    Dravo::ProfileExportCmd copy(cmd);
    // Changing the original after the copy leaves the copy at ID 8, "device.prof" and "remote", so
    // the copy holds its own values.
    cmd.setBackendProvidedProfileFileName("changed");
    EXPECT_EQ(copy.getProfileID(), 8);
    EXPECT_EQ(copy.getBackendProvidedProfileFileName(), "device.prof");
    EXPECT_EQ(copy.getExportModeString(), "remote");

    Dravo::SetProfileBackupCmd backup("backup.prof");
    EXPECT_EQ(backup.getDesiredBackupFileName(), "backup.prof");
    EXPECT_EQ(backup.getBackendProvidedBackupFileName(), "");
    backup.setBackendProvidedBackupFileName("stored.prof");
    Dravo::SetProfileBackupCmd backupCopy("other");
    // Assignment overwrites both names of the target: the desired one given at construction as
    // well as the backend-provided one.
    backupCopy = backup;
    EXPECT_EQ(backupCopy.getDesiredBackupFileName(), "backup.prof");
    EXPECT_EQ(backupCopy.getBackendProvidedBackupFileName(), "stored.prof");
}

TEST(OwnCommands, NetworkSettingsCommandsKeepTheirSettingsAndErrorText)
{
    // NetworkSettings is brace-initialised as ip, netmask, gateway, and the error text starts
    // empty.
    Dravo::SetManualNetworkSettingsCmd manual(NetworkSettings{"10.0.0.5", "255.255.255.0", "10.0.0.1"});
    EXPECT_EQ(manual.getSettings().ip, "10.0.0.5");
    EXPECT_EQ(manual.getSettings().netmask, "255.255.255.0");
    EXPECT_EQ(manual.getSettings().gateway, "10.0.0.1");
    EXPECT_EQ(manual.errorString(), "");
    manual.setErrorString("Invalid address");
    Dravo::SetManualNetworkSettingsCmd manualCopy(manual);
    // The new error set after the copy does not reach the copy, which keeps "Invalid address".
    manual.setErrorString("later");
    EXPECT_EQ(manualCopy.errorString(), "Invalid address");
    EXPECT_EQ(manualCopy.getSettings().gateway, "10.0.0.1");

    Dravo::SetSnmpNetworkSettingsCmd snmp(SnmpSettings{"10.0.0.9"});
    EXPECT_EQ(snmp.getSettings().snmpIp, "10.0.0.9");
    EXPECT_EQ(snmp.errorString(), "");
    snmp.setErrorString("refused");
    // The target is built with a different address so that the assignment must replace the
    // settings as well as the error text.
    Dravo::SetSnmpNetworkSettingsCmd snmpCopy(SnmpSettings{"x"});
    snmpCopy = snmp;
    EXPECT_EQ(snmpCopy.getSettings().snmpIp, "10.0.0.9");
    EXPECT_EQ(snmpCopy.errorString(), "refused");
}

TEST(OwnCommands, MenuCommandsShareTheTreeAndKeepTheirValues)
{
    // A copy shares the tree, which goes with the last command holding it.
    auto tree = std::make_shared<Dravo::MenuItem>();
    // The weak pointer observes the tree without owning it, so its expiry after the block shows
    // the commands held the only owning references.
    const std::weak_ptr<Dravo::MenuItem> held = tree;
    {
        Dravo::MenuCmd menu("MMM+MAIN", false);
        menu.setResult(tree);
        // With the test's own reference dropped, the command is the sole owner before it is
        // copied.
        tree.reset();
        Dravo::MenuCmd copy(menu);
        EXPECT_TRUE(copy.isResultSet());
        // Both commands return the same pointer: the copy shares the tree rather than cloning it.
        EXPECT_EQ(menu.getResult(), copy.getResult());
        EXPECT_EQ(copy.getResult(), held.lock());
        EXPECT_FALSE(copy.getAddListener());
    }
    // Both commands left scope at the closing brace, taking the last owners with them, so the tree
    // has been destroyed.
    EXPECT_TRUE(held.expired());

    Dravo::MenuSetCmd<int> setInt("BRI", 5);
    EXPECT_EQ(setInt.getCode(), "BRI");
    EXPECT_EQ(setInt.getValue(), 5);

    Dravo::MenuSetCmd<std::string> setText("NET+HOST", "wanted");
    EXPECT_FALSE(setText.isAccepted());
    std::string reported = "reported";
    // For MenuSetCmd the result is the value the device reported: after setResult, getValue
    // returns "reported" instead of the requested "wanted".
    setText.setResult(std::move(reported));
    setText.setAccepted(true);
    EXPECT_EQ(setText.getValue(), "reported");
    EXPECT_TRUE(setText.isAccepted());
    Dravo::MenuSetCmd<std::string> textCopy(setText);
    // Clearing the flag on the original leaves the copy accepted, so the flag is copied, not
    // shared.
    setText.setAccepted(false);
    EXPECT_TRUE(textCopy.isAccepted());
    EXPECT_EQ(textCopy.getValue(), "reported");
}

TEST(OwnCommands, WatchesWithACodeOfTheirOwn)
{
    Dravo::WatchMenuItem menuItem("MMM+PICT", "DravoDevice_WatchMenuItem", true);
    EXPECT_EQ(menuItem.getMenuCode(), "MMM+PICT");
    EXPECT_EQ(menuItem.getKey(), "DravoDevice_WatchMenuItem");
    EXPECT_TRUE(menuItem.getSendNow());

    std::vector<Dravo::DropDownItemInfo> got;
    Dravo::WatchDropDownList dropDown("WRP+SLCT", false,
                                      [&](std::vector<Dravo::DropDownItemInfo> v) { got = std::move(v); });
    EXPECT_EQ(dropDown.getControlCode(), "WRP+SLCT");
    // The drop-down watch's key is its control code with "List" appended, unlike the menu-item
    // watch, whose key is passed to its constructor.
    EXPECT_EQ(dropDown.getKey(), "WRP+SLCTList");
    // notify hands the list to the callback, which moves it into got.
    dropDown.notify({{1, "one"}, {2, "two"}});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].text, "two");

    Dravo::WatchStatusItems items("status:notifyItems", "DravoDevice_WatchStatusItems", true);
    Dravo::WatchStatusItems itemsCopy(items);
    EXPECT_EQ(itemsCopy.getNotifyMethod(), "status:notifyItems");
    EXPECT_EQ(itemsCopy.getKey(), "DravoDevice_WatchStatusItems");
}

TEST(FrameworkRecords, SessionCommandsCarryTheirRecords)
{
    Dev::SetLogin login(Dev::LoginCredentials{"service", "secret"});
    EXPECT_EQ(login.getValue().user, "service");
    EXPECT_EQ(login.getValue().password, "secret");

    Dev::SetNewPassword change(Dev::PasswordChange{"old", "new"});
    EXPECT_EQ(change.getValue().currentPassword, "old");
    EXPECT_EQ(change.getValue().newPassword, "new");

    // The copy below has to carry all three fields, including a pid too large for 32 bits.
    Dev::RunHeartBeat beat(Dev::KeepAliveInfo{5000000000LL, "Belvane", 30});
    Dev::RunHeartBeat beatCopy(beat);
    EXPECT_EQ(beatCopy.getValue().pid, 5000000000LL); // beyond 32 bits
    EXPECT_EQ(beatCopy.getValue().name, "Belvane");
    EXPECT_EQ(beatCopy.getValue().sec, 30);

    // A default-constructed KeepAliveInfo starts with pid and sec at zero.
    const Dev::KeepAliveInfo fresh;
    EXPECT_EQ(fresh.pid, 0);
    EXPECT_EQ(fresh.sec, 0);
}

TEST(FrameworkRecords, DateAndTimeCommandsCarryQtValues)
{
    const QDate date(2026, 12, 12);
    const QTime time(13, 5, 9);
    Dev::SetDate setDate(date);
    Dev::SetTime setTime(time);
    EXPECT_EQ(setDate.getValue(), date);
    EXPECT_EQ(setTime.getValue(), time);

    Dev::GetDate getDate;
    // A GetDate with no result throws the same not-available exception as the catalogue commands
    // above; after setResult the same call returns the date.
    EXPECT_THROW(getDate.getResult(), CmdResultNotAvailableException);
    getDate.setResult(date);
    EXPECT_EQ(getDate.getResult(), date);

    QTime seen;
    // The callback stores the notified time in seen, so the equality check shows notify passed the
    // value through unchanged.
    Dev::WatchTime watch("TMD+TIME", true, [&](QTime t) { seen = t; });
    watch.notify(time);
    EXPECT_EQ(seen, time);
}

TEST(CatalogueTypes, WatchesAreFoundThroughTheirFrameworkBases)
{
    // A catalogue watch travels as a Cmd and is found again through the
    // framework's watch bases, whose type information is shared by the
    // libraries of the process.
    bool shut = false;
    // The watch is held only through its Cmd base, so every lookup below has to go through
    // dynamic_pointer_cast.
    std::shared_ptr<Dev::Cmd> cmd =
        std::make_shared<Dev::WatchShutter>("SHU", true, [&](bool value) { shut = value; });
    auto abstract = std::dynamic_pointer_cast<Dev::AbstractWatchCmd>(cmd);
    ASSERT_TRUE(abstract);
    EXPECT_EQ(abstract->getKey(), "SHU");
    // WatchCmd<bool> matches because the shutter watch carries a bool; WatchCmd<int> and the
    // sibling class WatchShutterEnabled are expected not to match.
    auto typed = std::dynamic_pointer_cast<Dev::WatchCmd<bool>>(cmd);
    ASSERT_TRUE(typed);
    typed->notify(true);
    EXPECT_TRUE(shut);
    EXPECT_TRUE(std::dynamic_pointer_cast<Dev::WatchShutter>(cmd));
    EXPECT_FALSE(std::dynamic_pointer_cast<Dev::WatchShutterEnabled>(cmd));
    EXPECT_FALSE(std::dynamic_pointer_cast<Dev::WatchCmd<int>>(cmd));
    // dynamicTypeName reports the runtime class of the object, not Cmd, the static type of the
    // pointer.
    EXPECT_EQ(Dev::dynamicTypeName(*cmd), "class Tavrenna::Ostrabel::Device::WatchShutter");
}

TEST(CatalogueTypes, StructuresStartEmptyOrAtTheirNotedValues)
{
    // Defaults differ by structure: StatusItem starts at zero and empty, ChannelInfo's portConfig
    // at 1, the thumbnail, tile and source fields checked here at -1, and the laser drive disabled
    // with value 0.
    const Dravo::StatusItem status;
    EXPECT_EQ(status.idx, 0);
    EXPECT_EQ(status.status, 0);
    EXPECT_TRUE(status.desc.empty());
    const Dravo::ChannelInfo channel;
    EXPECT_EQ(channel.portConfig, 1);
    const Dravo::VideoThumbnailInfo thumbnail;
    EXPECT_EQ(thumbnail.portConfig, -1);
    const Dravo::PavonisWallTile tile;
    EXPECT_EQ(tile.x, -1);
    EXPECT_EQ(tile.y, -1);
    const Dravo::DsSourceParams source;
    EXPECT_EQ(source.sor, -1);
    const Dravo::LaserDriveInfo laser;
    EXPECT_FALSE(laser.enabled);
    EXPECT_EQ(laser.value, 0.0f);
}
