// The help screens, the intro dialog and the side menu.
#include <QApplication>

int runHelpSupport(int argc, char** argv);
int runTutorials(int argc, char** argv);
int runSideMenu(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runHelpSupport(argc, argv);
    failures += runTutorials(argc, argv);
    failures += runSideMenu(argc, argv);
    return failures == 0 ? 0 : 1;
}
