// The program's start in a web page: the tutorial on the page's host.
#include "hosts/web/web_host.hpp"
#include "shell/shell.hpp"

int main()
{
    return acidbase::web::runInBrowser([](acidbase::Host& host) { return acidbase::runTutorial(host); });
}
