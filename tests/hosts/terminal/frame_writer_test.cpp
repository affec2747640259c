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

TEST_F(FrameWriterTest, AtMostOneBellWaitsHoweverManyRing)
{
    FrameWriter writer(link());
    // Taken at once: each bell goes.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.ring());
    EXPECT_EQ(taken(), "\a\a\a");
    // The terminal full: bells wait as one, among the frames.
    const std::string full = frame('a', capacity_ + 100);
    ASSERT_TRUE(writer.write(full));
    for (int i = 0; i < 10000; ++i) ASSERT_TRUE(writer.ring());
    ASSERT_TRUE(writer.write("b"));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(writer.ring());
    std::string got = taken();
    while (writer.busy()) {
        ASSERT_TRUE(writer.flush());
        got += taken();
    }
    EXPECT_EQ(got, full + "\ab");
    // Once it is written, the next bell goes again.
    ASSERT_TRUE(writer.ring());
    EXPECT_EQ(taken(), "\a");
}

// The terminal takes a frame to its last byte and nothing more: the bell
// rung then waits, first of all that is left, and the bells rung after it
// are that one, not another.
TEST_F(FrameWriterTest, ABellRungRightAfterAFrameTheTerminalTookWaitsOnce)
{
    FrameWriter writer(link());
    ASSERT_TRUE(writer.write(frame('a', capacity_)));
    ASSERT_FALSE(writer.busy());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.ring());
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
