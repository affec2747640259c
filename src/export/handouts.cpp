#include "export/handouts.hpp"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/message.hpp"
#include "export/handout_files.hpp"
#include "export/png.hpp"

namespace acidbase {

ExportResult exportHandouts(const std::filesystem::path& dir, ConsoleOptions options, const FolderWrite& how)
{
    std::vector<HandoutFile> handouts;
    try {
        handouts = handoutFiles(options);
    } catch (const std::bad_alloc&) {
        return {false, "not enough memory to run the lessons for the handouts"};
    } catch (const std::exception& e) {
        return {false, "the lessons could not be run for the handouts: " + message::outside(e.what())};
    }
    std::vector<FolderFile> files;
    for (const HandoutFile& handout : handouts) {
        files.push_back({handout.name, [&handout]() -> std::vector<std::uint8_t> {
                             if (!handout.picture) {
                                 const std::string text = handout.text();
                                 return {text.begin(), text.end()};
                             }
                             return encodePng(handout.picture());
                         }});
    }
    return writeFolder(dir, files, how);
}

} // namespace acidbase
