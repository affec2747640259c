#include "hosts/web/spoken_text.hpp"

#include <algorithm>
#include <utility>

#include "console/cp437.hpp"

namespace acidbase::web {

bool blankScreen(const Screen& screen)
{
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::columns; ++c)
            if (!isBlankCharacter(screen.cell(r, c).ch)) return false;
    return true;
}

void SpokenText::clear()
{
    for (auto& row : rows_) row.clear();
    said_.clear();
    pending_.clear();
    looked_ = false;
}

void SpokenText::describe(const Screen& screen, std::string sentence)
{
    look(screen);
    pending_.push_back(std::move(sentence));
}

std::vector<std::string> SpokenText::frame(const Screen& screen)
{
    look(screen);
    return std::exchange(pending_, {});
}

void SpokenText::look(const Screen& screen)
{
    if (looked_ && screen.version() == lookedAt_) return;
    looked_ = true;
    lookedAt_ = screen.version();
    std::vector<std::vector<TextSpan>> now(Screen::rows);
    for (int r = 1; r <= Screen::rows; ++r) now[static_cast<std::size_t>(r - 1)] = readableSpans(screen, r);
    const auto copies = [&](const std::string& text) {
        std::size_t n = 0;
        for (const auto& row : now) n += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [&](const TextSpan& s) { return s.text == text; }));
        return n;
    };
    for (std::size_t r = 0; r < now.size(); ++r) {
        std::string line;
        for (const TextSpan& span : now[r]) {
            const auto& was = rows_[r];
            if (std::find(was.begin(), was.end(), span) != was.end()) continue;  // in place, as it was
            const bool saidBefore = std::find(said_.begin(), said_.end(), span.text) != said_.end();
            if (saidBefore && copies(span.text) < 2) continue;  // moved, or redrawn after a wipe
            if (!saidBefore) {
                said_.push_back(span.text);
                if (said_.size() > remembered) said_.pop_front();
            }
            if (!line.empty()) line += "  ";
            line += cp437ToUtf8(span.text);
        }
        if (!line.empty()) pending_.push_back(std::move(line));
    }
    rows_ = std::move(now);
}

} // namespace acidbase::web
