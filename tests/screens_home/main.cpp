#include <QApplication>

#include "tests/screens_home/home_test_support.h"
#include "ui/timing.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.1.0+2"));
    testlog::install();
    int failures = 0;
    for (const auto& run : hometest::runners()) failures += run(argc, argv);
    return failures == 0 ? 0 : 1;
}
