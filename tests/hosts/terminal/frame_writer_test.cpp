// The frame writer on a pipe that takes only so much at once, as a busy
// terminal does.
#include "hosts/terminal/frame_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace acidbase::terminal {
namespace {

class FrameWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        in_ = fds[0];
        out_ = fds[1];
        ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
        ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
        capacity_ = static_cast<std::size_t>(::fcntl(out_, F_GETPIPE_SZ));
    }
    void TearDown() override
    {
        if (in_ >= 0) ::close(in_);
        ::close(out_);
    }

    FrameLink link() { return FrameLink{out_, false, &takes_, &midFrame_}; }

    // What the terminal has been given so far.
    std::string taken()
    {
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(in_, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        return got;
    }

    std::string frame(char c, std::size_t size) const { return std::string(size, c); }

    int in_ = -1, out_ = -1;
    std::size_t capacity_ = 0;
    volatile std::sig_atomic_t takes_ = 0, midFrame_ = 0;
};

TEST_F(FrameWriterTest, WhatTheTerminalCannotTakeYetIsKeptAndSentInOrderWithTheFramesAfterIt)
{
    FrameWriter writer(link());
    const std::string first = frame('a', capacity_ + 1000), second = "second", third = frame('c', 3000);
    ASSERT_TRUE(writer.write(first));
    EXPECT_TRUE(writer.busy());
    // Cut short: a signal's give-back must close what it left open.
    EXPECT_EQ(midFrame_, 1);
    // Newer frames wait behind it, merged, rather than making anyone wait.
    ASSERT_TRUE(writer.write(second));
    ASSERT_TRUE(writer.write(third));
    std::string got = taken();
    while (writer.busy()) {
        ASSERT_TRUE(writer.flush());
        got += taken();
    }
    EXPECT_EQ(got, first + second + third);
    EXPECT_EQ(midFrame_, 0);
}

// Bells rung a bell's length apart or more, each sounding alone.
Nanos apart(int i) { return i * 2 * FrameWriter::bellLength; }

TEST_F(FrameWriterTest, AtMostOneBellWaitsHoweverManyRing)
{
    FrameWriter writer(link());
    // Taken at once: each bell goes.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.ring(apart(i)));
    EXPECT_EQ(taken(), "\a\a\a");
    // The terminal full: bells wait as one, among the frames, however far
    // apart they rang.
    const std::string full = frame('a', capacity_ + 100);
    ASSERT_TRUE(writer.write(full));
    for (int i = 3; i < 10003; ++i) ASSERT_TRUE(writer.ring(apart(i)));
    ASSERT_TRUE(writer.write("b"));
    for (int i = 10003; i < 10013; ++i) ASSERT_TRUE(writer.ring(apart(i)));
    std::string got = taken();
    while (writer.busy()) {
        ASSERT_TRUE(writer.flush());
        got += taken();
    }
    EXPECT_EQ(got.size(), full.size() + 2);
    EXPECT_EQ(got.substr(full.size()), "\ab");
    // Once it is written, the next bell goes again.
    ASSERT_TRUE(writer.ring(apart(10013)));
    EXPECT_EQ(taken(), "\a");
}

// Whether or not the terminal reads, a bell rung while the last still
// sounds (less than a bell's length after it) is the same bell.
TEST_F(FrameWriterTest, BellsThatWouldSoundOverEachOtherAreOne)
{
    using std::chrono::milliseconds;
    const Nanos length = FrameWriter::bellLength;
    struct Case {
        const char* name;
        std::vector<Nanos> rung;
        std::size_t bells;
    };
    std::vector<Nanos> burst;
    for (int i = 0; i < 10000; ++i) burst.push_back(std::chrono::microseconds(10 * i));
    const std::vector<Case> cases = {
        {"three within a bell's length", {milliseconds(0), milliseconds(50), length - Nanos(1)}, 1},
        {"a bell's length apart", {milliseconds(0), length}, 2},
        {"each within a bell's length of the one before", {Nanos(0), length - Nanos(1), 2 * length - Nanos(2), 3 * length - Nanos(3)}, 1},
        {"one and a half lengths apart", {Nanos(0), 3 * length / 2, 3 * length}, 3},
        {"10,000 refused keys in a burst", burst, 1},
        {"two bursts apart", {Nanos(0), milliseconds(1), milliseconds(500), milliseconds(501)}, 2},
    };
    for (const Case& c : cases) {
        FrameWriter writer(link());
        for (const Nanos t : c.rung) ASSERT_TRUE(writer.ring(t));
        const std::string got = taken();
        EXPECT_EQ(std::count(got.begin(), got.end(), '\a'), static_cast<long>(c.bells)) << c.name;
    }
}

// The terminal takes a frame to its last byte and nothing more: the bell
// rung then waits, first of all that is left, and the bells rung after it
// are that one, not another.
TEST_F(FrameWriterTest, ABellRungRightAfterAFrameTheTerminalTookWaitsOnce)
{
    FrameWriter writer(link());
    ASSERT_TRUE(writer.write(frame('a', capacity_)));
    ASSERT_FALSE(writer.busy());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.ring(apart(i)));
    ASSERT_TRUE(writer.busy());
    std::string got = taken();
    while (writer.busy()) {
        ASSERT_TRUE(writer.flush());
        got += taken();
    }
    EXPECT_EQ(std::count(got.begin(), got.end(), '\a'), 1) << "bells written";
    EXPECT_EQ(got.size(), capacity_ + 1);
}

TEST_F(FrameWriterTest, TheRestOfAFrameBegunBeforeTheTerminalWasTakenAgainIsDropped)
{
    FrameWriter writer(link());
    ASSERT_TRUE(writer.write(frame('a', capacity_ + 1000)));
    ASSERT_TRUE(writer.busy());
    const std::string sent = taken();
    EXPECT_EQ(sent.size(), capacity_);

    // Stopped and continued: the screen that frame was for is gone.
    takes_ = takes_ + 1;
    ASSERT_TRUE(writer.flush());
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(midFrame_, 0);
    EXPECT_EQ(taken(), "");

    // The same when the next frame comes before any flush: only it goes.
    ASSERT_TRUE(writer.write(frame('b', capacity_ + 10)));
    taken();
    takes_ = takes_ + 1;
    ASSERT_TRUE(writer.write("redrawn"));
    EXPECT_EQ(taken(), "redrawn");
    EXPECT_FALSE(writer.busy());

    // And when the way out drains what is left.
    ASSERT_TRUE(writer.write(frame('c', capacity_ + 10)));
    taken();
    takes_ = takes_ + 1;
    writer.drain(1000);
    EXPECT_EQ(taken(), "");
    EXPECT_FALSE(writer.busy());
}

TEST_F(FrameWriterTest, ARefusedWriteIsReportedAndNothingIsKept)
{
    ::signal(SIGPIPE, SIG_IGN);
    FrameWriter writer(link());
    ::close(in_);
    in_ = -1;
    EXPECT_FALSE(writer.write("lost"));
    EXPECT_FALSE(writer.busy());
    EXPECT_EQ(midFrame_, 0);
    ::signal(SIGPIPE, SIG_DFL);
}

TEST_F(FrameWriterTest, TheWayOutSendsTheRestWithinItsBudget)
{
    FrameWriter writer(link());
    const std::string big = frame('a', capacity_ * 3);
    ASSERT_TRUE(writer.write(big));
    ASSERT_TRUE(writer.busy());
    // A terminal that reads: all of it arrives.
    std::string got = taken();
    std::thread reader([&] {
        while (got.size() < big.size()) {
            got += taken();
            std::this_thread::yield();
        }
    });
    writer.drain(10000);
    reader.join();
    EXPECT_EQ(got, big);
    EXPECT_FALSE(writer.busy());

    // One that does not: the way out gives up rather than hang.
    ASSERT_TRUE(writer.write(big));
    writer.drain(20);
    EXPECT_TRUE(writer.busy());
}

} // namespace
} // namespace acidbase::terminal
