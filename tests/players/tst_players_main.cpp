// The players' logic against fakes of the platform services.
#include <QApplication>
#include <QtTest>

int runPlayerRules(int argc, char** argv);
int runPlayerScreen(int argc, char** argv);
int runGestureOverlay(int argc, char** argv);
int runWebPlayer(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runPlayerRules(argc, argv);
    failures += runPlayerScreen(argc, argv);
    failures += runGestureOverlay(argc, argv);
    failures += runWebPlayer(argc, argv);
    return failures == 0 ? 0 : 1;
}
