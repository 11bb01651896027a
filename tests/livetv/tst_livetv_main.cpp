#include <QApplication>
#include <QtTest>

#include "tests/support/test_main.h"

int runLiveTvRules(int argc, char** argv);
int runLiveTvScreen(int argc, char** argv);

REELVANE_TEST_PROGRAM(tst_livetv) {
    QApplication app(argc, argv);
    int status = runLiveTvRules(argc, argv);
    status |= runLiveTvScreen(argc, argv);
    return status;
}
