#include "hosts/terminal/frame_writer.hpp"

#include <unistd.h>

#include <cerrno>

namespace acidbase::terminal {

bool FrameWriter::write(std::string_view bytes)
{
    if (!pending_.empty() && takenAgain()) discard();
    if (pending_.empty()) takes_ = *link_.takes;
    pending_.append(bytes);
    return flush();
}

bool FrameWriter::ring(Nanos now)
{
    const bool sounding = lastRung_ && now - *lastRung_ < bellLength;
    lastRung_ = now;
    if (sounding) return true;
    if (bellAt_ != std::string::npos && bellAt_ >= done_ && !takenAgain()) return true;
    const bool ok = write("\a");
    if (busy()) bellAt_ = pending_.size() - 1;
    return ok;
}

bool FrameWriter::flush()
{
    // No give-back or take comes between the look at `takes` and the write,
    // nor inside a write.
    HeldSignals held(link_.holdSignals);
    // Taken again since the frame began: what is left of it is for a screen
    // that is not there, and the redraw that follows replaces it.
    if (busy() && takenAgain()) discard();
    if (busy()) *link_.midFrame = 1;
    while (done_ < pending_.size()) {
        const ssize_t n = ::write(link_.fd, pending_.data() + done_, pending_.size() - done_);
        if (n > 0) {
            done_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        discard();
        return false;
    }
    discard();
    return true;
}

void FrameWriter::drain(int budgetMs)
{
    if (busy() && takenAgain()) discard();
    if (busy() && writeWithin(link_.fd, pending_.data() + done_, pending_.size() - done_, budgetMs)) discard();
}

void FrameWriter::discard()
{
    pending_.clear();
    done_ = 0;
    bellAt_ = std::string::npos;
    *link_.midFrame = 0;
}

} // namespace acidbase::terminal
