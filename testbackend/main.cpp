// reelvane-testbackend: the local stand-in for the backend projects and the
// maker's web hosts, for scripts/run and manual checks.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "testbackend/sample_data.h"
#include "testbackend/test_backend.h"

namespace {

// A development secret, not the secret of any real deployment: with it the
// program issues the same keys on every run, so config/config.json can carry
// them. Each project signs with "<secret>.<project>".
constexpr const char* kDevelopmentSecret = "reelvane-local-development-jwt-secret-not-for-production";

// The signal handler only writes one byte into this pipe; a QSocketNotifier on the read end wakes
// the event loop, which then quits outside the handler.
int signalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    (void)!::write(signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
    // Posters and logos are drawn with QPainter and need fonts, which need a
    // GUI application; it never opens a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("reelvane-testbackend"));

    // One "email / password" line per sample account, shown in the --help text.
    QString accounts;
    for (const auto& a : testbackend::sampleAccounts())
        accounts += QStringLiteral("  %1 / %2\n").arg(QString::fromUtf8(a.email), QString::fromUtf8(a.password));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local stand-in for the Reelvane backend projects (catalogue, comments, anime: REST, auth,\n"
        "realtime, storage) and the maker's web site (/site) and web backend (/web), on one\n"
        "loopback port. For tests and development only.\n\n"
        "Keys: each project signs HS256 tokens with \"<jwt-secret>.<project>\". The default\n"
        "--jwt-secret is a fixed development value (\"%1\"),\n"
        "so the anon keys stay the same from run to run; --print-keys shows them.\n\n"
        "Sample accounts (with --sample):\n%2")
                                         .arg(QString::fromLatin1(kDevelopmentSecret), accounts));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 54321)."), QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption dataOption(QStringLiteral("data-dir"), QStringLiteral("Folder for the SQLite files (default: in memory)."), QStringLiteral("dir"));
    const QCommandLineOption sampleOption(QStringLiteral("sample"), QStringLiteral("Seed the sample catalogue when the databases are empty."));
    const QCommandLineOption mediaOption(QStringLiteral("media-dir"), QStringLiteral("Folder with sample_10s.mp4 and hls/ (default: ../media beside the program)."), QStringLiteral("dir"));
    const QCommandLineOption fontsOption(QStringLiteral("fonts-dir"), QStringLiteral("Folder whose files are served at /site/fonts/<file>."), QStringLiteral("dir"));
    const QCommandLineOption cdnOption(QStringLiteral("cdn-dir"), QStringLiteral("Folder whose files are served at /site/cdn/<file>."), QStringLiteral("dir"));
    const QCommandLineOption secretOption(QStringLiteral("jwt-secret"), QStringLiteral("Secret the keys and sessions are signed with (at least 32 characters)."), QStringLiteral("secret"), QString::fromLatin1(kDevelopmentSecret));
    const QCommandLineOption keysOption(QStringLiteral("print-keys"), QStringLiteral("Print the projects' anon and service keys as JSON and exit."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Do not print a line per request."));
    const QCommandLineOption generateOption(QStringLiteral("generate"), QStringLiteral("Add that many generated movies, series and anime at start."), QStringLiteral("count"));
    const QCommandLineOption controlOption(QStringLiteral("control"), QStringLiteral("Serve the control endpoints under /__control/ (faults, request log, settings, data; see README.md)."));
    const QCommandLineOption readyOption(QStringLiteral("ready-file"), QStringLiteral("Once listening, write the base address into this file (atomically)."), QStringLiteral("path"));
    parser.addOptions({portOption, dataOption, sampleOption, mediaOption, fontsOption, cdnOption, secretOption, keysOption, quietOption, generateOption,
                       controlOption, readyOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // toUInt rejects signs and non-digits; a number such as 70000 converts and is caught by the
    // range test. Bad arguments exit with 2, failures at run time with 1.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "reelvane-testbackend: --port must be a number from 0 to 65535\n");
        return 2;
    }
    const QByteArray secret = parser.value(secretOption).toUtf8();
    // The length counts UTF-8 bytes, so a character outside ASCII counts more than once.
    if (secret.size() < 32) {
        std::fprintf(stderr, "reelvane-testbackend: --jwt-secret must have at least 32 characters\n");
        return 2;
    }

    testbackend::TestBackend::Options options;
    options.port = static_cast<quint16>(port);
    options.dataDir = parser.value(dataOption);
    options.sampleData = parser.isSet(sampleOption);
    options.jwtSecret = secret;
    // The default resolves against the program's own folder, e.g. /opt/tb/bin gives /opt/tb/media.
    options.mediaDir = parser.isSet(mediaOption) ? parser.value(mediaOption)
                                                 : QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../media"));
    options.fontsDir = parser.value(fontsOption);
    options.cdnDir = parser.value(cdnOption);
    // With --print-keys no request lines are printed, so stdout holds only the key lines.
    options.printRequests = !parser.isSet(quietOption) && !parser.isSet(keysOption);
    options.control = parser.isSet(controlOption);
    if (parser.isSet(keysOption)) {
        // Keys depend only on the secret: listen anywhere, print, leave.
        options.port = 0;
        options.dataDir.clear();
        options.sampleData = false;
    }

    // A ready file left by an earlier run must not announce this one before it listens.
    const QString readyFile = parser.value(readyOption);
    // Removed before start() so the file only ever appears once this run listens.
    if (!readyFile.isEmpty()) QFile::remove(readyFile);

    testbackend::TestBackend backend(options);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "reelvane-testbackend: %s\n", qPrintable(error));
        return 1;
    }
    if (parser.isSet(keysOption)) {
        // One JSON object per line, one per project, with the anon and service_role keys.
        for (const char* p : {"catalogue", "comments", "anime"})
            std::printf("{\"project\":\"%s\",\"anon\":\"%s\",\"service_role\":\"%s\"}\n", p, qPrintable(backend.anonKey(QString::fromLatin1(p))),
                        qPrintable(backend.serviceKey(QString::fromLatin1(p))));
        return 0;
    }
    if (parser.isSet(generateOption)) {
        bool countOk = false;
        const int count = parser.value(generateOption).toInt(&countOk);
        // Accepts 0 through 1000000; the count is read only after the server has started.
        if (!countOk || count < 0 || count > 1000000) {
            std::fprintf(stderr, "reelvane-testbackend: --generate must be a number from 0 to 1000000\n");
            return 2;
        }
        backend.generateCatalogue(count);
    }
    std::fprintf(stderr, "reelvane-testbackend: listening on %s\n", qPrintable(backend.baseUrl().toString()));
    if (!readyFile.isEmpty()) {
        // Written whole or not at all: a runner that sees the file can read the address.
        QSaveFile ready(readyFile);
        // QSaveFile writes to a temporary file and commit() replaces the target in one step; any
        // failed step stops the program with 1.
        if (!ready.open(QIODevice::WriteOnly) || ready.write(backend.baseUrl().toString().toUtf8() + '\n') < 0 || !ready.commit()) {
            std::fprintf(stderr, "reelvane-testbackend: cannot write %s: %s\n", qPrintable(readyFile), qPrintable(ready.errorString()));
            return 1;
        }
    }

    // If the pipe cannot be created no handlers are installed and SIGINT and SIGTERM keep their
    // default behaviour.
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    const int code = QCoreApplication::exec();
    // The backend is stopped after the loop returns, and the ready file is removed so a runner
    // does not read the address of a server that is gone.
    backend.stop();
    if (!readyFile.isEmpty()) QFile::remove(readyFile);
    return code;
}
