#pragma once
// What a terminal's terminfo entry offers, read here on its own (not through
// the host), to check what the host writes against it.
#include <string>
#include <string_view>
#include <vector>

namespace acidbase::test {

// The escape and control sequences in `output` that the entry of `term`
// does not offer; a colour setting that joins two offered ones (ESC [ a ; b m)
// counts as offered.
std::vector<std::string> sequencesNotOffered(std::string_view output, const char* term);

} // namespace acidbase::test
