#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "export/folder.hpp"
#include "export/handouts.hpp"
#include "export/page_text.hpp"
#include "export/png.hpp"
#include "hosts/picture/picture.hpp"
#include "kit/diagram.hpp"

namespace acidbase::test {
namespace {

namespace fs = std::filesystem;

RgbImage decodePng(const fs::path& path)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return {};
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
        const int top = y * 350, bottom = top + 350, k = bottom / 960;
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
                    return;
                }
            }
        }
    }
    EXPECT_GT(blended, 0);
    EXPECT_LT(blended, 350) << "most rows are one source row";
}

// The Markdown with its escapes taken out, to look for the page texts.
std::string unescaped(const std::string& md)
{
    std::string out;
    for (std::size_t i = 0; i < md.size(); ++i) {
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
        perLesson[page.lesson] = std::max(perLesson[page.lesson], page.page);
        std::string prompt;
        for (int c = 26; c <= 52; ++c) prompt.push_back(static_cast<char>(page.screen.cell(25, c).ch));
        EXPECT_EQ(prompt, "**** SPACE to continue ****") << page.lesson << "/" << page.page;
    }
    EXPECT_EQ(perLesson, (std::map<int, int>{{1, 6}, {2, 6}, {3, 5}, {4, 5}}));
    EXPECT_EQ(pages.front().lessonName, "Respiratory Acidosis");
    EXPECT_EQ(pages.back().lessonName, "Metabolic Alkalosis");
}

TEST(Handouts, EveryPageIsWrittenAndEveryPictureDecodesToItsScreen)
{
    Folder dir("export");
    const ExportResult result = exportHandouts(dir.path / "new" / "handouts", false, {});
    ASSERT_TRUE(result.ok) << result.error;
    const fs::path out = dir.path / "new" / "handouts";
    const std::vector<LessonPage> pages = lessonPages();
    std::vector<std::string> expected{"lessons.md"};
    for (const LessonPage& page : pages) {
        expected.push_back(pictureFileName(page, false));
        expected.push_back(pictureFileName(page, true));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 45u);
    EXPECT_EQ(names, expected) << "no temporary file is left";

    for (const LessonPage& page : pages) {
        const std::vector<std::uint8_t> model = modelRgb(page.screen);
        const RgbImage small = decodePng(out / pictureFileName(page, false));
        ASSERT_EQ(small.width, 640) << pictureFileName(page, false);
        ASSERT_EQ(small.height, 350);
        EXPECT_TRUE(small.rgb == model) << pictureFileName(page, false);
        expectSharpFourThirds(decodePng(out / pictureFileName(page, true)), model, pictureFileName(page, true));
    }
}

TEST(Handouts, LessonsMdHoldsEveryPageInOrderWithoutArt)
{
    const std::vector<LessonPage> pages = lessonPages();
    const std::string md = lessonsMarkdown(pages);
    const std::string text = unescaped(md);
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
        const bool diagram = part.find("**pH/bicarbonate diagram:**") != std::string::npos;
        EXPECT_EQ(diagram, page.screen.mode() == ScreenMode::Graphics && page.page != (page.lesson <= 2 ? 6 : 5)) << where;
        std::size_t in = 0;
        for (const TextRun& run : textRuns(page.screen)) {
            const std::size_t found = part.find(run.text, diagram ? 0 : in);
            ASSERT_NE(found, std::string::npos) << where << ": " << run.text;
            in = found;
        }
    }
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

TEST(Handouts, FilesAlreadyThereAreKeptUnlessForced)
{
    Folder dir("keep");
    fs::create_directories(dir.path);
    std::ofstream(dir.path / "lessons.md") << "my notes";
    const ExportResult kept = exportHandouts(dir.path, false, {});
    EXPECT_FALSE(kept.ok);
    EXPECT_NE(kept.error.find("lessons.md"), std::string::npos) << kept.error;
    EXPECT_NE(kept.error.find("--force"), std::string::npos) << kept.error;
    EXPECT_EQ(readAll(dir.path / "lessons.md"), "my notes");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"lessons.md"}) << "nothing else is written";

    const ExportResult forced = exportHandouts(dir.path, true, {});
    ASSERT_TRUE(forced.ok) << forced.error;
    EXPECT_EQ(readAll(dir.path / "lessons.md").rfind("# ", 0), 0u);
    EXPECT_EQ(dir.names().size(), 45u);
}

TEST(Handouts, AFolderThatCannotBeWrittenGivesOneLineAndLeavesNothing)
{
    Folder dir("unwritable");
    fs::create_directories(dir.path);
    std::ofstream(dir.path / "file") << "x";
    // A folder under a file cannot be made, even by root.
    const ExportResult underFile = exportHandouts(dir.path / "file" / "handouts", false, {});
    EXPECT_FALSE(underFile.ok);
    EXPECT_EQ(underFile.error.find('\n'), std::string::npos);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"file"});
    if (geteuid() != 0) {
        // Root writes anywhere, so this half needs an ordinary user.
        const fs::path locked = dir.path / "locked";
        fs::create_directories(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        const ExportResult result = exportHandouts(locked, false, {});
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("cannot write"), std::string::npos) << result.error;
        fs::permissions(locked, fs::perms::owner_all);
        EXPECT_TRUE(fs::is_empty(locked));
    }
}

} // namespace
} // namespace acidbase::test
