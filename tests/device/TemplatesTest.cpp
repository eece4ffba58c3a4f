/*
 * Tests the device library's command templates and handler registry on their own, with no device
 * or connection. Commands are checked for how they keep a result, a parameter or a value, and for
 * the exception text they give before a result exists. Watches are checked for their matcher,
 * listener and finished state, for the vtable slots of their virtual members, and for dynamic_cast
 * between this binary and a watch library. The handler map is checked for keeping the first
 * handler of a key, for taking over another map's entries, and for concurrent registration.
 */
#include "platform/device/Device.h"
#include "tests/device/watchlib/TestWatches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Tavrenna::Ostrabel::Device;
namespace Ex = Tavrenna::Ostrabel::Device::Exceptions;

namespace {

// The minimal watch candidate that the matcher in the watch test reads its method string back
// from.
struct Msg : IWatchCandidateMsg {
    explicit Msg(std::string m) : method(std::move(m)) {}
    std::string method;
};

// The vtable slot of a virtual member function, read from its pointer: under
// the Itanium C++ ABI of this platform such a pointer holds 1 + the slot's
// byte offset in the vtable (the destructor takes slots 0 and 1).
template <typename F>
long vtableSlot(F function)
{
    // Worked example with 8-byte pointers: slot 4 is stored as 1 + 32 = 33, and (33 - 1) / 8 gives
    // 4 back.
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t), "a member function pointer of the Itanium ABI");
    std::ptrdiff_t parts[2];
    // memcpy reads the pointer's bytes without breaking aliasing rules; parts[1], the this
    // adjustment, is not used.
    std::memcpy(parts, &function, sizeof parts);
    return (parts[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// Returns what() of the exception getResult throws before a result is set, or a marker text when
// getResult returns normally, so a failed EXPECT_EQ shows which happened.
template <typename C>
std::string resultNotAvailableText(const C& cmd)
{
    try {
        cmd.getResult();
    } catch (const Ex::CmdResultNotAvailableException& e) {
        return e.what();
    }
    return "(no exception)";
}

} // namespace

TEST(GetCmd, GetResultBeforeAResultThrowsNamingTheTemplateInstance)
{
    GetCmd<int> number;
    EXPECT_FALSE(number.isResultSet());
    // The text is the instance's name in the platform's "class ..." spelling, the same string
    // typeName gives.
    EXPECT_EQ(resultNotAvailableText(number), "class Tavrenna::Ostrabel::Device::GetCmd<int>");
    EXPECT_EQ(resultNotAvailableText(number), typeName<GetCmd<int>>());

    GetCmd<bool> flag;
    EXPECT_EQ(resultNotAvailableText(flag), "class Tavrenna::Ostrabel::Device::GetCmd<bool>");

    // A class derived from the template still names the template instance.
    struct GetSomething : GetCmd<int> {};
    GetSomething derived;
    EXPECT_EQ(resultNotAvailableText(derived), "class Tavrenna::Ostrabel::Device::GetCmd<int>");
}

TEST(GetCmd, SetResultStoresAndMarksTheResult)
{
    GetCmd<std::vector<std::pair<int, std::string>>> list;
    list.setResult({{1, "a"}, {2, "b"}, {3, "c"}});
    ASSERT_TRUE(list.isResultSet());
    EXPECT_EQ(list.getResult().size(), 3u);
    // A shorter list replaces the longer one whole.
    const std::vector<std::pair<int, std::string>> shorter{{9, "z"}};
    list.setResult(shorter);
    EXPECT_EQ(list.getResult(), shorter);
    // Assigning the result to itself keeps it.
    list.setResult(list.getResult());
    EXPECT_EQ(list.getResult(), shorter);

    GetCmd<int> copySource;
    copySource.setResult(7);
    // The copy keeps its own result: setting 8 on the source afterwards leaves 7 in the copy.
    GetCmd<int> copy(copySource);
    copySource.setResult(8);
    EXPECT_EQ(copy.getResult(), 7);
}

TEST(GetCmd, WithParameterKeepsResultFlagAndParameter)
{
    // The parameter is set at construction and readable before any result, while getResult still
    // throws until setResult.
    GetWithParameterCmd<int, std::string> cmd("backup.zip");
    EXPECT_EQ(cmd.getParameter(), "backup.zip");
    EXPECT_THROW(cmd.getResult(), Ex::CmdResultNotAvailableException);
    cmd.setResult(-1);
    EXPECT_EQ(cmd.getResult(), -1);
}

TEST(SetCmd, CarriesTheValue)
{
    // Takes over SetCmd<bool>'s constructors, so the derived command is made from its value just
    // as the base is.
    struct SetShutterLike : SetCmd<bool> {
        using SetCmd<bool>::SetCmd;
    };
    SetShutterLike closed(true);
    EXPECT_TRUE(closed.getValue());
    SetCmd<std::string> text("abc");
    EXPECT_EQ(text.getValue(), "abc");
}

TEST(WatchCmd, MatcherListenerAndFinishedState)
{
    std::vector<int> heard;
    WatchCmd<int> withoutMatcher("PWR", true, [&](int v) { heard.push_back(v); });
    // With no matcher given, matches is false for this message and convertAndNotify delivers
    // nothing.
    EXPECT_FALSE(withoutMatcher.matches(Msg("control:notify")));
    EXPECT_EQ(withoutMatcher.getKey(), "PWR");
    EXPECT_TRUE(withoutMatcher.getSendNow());
    EXPECT_TRUE(withoutMatcher.sendNow());
    // No converter in this system: convertAndNotify never delivers.
    EXPECT_FALSE(withoutMatcher.convertAndNotify(Msg("control:notify")));

    // The matcher downcasts the candidate to Msg by reference, so it may only be given Msg
    // objects; any other type would throw std::bad_cast.
    WatchCmd<int> watch("SHU", false, [&](int v) { heard.push_back(v); },
                        [](const IWatchCandidateMsg& m) { return dynamic_cast<const Msg&>(m).method == "a"; });
    EXPECT_TRUE(watch.matches(Msg("a")));
    EXPECT_FALSE(watch.matches(Msg("b")));
    EXPECT_FALSE(watch.isFinished());
    watch.notify(5);
    EXPECT_TRUE(static_cast<bool>(watch.getListener()));

    // clearListener drops the listener and marks the watch finished; notify(6) then reaches no
    // one, so heard holds only the 5.
    watch.clearListener();
    EXPECT_TRUE(watch.isFinished());
    watch.notify(6);
    EXPECT_EQ(heard, std::vector<int>{5});
    EXPECT_FALSE(static_cast<bool>(watch.getListener()));
}

// The watch's virtual operations keep their slots, those of the abstract
// watch first; the overload that moves a value comes after them all.
TEST(WatchCmd, VirtualOperationsKeepTheirSlots)
{
    using W = WatchCmd<std::string>;
    // Each entry pairs a member with the slot it must hold; the static_casts pick one notify
    // overload each, since &W::notify alone is ambiguous.
    const struct {
        const char* name;
        long slot;
        long expected;
    } cases[] = {
        {"clearListener", vtableSlot(&W::clearListener), 2},
        {"isFinished", vtableSlot(&W::isFinished), 3},
        {"getSendNow", vtableSlot(&W::getSendNow), 4},
        {"matches", vtableSlot(&W::matches), 5},
        {"convertAndNotify", vtableSlot(&W::convertAndNotify), 6},
        {"getKey", vtableSlot(&W::getKey), 7},
        {"notify(const T&)", vtableSlot(static_cast<void (W::*)(const std::string&) const>(&W::notify)), 8},
        {"getListener", vtableSlot(&W::getListener), 9},
        {"notify(T&&)", vtableSlot(static_cast<void (W::*)(std::string&&) const>(&W::notify)), 10},
    };
    // A moved member fails with its own name in the message, not just a number.
    for (const auto& c : cases)
        EXPECT_EQ(c.slot, c.expected) << c.name;
}

// A watch made in another shared library is recognised here, and one made
// here is recognised there.
TEST(WatchCmd, FoundByDynamicCastAcrossLibraries)
{
    int heard = 0;
    std::shared_ptr<Cmd> made = DeviceTest::Lib::makeLibWatch([&](int v) { heard = v; });
    // These casts succeed only when both libraries agree on the type identity of the watch
    // classes.
    auto abstractWatch = std::dynamic_pointer_cast<AbstractWatchCmd>(made);
    ASSERT_NE(abstractWatch, nullptr);
    EXPECT_EQ(abstractWatch->getKey(), "LIB");
    auto intWatch = std::dynamic_pointer_cast<WatchCmd<int>>(made);
    ASSERT_NE(intWatch, nullptr);
    intWatch->notify(11);
    EXPECT_EQ(heard, 11);
    EXPECT_NE(std::dynamic_pointer_cast<DeviceTest::Lib::LibWatch>(made), nullptr);
    // A watch of another element type must not match the library's int watch.
    EXPECT_EQ(std::dynamic_pointer_cast<WatchCmd<bool>>(made), nullptr);
    // dynamicTypeName names the most derived class, not the static Cmd type.
    EXPECT_EQ(dynamicTypeName(*made), "class DeviceTest::Lib::LibWatch");

    // The reverse direction: watches made here, tested by code in the library.
    EXPECT_TRUE(DeviceTest::Lib::isIntWatch(std::make_shared<WatchCmd<int>>("X")));
    EXPECT_FALSE(DeviceTest::Lib::isIntWatch(std::make_shared<WatchCmd<bool>>("X")));
}

TEST(CmdResultCallbacks, DefaultIsEmpty)
{
    // Each of the four function members is empty and tests false, so callers must check them
    // before calling.
    CmdResultCallbacks callbacks;
    EXPECT_FALSE(callbacks.success);
    EXPECT_FALSE(callbacks.failure);
    EXPECT_FALSE(callbacks.extra);
    EXPECT_FALSE(callbacks.extraFlag);
}

TEST(CmdHandlerMap, FirstHandlerOfAKeyStays)
{
    CmdHandlerMap<std::function<int()>> map;
    // addHandler returns true only when it inserts; the second handler for "class A" is refused
    // and the first stays.
    EXPECT_TRUE(map.addHandler("class A", [] { return 1; }));
    EXPECT_FALSE(map.addHandler("class A", [] { return 2; }));
    EXPECT_TRUE(map.addHandler("class B", [] { return 3; }));
    EXPECT_EQ(map.findHandler("class A")(), 1);
    EXPECT_EQ(map.findHandler("class B")(), 3);
    // An unknown key gives an empty function, and keys compare case-sensitively, so "class b" is
    // not "class B".
    EXPECT_FALSE(map.findHandler("class C"));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.hasHandler("class B"));
    EXPECT_FALSE(map.hasHandler("class b"));
}

// A registry that takes another's handlers keeps them when either adds more,
// and only an empty one takes them.
TEST(CmdHandlerMap, AdoptedHandlersStayWhenEitherRegistryAddsMore)
{
    CmdHandlerMap<std::function<int()>> filled;
    filled.addHandler("class B", [] { return 2; });
    filled.addHandler("class A", [] { return 1; });
    CmdHandlerMap<std::function<int()>> shared;
    // adoptEntriesOf succeeds on an empty map and gives it filled's two entries. After that, each
    // map's additions stay its own: shared ends with A, B and C, filled with A, B and D.
    ASSERT_TRUE(shared.adoptEntriesOf(filled));
    EXPECT_TRUE(shared.addHandler("class C", [] { return 3; }));
    EXPECT_FALSE(shared.addHandler("class A", [] { return 9; }));
    EXPECT_TRUE(filled.addHandler("class D", [] { return 4; }));
    EXPECT_EQ(shared.size(), 3u);
    EXPECT_EQ(filled.size(), 3u);
    EXPECT_EQ(shared.findHandler("class A")(), 1);
    EXPECT_EQ(shared.findHandler("class C")(), 3);
    EXPECT_FALSE(shared.findHandler("class D"));
    EXPECT_FALSE(filled.findHandler("class C"));
    EXPECT_EQ(filled.findHandler("class D")(), 4);
    EXPECT_FALSE(shared.adoptEntriesOf(filled)); // holds handlers already
    EXPECT_FALSE(shared.hasHandler("class D"));
}

TEST(CmdHandlerMap, ConcurrentRegistrationsOfOneKeyKeepExactlyOne)
{
    CmdHandlerMap<std::function<int()>> map;
    std::atomic<int> inserted{0};
    std::vector<std::thread> threads;
    // Eight threads each register key0 to key199. For each key exactly one addHandler returns
    // true, so inserted ends at 200 out of 1600 attempts.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (map.addHandler("key" + std::to_string(i), [t] { return t; })) {
                    ++inserted;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(inserted, 200);
    EXPECT_EQ(map.size(), 200u);
}
