// The players' logic against fakes of the platform services.
#include <QApplication>
#include <QtTest>

#include "tests/support/test_main.h"

int runPlayerRules(int argc, char** argv);
int runPlayerScreen(int argc, char** argv);
int runGestureOverlay(int argc, char** argv);
int runWebPlayer(int argc, char** argv);

REELVANE_TEST_PROGRAM(tst_players) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runPlayerRules(argc, argv);
    failures += runPlayerScreen(argc, argv);
    failures += runGestureOverlay(argc, argv);
    failures += runWebPlayer(argc, argv);
    return failures == 0 ? 0 : 1;
}
