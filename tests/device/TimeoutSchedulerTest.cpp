// The time-out thread of the framework: an execution may finish while its
// time-out is being reported, so that the scheduler holds its last reference;
// the scheduler must let it go without its own lock held (the execution takes
// its entry out as it goes), and keep reporting later time-outs.

#include "platform/device/TimeoutScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using Tavrenna::Ostrabel::Device::Detail::TimeoutLink;
using Tavrenna::Ostrabel::Device::Detail::TimeoutScheduler;
using namespace std::chrono_literals;

// Stands for an execution: it carries its entry and takes it out when freed.
struct Owner {
    TimeoutLink link;
    std::promise<void>* reported = nullptr;
    ~Owner() { TimeoutScheduler::instance().remove(link); }
};

// The one reference besides the scheduler's; the time-out report drops it,
// as a command that ends at that moment would.
std::shared_ptr<Owner> g_held;

void dropTheOwner(const std::shared_ptr<void>& owner)
{
    auto* reported = static_cast<Owner*>(owner.get())->reported;
    g_held.reset();
    reported->set_value();
}

void report(const std::shared_ptr<void>& owner)
{
    static_cast<Owner*>(owner.get())->reported->set_value();
}

std::shared_ptr<Owner> scheduled(void (*expired)(const std::shared_ptr<void>&), std::promise<void>* reported)
{
    auto owner = std::make_shared<Owner>();
    owner->reported = reported;
    owner->link.expired = expired;
    owner->link.owner = owner;
    return owner;
}

TEST(TimeoutScheduler, AnOwnerLastReleasedByTheReportLeavesTheSchedulerWorking)
{
    std::promise<void> firstReported;
    g_held = scheduled(&dropTheOwner, &firstReported);
    TimeoutScheduler::instance().add(g_held->link, 10ms);
    ASSERT_EQ(firstReported.get_future().wait_for(5s), std::future_status::ready);

    // A later time-out is still reported. Added from a thread of its own, so
    // that a scheduler stuck on its own lock fails the test instead of
    // hanging it.
    std::promise<void> secondReported;
    auto reported = secondReported.get_future();
    auto second = scheduled(&report, &secondReported);
    std::thread([second] { TimeoutScheduler::instance().add(second->link, 10ms); }).detach();
    ASSERT_EQ(reported.wait_for(5s), std::future_status::ready) << "the time-out thread no longer reports";
    EXPECT_EQ(TimeoutScheduler::instance().size(), 0u);
}

} // namespace
