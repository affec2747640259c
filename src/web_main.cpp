// The program's start in a web page: the tutorial on the page's host. The
// page turns its address's options (?pace=2&blink=0) into arguments, read
// here as the command line's are, and builds the handouts from the files
// these functions give it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "export/handout_files.hpp"
#include "export/png_plan.hpp"
#include "hosts/web/web_host.hpp"
#include "shell/command_line.hpp"
#include "shell/shell.hpp"

// A learning platform's record of the lessons, when the page has one
// (window.acidbaseRecord, set by the page's platform script).
// clang-format off
EM_JS(int, record_finished_before, (), { return window.acidbaseRecord ? acidbaseRecord.finishedBefore() : 0; });
EM_JS(void, record_lesson_finished, (int lesson), { if (window.acidbaseRecord) acidbaseRecord.lessonFinished(lesson); });
EM_JS(void, record_ended, (), { if (window.acidbaseRecord) acidbaseRecord.ended(); });
EM_JS(void, record_self_test_scored, (int right, int total), {
    if (window.acidbaseRecord && typeof acidbaseRecord.selfTestScored === 'function') acidbaseRecord.selfTestScored(right, total);
});
// clang-format on

namespace {

acidbase::ConsoleOptions options;
// The handouts being built: their files, and the last name, picture or text
// handed out, which stays valid until the next call.
std::vector<acidbase::HandoutFile> files;
std::string text;
std::vector<std::uint8_t> picture;

acidbase::LessonRecord pageRecord()
{
    acidbase::LessonRecord record;
    const int before = record_finished_before();
    for (int k = 1; k <= 4; ++k) record.finishedBefore[static_cast<std::size_t>(k)] = (before >> k & 1) != 0;
    record.lessonFinished = record_lesson_finished;
    record.selfTestScored = record_self_test_scored;
    return record;
}

} // namespace

// Tells the page, if it listens, why an option was not taken.
EM_JS(void, page_option_refused, (const char* line), {
    if (typeof acidbasePage.optionRefused === 'function') acidbasePage.optionRefused(UTF8ToString(line));
});

extern "C" {

// Makes the list of the handouts' files, as the native export writes them
// (the lessons run on a virtual clock for their pages); how many there are,
// or -1 if they could not be made.
EMSCRIPTEN_KEEPALIVE int acidbase_handout_files()
{
    try {
        files = acidbase::handoutFiles(options);
    } catch (const std::exception&) {
        files.clear();
        return -1;
    }
    return static_cast<int>(files.size());
}

EMSCRIPTEN_KEEPALIVE const char* acidbase_handout_name(int i)
{
    text = files.at(static_cast<std::size_t>(i)).name;
    return text.c_str();
}

// File `i`'s picture as its PNG is to hold it (the same plan as the
// program's own export): six 32-bit numbers (width, height, colour type,
// bit depth, the palette's bytes and the image data's), then the palette,
// then the image data to compress. Null for a text.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* acidbase_handout_picture(int i)
{
    const acidbase::HandoutFile& file = files.at(static_cast<std::size_t>(i));
    if (!file.picture) return nullptr;
    const acidbase::PngPlan plan = acidbase::pngPlan(file.picture());
    const std::int32_t head[6] = {plan.width, plan.height, plan.colourType, plan.bitDepth, static_cast<std::int32_t>(plan.paletteRgb.size()),
                                  static_cast<std::int32_t>(plan.rows.size())};
    picture.resize(sizeof head);
    std::memcpy(picture.data(), head, sizeof head);
    picture.insert(picture.end(), plan.paletteRgb.begin(), plan.paletteRgb.end());
    picture.insert(picture.end(), plan.rows.begin(), plan.rows.end());
    return picture.data();
}

// File `i`'s text; empty for a picture.
EMSCRIPTEN_KEEPALIVE const char* acidbase_handout_text(int i)
{
    const acidbase::HandoutFile& file = files.at(static_cast<std::size_t>(i));
    text = file.text ? file.text() : std::string();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE void acidbase_handout_done()
{
    files = {};
    text = {};
    picture = {};
}

} // extern "C"

int main(int argc, char** argv)
{
    return acidbase::web::runInBrowser({argv + (argc > 0 ? 1 : 0), argv + argc}, [](acidbase::web::WebHost& host, const std::vector<std::string>& arguments) {
        const acidbase::CommandLine line = acidbase::readCommandLine(std::vector<std::string_view>(arguments.begin(), arguments.end()));
        // Where the command line stops, the page goes on: a refused option keeps
        // its default, and the page shows why.
        options = line.console;
        if (!line.refusal.empty()) {
            std::string message = line.refusal;
            if (line.refused == "--pace") message += "; the lesson's own pace, 1, is used";
            page_option_refused(message.c_str());
        }
        // The page stays open after the self-test: its score leads to the menu.
        const int status = acidbase::runTutorial(host, options, pageRecord(), acidbase::Start{line.selfTest, true});
        // Started again by the page, the attempt goes on in the same session.
        if (!host.startingAgain()) record_ended();
        return status;
    });
}
