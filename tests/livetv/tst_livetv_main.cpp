#include <QApplication>
#include <QtTest>

int runLiveTvRules(int argc, char** argv);
int runLiveTvScreen(int argc, char** argv);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = runLiveTvRules(argc, argv);
    status |= runLiveTvScreen(argc, argv);
    return status;
}
