#pragma once

// Several test programs of one area share one executable (one link and one
// code-generation step instead of one each). Each source registers its
// main() under its CTest name instead of defining main() itself, and the
// executable runs the program its first argument names, with the remaining
// arguments for QtTest:
//
//     tests/bin/ui_tests tst_ui_modal -v2 openAndClose
//
// One program per process, as before: each one still makes the application
// object it needs, and a crash or a leftover window stays in its own run.

#include <QtTest/qtest.h>

namespace testmain {

using Main = int (*)(int argc, char** argv);

// Adds `main` under `name`; true, for use in a static initialiser.
bool add(const char* name, Main main);

// The name of the program this process runs (for a program that starts
// itself again: the executable needs the name as its first argument).
const char* currentName();

}  // namespace testmain

// Starts a program's main(): REELVANE_TEST_PROGRAM(name) { ... return status; }
// with argc and argv as a main() sees them (the program's name taken out).
#define REELVANE_TEST_PROGRAM(name)                                                      \
    static int reelvane_test_main_##name(int argc, char** argv);                         \
    [[maybe_unused]] static const bool reelvane_test_added_##name =                      \
        ::testmain::add(#name, &reelvane_test_main_##name);                              \
    static int reelvane_test_main_##name(int argc, char** argv)

// What QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN do, as a
// registered program.
#define REELVANE_TEST_CLASS_MAIN(name, TestObject, ...)                                  \
    REELVANE_TEST_PROGRAM(name) {                                                        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();               \
        __VA_ARGS__                                                                      \
        TestObject tc;                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                       \
        return QTest::qExec(&tc, argc, argv);                                            \
    }

#define REELVANE_TEST_APP_SETUP(Application)                                             \
    Application app(argc, argv);                                                         \
    app.setAttribute(Qt::AA_Use96Dpi, true);

#if defined(QT_WIDGETS_LIB)
#include <QtWidgets/QApplication>
#define REELVANE_TEST_GUI_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QtGui/QGuiApplication>
#define REELVANE_TEST_GUI_APPLICATION QGuiApplication
#else
#define REELVANE_TEST_GUI_APPLICATION QCoreApplication
#endif

#define REELVANE_TEST_MAIN(name, TestObject) \
    REELVANE_TEST_CLASS_MAIN(name, TestObject, REELVANE_TEST_APP_SETUP(REELVANE_TEST_GUI_APPLICATION))
#define REELVANE_TEST_GUILESS_MAIN(name, TestObject) \
    REELVANE_TEST_CLASS_MAIN(name, TestObject, REELVANE_TEST_APP_SETUP(QCoreApplication))
#define REELVANE_TEST_APPLESS_MAIN(name, TestObject) REELVANE_TEST_CLASS_MAIN(name, TestObject)
