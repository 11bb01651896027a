// The help screens, the intro dialog and the side menu.
#include <QApplication>

#include "tests/support/test_main.h"

int runHelpSupport(int argc, char** argv);
int runTutorials(int argc, char** argv);
int runSideMenu(int argc, char** argv);

REELVANE_TEST_PROGRAM(help_screens) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runHelpSupport(argc, argv);
    failures += runTutorials(argc, argv);
    failures += runSideMenu(argc, argv);
    return failures == 0 ? 0 : 1;
}
