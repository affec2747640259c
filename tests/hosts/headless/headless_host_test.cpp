#include <gtest/gtest.h>

#include "console/console.hpp"
#include "console/program_end.hpp"
#include "hosts/headless/headless_host.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// The virtual clock jumps to the next deadline or scripted key, and a run
// that could only hang ends as a lost display does: the test goes on.
TEST(HeadlessHost, ARunThatCouldOnlyHangEndsStuck)
{
    const std::vector<std::pair<const char*, std::function<void(Console&)>>> hangs = {
        {"a key none will press", [](Console& c) { c.readKey(); c.awaitKey(); }},
        {"a wait past the limit", [](Console& c) { c.sleepSeconds(3600); }},
    };
    for (const auto& [name, body] : hangs) {
        headless::HeadlessHost host;
        host.limit = std::chrono::minutes(10);
        Console console(host);
        const int status = endStatus(console, body);
        EXPECT_EQ(status, headless::HeadlessHost::stuckStatus) << name;
        EXPECT_TRUE(host.stuck()) << name;
        EXPECT_LE(host.now(), host.limit) << name;
    }
}

TEST(HeadlessHost, KeysGoDownAtTheirTimesAndWaitsTakeNoTime)
{
    headless::HeadlessHost host;
    host.pressAt(seconds(2.5), " ");
    Console console(host);
    console.sleepSeconds(10);
    EXPECT_EQ(host.now(), seconds(2.5)) << "the key ends the wait";
    EXPECT_EQ(console.readKey(), " ");
    console.sleepSeconds(1);
    EXPECT_GT(host.now(), seconds(3.4));
    EXPECT_FALSE(host.stuck());
}

} // namespace
} // namespace acidbase::test
