#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "export/folder.hpp"
#include "export/handout_files.hpp"
#include "export/handouts.hpp"
#include "export/lesson_pages.hpp"
#include "export/lessons_markdown.hpp"
#include "export/page_text.hpp"
#include "export/png.hpp"
#include "export/self_test_sheet.hpp"
#include "hosts/picture/picture.hpp"
#include "kit/diagram.hpp"
#include "shell/lessons.hpp"

namespace acidbase::test {
namespace {

namespace fs = std::filesystem;

RgbImage decodePng(const std::vector<std::uint8_t>& bytes)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return {};
    png.format = PNG_FORMAT_RGB;
    RgbImage image{static_cast<int>(png.width), static_cast<int>(png.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return {};
    return image;
}

// The screen model as the display shows it, from the picture the window uses.
std::vector<std::uint8_t> modelRgb(const Screen& screen)
{
    std::vector<std::uint32_t> argb(picture::picturePixels);
    picture::drawPicture(screen, {}, argb);
    std::vector<std::uint8_t> rgb;
    // Each word gives red, green and blue in that order and its high byte is dropped: 0x00AA5500
    // becomes AA, 55, 00.
    for (std::uint32_t p : argb)
        for (int shift : {16, 8, 0}) rgb.push_back(static_cast<std::uint8_t>(p >> shift));
    return rgb;
}

// Each output row is its source row where it lies within one, and lies
// between the two rows it straddles otherwise; columns are doubled.
void expectSharpFourThirds(const RgbImage& large, const std::vector<std::uint8_t>& small, const std::string& name)
{
    ASSERT_EQ(large.width, 1280) << name;
    ASSERT_EQ(large.height, 960) << name;
    int blended = 0;
    for (int y = 0; y < 960; ++y) {
        // In 960ths of a source row an output row is 350 units tall, so it can cross at most one
        // boundary, the one at k * 960. Row 2 runs from 700 to 1050 and crosses 960, so it lies
        // between source rows 0 and 1; row 0 runs from 0 to 350 and crosses none.
        const int top = y * 350, bottom = top + 350, k = bottom / 960;
        // Both comparisons are strict, so a row that only touches a boundary is not blended. The
        // last row ends at 336000, exactly 350 * 960; counting it as straddling would read source
        // row 350, one past the end.
        const bool straddles = top < k * 960 && k * 960 < bottom;
        blended += straddles;
        const std::uint8_t* a = small.data() + static_cast<std::size_t>(top / 960) * 640 * 3;
        const std::uint8_t* b = straddles ? small.data() + static_cast<std::size_t>(k) * 640 * 3 : a;
        const std::uint8_t* out = large.rgb.data() + static_cast<std::size_t>(y) * 1280 * 3;
        for (int x = 0; x < 1280; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t v = out[x * 3 + c], p = a[(x / 2) * 3 + c], q = b[(x / 2) * 3 + c];
                if (v < std::min(p, q) || v > std::max(p, q) || (!straddles && v != p)) {
                    ADD_FAILURE() << name << " pixel " << x << "," << y;
                    // Stops at the first wrong pixel, so one bad picture gives one failure and not
                    // one for each pixel.
                    return;
                }
            }
        }
    }
    // There are 349 boundaries between source rows, and the 9 at multiples of 35 fall on an output
    // row's edge (35 source rows make 96 output rows), which leaves 340 blended rows.
    EXPECT_GT(blended, 0);
    EXPECT_LT(blended, 350) << "most rows are one source row";
}

// The Markdown with its escapes taken out, to look for the page texts.
std::string unescaped(const std::string& md)
{
    std::string out;
    for (std::size_t i = 0; i < md.size(); ++i) {
        // Steps over the backslash and copies what follows it unexamined, so an escaped backslash
        // yields one backslash. A backslash before a newline or at the very end is kept.
        if (md[i] == '\\' && i + 1 < md.size() && md[i + 1] != '\n') ++i;
        out.push_back(md[i]);
    }
    return out;
}

TEST(Handouts, TheLessonPagesAreTakenAtTheirPrompts)
{
    const std::vector<LessonPage> pages = lessonPages();
    std::map<int, int> perLesson;
    for (const LessonPage& page : pages) {
        // Keeps the highest page number seen for each lesson.
        perLesson[page.lesson] = std::max(perLesson[page.lesson], page.page);
        std::string prompt;
        // Columns 26 to 52 of row 25 are the 27 characters of the prompt.
        for (int c = 26; c <= 52; ++c) prompt.push_back(static_cast<char>(page.screen.cell(25, c).ch));
        EXPECT_EQ(prompt, "**** SPACE to continue ****") << page.lesson << "/" << page.page;
    }
    EXPECT_EQ(perLesson, (std::map<int, int>{{1, 6}, {2, 6}, {3, 5}, {4, 5}}));
    EXPECT_EQ(pages.front().lessonName, "Respiratory Acidosis");
    EXPECT_EQ(pages.back().lessonName, "Metabolic Alkalosis");
}

// The handouts without a folder: every file's name and bytes.
TEST(Handouts, EveryPageHasTwoPicturesThatDecodeToItsScreenThenLessonsMdThenTheSelfTestsSheet)
{
    const std::vector<LessonPage> pages = lessonPages();
    const std::vector<SheetPicture> diagrams = selfTestPictures();
    const std::vector<HandoutFile> files = handoutFiles();
    ASSERT_EQ(files.size(), 2 * pages.size() + 1 + 2 * diagrams.size() + 1);
    std::set<std::string> names;
    for (const HandoutFile& file : files) {
        EXPECT_TRUE(names.insert(file.name).second) << file.name << " twice";
        EXPECT_EQ(file.name.find('/'), std::string::npos) << file.name;
        EXPECT_NE(file.name[0], '.') << file.name;
        EXPECT_NE(!file.picture, !file.text) << file.name << ": a picture or a text";
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const LessonPage& page = pages[i];
        const HandoutFile& small = files[2 * i];
        const HandoutFile& large = files[2 * i + 1];
        ASSERT_EQ(small.name, pictureFileName(page, false));
        ASSERT_EQ(large.name, pictureFileName(page, true));
        const std::vector<std::uint8_t> model = modelRgb(page.screen);
        const RgbImage decoded = decodePng(encodePng(small.picture()));
        ASSERT_EQ(decoded.width, 640) << small.name;
        ASSERT_EQ(decoded.height, 350);
        EXPECT_TRUE(decoded.rgb == model) << small.name;
        expectSharpFourThirds(decodePng(encodePng(large.picture())), model, large.name);
    }
    const HandoutFile& lessons = files[2 * pages.size()];
    EXPECT_EQ(lessons.name, "lessons.md");
    EXPECT_EQ(lessons.text(), lessonsMarkdown(pages));
    for (std::size_t i = 0; i < diagrams.size(); ++i) {
        const HandoutFile& small = files[2 * pages.size() + 1 + 2 * i];
        const HandoutFile& large = files[2 * pages.size() + 2 + 2 * i];
        ASSERT_EQ(small.name, selfTestPictureName(diagrams[i].question, false));
        ASSERT_EQ(large.name, selfTestPictureName(diagrams[i].question, true));
        const std::vector<std::uint8_t> model = modelRgb(diagrams[i].screen);
        EXPECT_TRUE(decodePng(encodePng(small.picture())).rgb == model) << small.name;
        expectSharpFourThirds(decodePng(encodePng(large.picture())), model, large.name);
    }
    EXPECT_EQ(files.back().name, "self-test.md");
    EXPECT_EQ(files.back().text(), selfTestMarkdown(menuLessonNames()));
}

// Through a folder: the set's files, nothing else.
TEST(Handouts, TheExportWritesTheSetAndNothingElse)
{
    Folder dir("export");
    const fs::path out = dir.path / "new" / "handouts";
    const ExportResult result = exportHandouts(out, {});
    ASSERT_TRUE(result.ok) << result.error;
    Contents expected;
    for (const HandoutFile& file : handoutFiles()) {
        const std::vector<std::uint8_t> bytes = file.picture ? encodePng(file.picture()) : std::vector<std::uint8_t>();
        expected[file.name] = file.picture ? std::string(bytes.begin(), bytes.end()) : file.text();
    }
    EXPECT_EQ(contentsOf(out), expected) << "no temporary and no record is left";
}

TEST(Handouts, LessonsMdHoldsEveryPageInOrderWithoutArt)
{
    const std::vector<LessonPage> pages = lessonPages();
    const std::string md = lessonsMarkdown(pages);
    const std::string text = unescaped(md);
    // Every search for a heading or picture link starts where the last one matched, so finding
    // them all also proves their order.
    std::size_t at = 0;
    int lesson = 0;
    for (const LessonPage& page : pages) {
        const std::string where = std::to_string(page.lesson) + "/" + std::to_string(page.page);
        if (page.lesson != lesson) {
            lesson = page.lesson;
            at = text.find("## " + std::to_string(lesson) + ". " + page.lessonName + "\n", at);
            ASSERT_NE(at, std::string::npos) << where;
        }
        at = text.find("### Page " + std::to_string(page.page) + "\n", at);
        ASSERT_NE(at, std::string::npos) << where;
        at = text.find("](" + pictureFileName(page, false) + ")", at);
        ASSERT_NE(at, std::string::npos) << where;
        at = text.find("](" + pictureFileName(page, true) + ")", at);
        ASSERT_NE(at, std::string::npos) << where;
        // Every text of the page is in its part, in reading order; a
        // diagram's captions come before its labels.
        const std::string part = text.substr(at, text.find("\n#", at) - at);
        // The part runs from the large picture's link to the next heading. After the last page
        // there is none, and substr then takes everything to the end.
        const bool diagram = part.find("**pH/bicarbonate diagram:**") != std::string::npos;
        // A lesson's last page, 6 in lessons 1 and 2 and 5 in the others, must have no diagram
        // even if its screen is in graphics mode.
        EXPECT_EQ(diagram, page.screen.mode() == ScreenMode::Graphics && page.page != (page.lesson <= 2 ? 6 : 5)) << where;
        std::size_t in = 0;
        for (const TextRun& run : textRuns(page.screen)) {
            // On a diagram page each run may stand anywhere in the part; on other pages it may not
            // come before the previous run.
            const std::size_t found = part.find(run.text, diagram ? 0 : in);
            ASSERT_NE(found, std::string::npos) << where << ": " << run.text;
            in = found;
        }
    }
    // Three newlines in a row would be two blank lines, so paragraphs are parted by one at most.
    for (const char* art : {"█", "▀", "▄", "║", "═", "╔", "╚", "****", "\n\n\n", "-->", "<--"})
        EXPECT_EQ(md.find(art), std::string::npos) << art;
    EXPECT_EQ(md.back(), '\n');
}

TEST(Handouts, DiagramPagesAreDescribedByTheirCaptionsAndLabels)
{
    const std::string text = unescaped(lessonsMarkdown(lessonPages()));
    const std::string labels = "**Labels:** Plasma bicarb., 24 mmol, Acidotic, 7.4, Alkalotic, plasma pH\n";
    std::size_t diagrams = 0;
    for (std::size_t at = 0; (at = text.find(labels, at)) != std::string::npos; at += labels.size()) ++diagrams;
    EXPECT_EQ(diagrams, 8u) << "two diagram pages a lesson";
    for (const LessonDiagrams& captions : lessonDiagrams) {
        const std::string caption = "**pH/bicarbonate diagram:** " + std::string(captions.uncompensated) + "\n\n" + labels;
        EXPECT_NE(text.find(caption), std::string::npos) << captions.uncompensated;
        std::string compensation;
        for (const CaptionPiece& piece : captions.compensation) compensation += piece.text;
        EXPECT_NE(text.find("**pH/bicarbonate diagram:** " + compensation + "; " + std::string(captions.endCaptions[0].text) + "; " +
                            std::string(captions.endCaptions[1].text) + "\n"),
                  std::string::npos)
            << compensation;
    }
}

} // namespace
} // namespace acidbase::test
