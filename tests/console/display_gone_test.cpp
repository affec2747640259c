#include <gtest/gtest.h>

#include <stdexcept>

#include "console/console.hpp"
#include "console/program_end.hpp"
#include "support/harness.hpp"

namespace acidbase::test {
namespace {

// A host whose display goes away at a given time: from then on it says so
// at every poll and every wait.
class VanishingHost : public Host {
public:
    explicit VanishingHost(Nanos goneAt, int status) : goneAt_(goneAt), status_(status) {}
    Nanos now() override { return now_; }
    HostStatus takeKeys(std::vector<Key>&) override { return status(); }
    HostStatus waitUntil(Nanos deadline) override
    {
        if (++waits > 100) throw std::runtime_error("kept waiting on a display that has gone");
        if (now_ >= goneAt_) return status();
        now_ = std::min(deadline, goneAt_);
        return status();
    }
    void present(const Screen& screen) override { handedBack = screen.cursor().visible && !screen.typing(); }
    int waits = 0;
    bool handedBack = false;  // as last presented

private:
    HostStatus status() const { return now_ >= goneAt_ ? HostStatus::gone(status_) : HostStatus{}; }
    Nanos now_{0};
    Nanos goneAt_;
    int status_;
};

// Wherever the program is waiting, a display that goes ends it with the
// host's status, the screen handed back, and no wait after.
TEST(DisplayGone, EndsTheProgramFromEveryKindOfWait)
{
    const std::vector<std::pair<const char*, std::function<void(Console&)>>> waits = {
        {"sleep", [](Console& c) { c.sleepSeconds(5); }},
        {"key", [](Console& c) { c.awaitKey(); }},
        {"line", [](Console& c) { c.inputInteger("? "); }},
        {"tone", [](Console& c) { c.tone(440, 20); c.tone(440, 20); }},
        {"poll", [](Console& c) { c.printText("x"); }},
    };
    for (const auto& [name, body] : waits) {
        VanishingHost host(name == std::string("poll") ? Nanos(0) : seconds(1), 129);
        Console console(host);
        const int status = endStatus(console, body);
        EXPECT_EQ(status, 129) << name;
        EXPECT_TRUE(host.handedBack) << name;
        EXPECT_LE(host.waits, 2) << name;
    }
}

} // namespace
} // namespace acidbase::test
