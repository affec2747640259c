/*
 * Tests the key queue on its own for order and its capacity limit, and the menu key trap for the
 * states it passes through: armed, enabled, pending, suspended and resumed.
 */
#include <gtest/gtest.h>

#include "console/key_queue.hpp"

namespace acidbase {
namespace {

TEST(KeyQueue, FirstInFirstOutAndDropsPastCapacity)
{
    KeyQueue q;
    EXPECT_EQ(q.pop(), "");
    for (std::size_t i = 0; i < KeyQueue::capacity; ++i) ASSERT_TRUE(q.push(charKey(static_cast<std::uint8_t>('a' + i % 26))));
    EXPECT_FALSE(q.push("z"));
    EXPECT_EQ(q.pop(), "a");
    EXPECT_TRUE(q.push(extendedKey(scan::Up)));
    // Takes out the capacity - 1 keys left from the first fill, so the next pop must give the key
    // added after the refusal.
    for (std::size_t i = 1; i < KeyQueue::capacity; ++i) q.pop();
    EXPECT_EQ(q.pop(), extendedKey(scan::Up));
    EXPECT_TRUE(q.empty());
}

TEST(MenuKeyTrap, PendingIsAFlagAndWaitsWhileSuspended)
{
    MenuKeyTrap trap;
    int fired = 0;
    trap.arm(functionKey(10), [&] { ++fired; });
    EXPECT_FALSE(trap.swallow(functionKey(10))) << "armed but not enabled: an ordinary key";
    trap.enable();
    EXPECT_FALSE(trap.swallow(functionKey(9)));
    EXPECT_TRUE(trap.swallow(functionKey(10)));
    // A second press while one is pending adds nothing: two presses and two calls of fire run the
    // handler once.
    EXPECT_TRUE(trap.swallow(functionKey(10)));
    trap.fire();
    trap.fire();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(trap.suspended());
    EXPECT_TRUE(trap.swallow(functionKey(10)));  // pressed while the handler runs
    trap.fire();
    EXPECT_EQ(fired, 1);
    trap.resume();
    trap.fire();
    EXPECT_EQ(fired, 2);
}

} // namespace
} // namespace acidbase
