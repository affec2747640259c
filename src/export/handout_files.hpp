#pragma once
// What the handouts are: every file by its name, with what it holds. Pure:
// nothing here touches a file; the folder writer (folder_writer.hpp) puts
// the files in a folder, and the web page offers the same pages as a zip.
#include <functional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "export/pictures.hpp"

namespace acidbase {

// One file of the handouts: a picture, written as PNG, or a text, written
// as it is (UTF-8). Made only when it is written, perhaps on another
// thread, so that a folder that refuses costs nothing; making it may throw.
struct HandoutFile {
    std::string name;
    std::function<RgbImage()> picture;  // set for a picture
    std::function<std::string()> text;  // set for a text
};

// Every file, in the order they are written: each lesson page's two
// pictures, then lessons.md, then the self-test's diagram pictures and
// self-test.md. A file joins the handouts by being added here.
// Runs the lessons on a virtual clock to take their pages (see
// lessonPages), and throws as that does.
std::vector<HandoutFile> handoutFiles(ConsoleOptions options = {});

} // namespace acidbase
