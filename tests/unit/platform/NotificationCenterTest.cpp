/*
 * Checks the ownership rules of NotificationCenter::Subscription. A subscription keeps its
 * observer registered while it is held. Replacing, resetting, moving or outliving the centre then
 * decides when, and whether safely, the observer goes away.
 */
#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"

namespace zarvel::platform {
namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    // The lambda captures count by reference, so the int must outlive the returned subscription.
    NotificationCenter::Subscription counting(int& count)
    {
        return center.observe("changed", [&count](const Notification&) { ++count; });
    }

    NotificationCenter center;
};

TEST_F(NotificationCenterTest, AssigningOverASubscriptionRemovesTheObserverItHeld)
{
    int first = 0;
    int second = 0;
    auto subscription = counting(first);
    // Assigning the new subscription drops the old observer, so the post reaches only second.
    subscription = counting(second);
    center.post("changed");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    // Assigning an empty subscription removes the remaining observer, and second stays at 1.
    subscription = {};
    center.post("changed");
    EXPECT_EQ(second, 1);
}

TEST_F(NotificationCenterTest, AMovedSubscriptionKeepsOneObserverUntilItsLastHolderGoes)
{
    int count = 0;
    auto original = counting(count);
    auto moved = std::move(original);
    original.reset();  // the moved-from holder no longer owns the observer
    center.post("changed");
    EXPECT_EQ(count, 1);

    moved.reset();
    center.post("changed");
    EXPECT_EQ(count, 1);
}

TEST_F(NotificationCenterTest, ASubscriptionMayOutliveItsCentre)
{
    int count = 0;
    auto center = std::make_unique<NotificationCenter>();
    auto subscription = center->observe("changed", [&count](const Notification&) { ++count; });
    // The centre is destroyed first; resetting the subscription afterwards must neither fail nor
    // call the observer.
    center.reset();
    subscription.reset();
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace zarvel::platform
