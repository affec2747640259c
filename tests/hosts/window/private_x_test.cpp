// The tests' own X servers take a display number no other server holds,
// seen or not: one in another /tmp (a chroot, a container) leaves no lock
// file here but holds the machine-wide abstract socket.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/child_process.hpp"
#include "support/x_server.hpp"

namespace acidbase::test {
namespace {

// Listens on display n's abstract socket, as a server elsewhere would;
// false if that is already taken.
bool holdAbstractSocket(int n, std::vector<int>& held)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    held.push_back(fd);
    return true;
}

TEST(PrivateXServer, PassesOverNumbersHeldOnlyByTheirAbstractSocket)
{
    if (!onPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    // The first free numbers from 0 (where Xvfb starts looking) and from
    // 150 (where the tests looked by lock files), none with a lock file.
    std::vector<int> held;
    std::set<int> taken;
    for (int from : {0, 150})
        for (int n = from, got = 0; got < 4 && n < from + 1000; ++n)
            if (!std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock") && holdAbstractSocket(n, held)) taken.insert(n), ++got;
    ASSERT_EQ(taken.size(), 8u);
    {
        PrivateXServer x("640x480x24");
        ASSERT_TRUE(x.ready()) << x.why();
        EXPECT_EQ(taken.count(std::stoi(x.display().substr(1))), 0u) << x.display() << " is held by another";
    }
    for (int fd : held) ::close(fd);
}

} // namespace
} // namespace acidbase::test
