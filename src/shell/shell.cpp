#include "shell/shell.hpp"

#include <algorithm>
#include <string>

#include "kit/pacing.hpp"
#include "quiz/self_test.hpp"
#include "shell/lessons.hpp"

namespace acidbase {
namespace {

// The menu key unwinds whatever runs; only the main menu's loop catches it.
struct MenuKeyUnwind {};

// Leaves by throwing, so objects on the way are destroyed and no chapter has to test for the key.
[[noreturn]] void menuKeyHandler() { throw MenuKeyUnwind{}; }

const Key menuKey = functionKey(10);

// Prints the cell's character as it is, so startUp must have put a blank in it first.
void itemRow(Tutorial& t, std::string_view label, int cell)
{
    t.asOneStep([&] {
        t.printText(label);
        t.printText(std::string(1, t.completionMarks[static_cast<std::size_t>(cell)]));
        t.printLine(" ║");
    });
}

// A lesson's label on its item row, up to its mark: "N.  name" inside the
// box, the column rule in column 55.
std::string itemLabel(const MenuLesson& lesson)
{
    // The name starts in column 27 and is padded to 28 places: Respiratory Acidosis has 20 letters
    // and gets 8 blanks. The subtraction is unsigned, so a longer name would ask for a huge number
    // of blanks.
    std::string label = "                  ║   " + std::to_string(lesson.number) + ".  ";
    label.append(lesson.menuName);
    label.append(28 - lesson.menuName.size(), ' ');
    return label + "│ ";
}

// A row of the title box: the text centred between its sides, 38 wide.
std::string creditRow(std::string_view text)
{
    constexpr std::size_t inside = 38;
    // An odd blank goes to the right: 25 characters get 6 blanks before and 7 after. Text of 38 or
    // more gets none and is cut at 38. Sizes are in bytes, so the columns hold for plain ASCII
    // only.
    const std::size_t left = text.size() < inside ? (inside - text.size()) / 2 : 0;
    std::string row = "                   ║" + std::string(left, ' ');
    row.append(text.substr(0, inside - left));
    row.append(inside - left - std::min(text.size(), inside - left), ' ');
    return row + "║";
}

} // namespace

void startUp(Tutorial& t)
{
    t.setMode(ScreenMode::Text);
    t.setColor(15, 1);
    t.clear();
    // The cells start as zero characters, not spaces, and the menu prints them.
    for (int i = 1; i <= 12; ++i) t.completionMarks[static_cast<std::size_t>(i)] = ' ';
    t.armMenuKeyTrap(menuKey, menuKeyHandler);
    t.enableMenuKeyTrap();
}

void titleScreen(Tutorial& t)
{
    t.locate(9, 1, 0, 0, 0);
    t.printLine("");
    t.printLine("                   ╔══════════════════════════════════════╗");
    t.printLine("                   ║        VORTHALENQUIBRADISMOTE        ║");
    t.printLine("                   ║                                      ║");
    t.printLine("                   ║ A tutorial on acid-base disturbances ║");
    t.printLine(creditRow(std::string("acidbase version ").append(programVersion)));
    t.printLine("                   ╚══════════════════════════════════════╝");
    t.sleepSeconds(5);
    t.clear();
    t.locate(9);
    t.printLine("     At any time the function key F10 will get you back to the Main Menu");
    if (t.options().pace != 1) {
        // Only a pace asked for is shown; the cursor goes back for the prompt.
        const std::string pace = "Pace: " + std::to_string(t.options().pace) + " times slower";
        // Columns count from 1, hence the + 1. On 80 columns the 20 characters of a pace of 2
        // start in column 31.
        t.locate(11, (Screen::columns - static_cast<int>(pace.size())) / 2 + 1);
        t.printText(pace);
        t.locate(10, 1);
    }
    continuePrompt(t);
}

void mainMenu(Tutorial& t)
{
    // Mode and colours are set on every pass, because the menu key can break off a chapter in the
    // middle of a graphics page.
    t.setMode(ScreenMode::Text);
    t.setColor(15, 1);
    t.clear();
    t.locate(8);
    t.printLine("                  ╔═══════════════════════════════════════╗");
    t.printLine("                  ║    SELECT AN ACID/BASE DISTURBANCE.   ║");
    t.printLine("                  ╟───────────────────────────────────┬───╢");
    for (const MenuLesson& lesson : menuLessons) itemRow(t, itemLabel(lesson), lesson.number);
    itemRow(t, "                  ║                                   │ ", 5);
    itemRow(t, "                  ║                                   │ ", 6);
    t.printLine("                  ║   5.  RETURN TO VERDAN MAIN MENU  │   ║");
    t.printLine("                  ╚═══════════════════════════════════╧═══╝");
    t.printLine("");
    t.menuChoice = t.inputInteger("                    TYPE THE NUMBER OF YOUR CHOICE  ");
    if (t.menuChoice == exitChoice) exitToParentMenu(t);
    // Any other number draws the menu again.
    const auto chosen = std::find_if(menuLessons.begin(), menuLessons.end(), [&](const MenuLesson& l) { return l.number == t.menuChoice; });
    // The chapter runs inside this call, so mainMenu returns only after it has come to its end.
    // The menu key leaves both at once.
    if (chosen != menuLessons.end()) chosen->chapter(t);
}

void exitToParentMenu(Tutorial& t)
{
    t.setColor(15, 1);
    t.clear();
    t.locate(12, 24);
    t.printLine("Returning to VERDAN main menu");
    t.sleepSeconds(2);
    t.clear();
    t.endProgram(0);
}

int runTutorial(Host& host, ConsoleOptions options)
{
    Tutorial t(host, options);
    return runTutorial(t);
}

int runTutorial(Host& host, ConsoleOptions options, const LessonRecord& record, Start start)
{
    Tutorial t(host, options);
    return runTutorial(t, record, start);
}

// The temporary record lives until the call returns, so holding it by reference is sound.
int runTutorial(Tutorial& t) { return runTutorial(t, LessonRecord{}); }

int runTutorial(Tutorial& t, const LessonRecord& record, Start start)
{
    try {
        startUp(t);
        for (int k = 1; k <= 4; ++k)
            if (record.finishedBefore[static_cast<std::size_t>(k)]) t.completionMarks[static_cast<std::size_t>(k)] = completionMark;
        // The self-test's first page says what it is and what F10 does there,
        // in place of the title's notice.
        bool titleShown = start.selfTest;
        // Until its score is passed the self-test is where F10 leads.
        bool inSelfTest = start.selfTest;
        for (;;) {
            try {
                if (inSelfTest) {
                    runSelfTest(t, menuLessonNames(), record.selfTestScored);
                    if (!start.menuAfterSelfTest) exitToParentMenu(t);
                    inSelfTest = false;
                }
                if (!titleShown) {
                    titleShown = true;
                    titleScreen(t);
                }
                mainMenu(t);
                // A chapter that comes back to the menu has reached its end and marked itself.
                const bool finished = t.menuChoice >= 1 && t.menuChoice <= 4 && t.completionMarks[static_cast<std::size_t>(t.menuChoice)] == completionMark;
                if (finished && record.lessonFinished) record.lessonFinished(t.menuChoice);
            } catch (const MenuKeyUnwind&) {
                t.menuKeyTrap().resume();
            }
        }
    } catch (const ProgramEnd& end) {
        return end.status;
    }
}

} // namespace acidbase
