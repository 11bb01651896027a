/*
 * Runs a local fake backend on a thread of its own. An HTTP server hands each request to
 * BackendCore, which routes it by path prefix and then by project name to per-project REST,
 * catalogue auth, storage, the realtime websocket upgrade, or the web, site and media hosts.
 * TestBackend owns that thread and the core, and its calls that touch core state go through
 * onServer, which blocks the caller until the work has run on the backend thread. The server
 * consults three hooks set in init: an observer that appends to a capped log, a fault lookup that
 * returns the FaultAction to apply, and the router. start must succeed first; with no core,
 * onServer runs nothing and returns a default value.
 */
#include "testbackend/test_backend.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <memory>

#include "testbackend/auth_service.h"
#include "testbackend/build_paths.h"
#include "testbackend/control_api.h"
#include "testbackend/http_server.h"
#include "testbackend/jwt.h"
#include "testbackend/postgrest.h"
#include "testbackend/project_db.h"
#include "testbackend/realtime_service.h"
#include "testbackend/sample_data.h"
#include "testbackend/storage_service.h"
#include "testbackend/web_hosts.h"

namespace testbackend {

// ------------------------------------------------------------ small types

QByteArray LoggedRequest::header(const QByteArray& name) const {
    // Header names match case-insensitively and the first match wins. A missing header returns an
    // empty array, so it looks the same as a header sent with an empty value.
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return {};
}

// Query keys match case-sensitively and the first match wins; a missing key gives a null QString.
QString LoggedRequest::queryValue(const QString& key) const {
    for (const auto& q : query)
        if (q.first == key) return q.second;
    return {};
}

// Returns a modified copy so calls can be chained; a repeated name is appended again rather than
// replacing the earlier entry.
Fault Fault::withHeader(const QByteArray& name, const QByteArray& value) const {
    Fault f = *this;
    f.headers.append({name, value});
    return f;
}

// A Delay carries its wait in delayMs and has status 0 and no body.
Fault Fault::delay(int ms) { return Fault{Kind::Delay, ms, 0, {}, {}, {}}; }
// Copies the fault and replaces only delayMs, keeping its kind, status and body.
Fault Fault::after(int ms) const {
    Fault f = *this;
    f.delayMs = ms;
    return f;
}
// The status, body and content type given here are passed through unchanged into the FaultAction.
Fault Fault::withStatus(int status, const QByteArray& body, const QByteArray& contentType) {
    return Fault{Kind::Status, 0, status, body, contentType, {}};
}
// MalformedBody, CutMidBody and SlowBody default to status 200; SlowBody stores its ms in delayMs.
Fault Fault::malformedBody() { return Fault{Kind::MalformedBody, 0, 200, {}, {}, {}}; }
Fault Fault::cutMidBody() { return Fault{Kind::CutMidBody, 0, 200, {}, {}, {}}; }
// NeverAnswer has status 0 and no delay.
Fault Fault::neverAnswer() { return Fault{Kind::NeverAnswer, 0, 0, {}, {}, {}}; }
Fault Fault::slowBody(int ms) { return Fault{Kind::SlowBody, ms, 200, {}, {}, {}}; }

// init builds one Project per entry, in this order; "/" and "/health" report this same list.
static const QStringList kProjects{QStringLiteral("catalogue"), QStringLiteral("comments"), QStringLiteral("anime")};

// Control paths skip logging and faults and go straight to the control handler, but only while a
// control handler is set (see isControl).
static bool isControlPath(const QString& path) { return path.startsWith(QLatin1String("/__control/")); }

static bool pathMatches(const QString& pattern, const QString& path) {
    if (pattern.endsWith(QLatin1Char('*'))) return path.startsWith(pattern.left(pattern.size() - 1));
    return path == pattern;
}

// ------------------------------------------------------------ the core

// Everything that runs on the backend's thread.
class BackendCore : public QObject {
public:
    // Members are destroyed in reverse order, so storage and rest go before the db that they were
    // constructed with a reference to.
    struct Project {
        QString name;
        QByteArray secret;
        QString anonKey, serviceKey;
        std::unique_ptr<ProjectDb> db;
        std::unique_ptr<RestEngine> rest;
        std::unique_ptr<StorageService> storage;
    };
    // remaining counts matches left: a positive value is decremented and the rule is removed when
    // it reaches zero, while -1 never counts down. An empty method matches every method.
    struct FaultRule {
        QString pattern;
        QByteArray method;
        Fault fault;
        int remaining = -1;
    };

    TestBackend::Options options;
    QByteArray baseSecret;
    QString base;
    std::unique_ptr<HttpServer> server;
    // projects gives lookup by name through raw pointers; owned holds the same objects. init fills
    // both together and shutdown clears both.
    QHash<QString, Project*> projects;
    std::vector<std::unique_ptr<Project>> owned;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<RealtimeService> realtime;
    std::unique_ptr<WebHosts> web;
    // faultFor scans from the end, so a rule added later overrides earlier rules that match the
    // same request.
    QList<FaultRule> faults;
    QList<LoggedRequest> log;
    std::function<HttpResponse(const HttpRequest&)> control;  // set when Options::control is on
    // Upper bound on log entries; record drops the oldest entries beyond it.
    static constexpr qsizetype kMaxLoggedRequests = 20000;

    // Each project's secret is the base secret plus "." plus the project name, for example "abc"
    // and "anime" give "abc.anime". A token signed for one project therefore fails verification in
    // another.
    static QByteArray projectSecret(const QByteArray& base, const QString& project) { return base + '.' + project.toUtf8(); }

    // The role claim set here is what restContext later reads to choose the AccessContext role.
    // The key verifies only against the project secret it was signed with.
    static QString key(const QByteArray& secret, const QString& project, const char* role) {
        // Fixed times, so that the same secret always gives the same keys.
        const QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("supabase")},
                                 {QStringLiteral("ref"), project},
                                 {QStringLiteral("role"), QString::fromLatin1(role)},
                                 {QStringLiteral("iat"), 1765000000},
                                 {QStringLiteral("exp"), 2080000000}};
        return QString::fromLatin1(jwt::sign(claims, secret));
    }

    // Builds the server, every project, then auth, realtime and web, and finally the hooks. It
    // returns false with *error set if listening or opening a database fails; start then calls
    // stop to tear down whatever was already built.
    bool init(const TestBackend::Options& o, QString* error) {
        options = o;
        baseSecret = o.jwtSecret;
        // Without a configured secret, each start gets 24 random bytes, hex-encoded behind a fixed
        // prefix, so keys and tokens differ between runs.
        if (baseSecret.isEmpty()) {
            QByteArray random(24, Qt::Uninitialized);
            for (auto& b : random) b = static_cast<char>(QRandomGenerator::system()->bounded(256));
            baseSecret = "test-backend-" + random.toHex();
        }
        server = std::make_unique<HttpServer>();
        if (!server->listen(QHostAddress::LocalHost, o.port)) {
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(o.port);
            return false;
        }
        // base uses the port the server actually bound rather than o.port.
        base = QStringLiteral("http://127.0.0.1:%1").arg(server->port());
        // The tag goes into every connection name, so two backends in one process never share a
        // database connection name.
        const QString connectionTag = QUuid::createUuid().toString(QUuid::Id128);
        // With no dataDir, ProjectDb gets an empty file path. Otherwise each project uses
        // "<name>.sqlite" inside dataDir, and the directory is created if it is missing.
        if (!o.dataDir.isEmpty()) QDir().mkpath(o.dataDir);
        for (const QString& name : kProjects) {
            auto p = std::make_unique<Project>();
            p->name = name;
            p->secret = projectSecret(baseSecret, name);
            p->anonKey = key(p->secret, name, "anon");
            p->serviceKey = key(p->secret, name, "service_role");
            p->db = std::make_unique<ProjectDb>(*schemaFor(name),
                                                o.dataDir.isEmpty() ? QString() : QDir(o.dataDir).filePath(name + QStringLiteral(".sqlite")),
                                                QStringLiteral("testbackend-%1-%2").arg(name, connectionTag));
            if (!p->db->open(error)) return false;
            Project* raw = p.get();
            // Only catalogue row changes are forwarded to realtime. The null check covers the time
            // before realtime exists and after shutdown has reset it.
            p->rest = std::make_unique<RestEngine>(*p->db, [this](const QString& project, const QList<RowChange>& changes) {
                if (project == QLatin1String("catalogue") && realtime) realtime->publish(changes);
            });
            // Only catalogue and anime get storage. Catalogue's "avatars" bucket is public, capped
            // at 5 MiB, accepts only image/ types and requires the owner folder. Anime's
            // "tutorial" bucket is public, capped at 200 MiB and accepts any type; comments has no
            // storage.
            if (name == QLatin1String("catalogue"))
                p->storage = std::make_unique<StorageService>(
                    *p->db, p->secret,
                    QList<StorageService::Bucket>{{QStringLiteral("avatars"), true, 5 * 1024 * 1024, {QStringLiteral("image/")}, true}});
            else if (name == QLatin1String("anime"))
                p->storage = std::make_unique<StorageService>(
                    *p->db, p->secret, QList<StorageService::Bucket>{{QStringLiteral("tutorial"), true, 200 * 1024 * 1024, {}, false}});
            projects.insert(name, raw);
            owned.push_back(std::move(p));
        }
        Project* catalogue = projects.value(QStringLiteral("catalogue"));
        // Auth runs on the catalogue database and secret, so the tokens it issues verify in
        // catalogue REST and in realtime.
        auth = std::make_unique<AuthService>(*catalogue->db, catalogue->secret);
        auth->settings().issuer = base + QStringLiteral("/catalogue/auth/v1");
        auth->settings().siteUrl = base + QStringLiteral("/site");
        // Realtime asks canSee before delivering a row, so subscribers only get rows that the
        // catalogue select policy lets them read.
        realtime = std::make_unique<RealtimeService>(
            catalogueSchema(), catalogue->secret,
            [this](const QString& table, const RowValues& row, const AccessContext& ctx) { return canSee(table, row, ctx); });
        web = std::make_unique<WebHosts>(*auth, [this](const QString& kind, const QString& id) { return titleFor(kind, id); });
        web->setBaseUrl(base);
        // Empty media or CDN directories fall back to the build paths; the fonts directory has no
        // such fallback.
        QString media = o.mediaDir;
        if (media.isEmpty()) media = buildpaths::mediaDir();
        web->setMediaDir(media);
        web->setFontsDir(o.fontsDir);
        QString cdn = o.cdnDir;
        if (cdn.isEmpty()) cdn = buildpaths::cdnDir();
        web->setCdnDir(cdn);
        // This must follow setMediaDir, because registerTutorial reads web->mediaDir().
        registerTutorial();

        server->setHandler([this](const HttpRequest& req) { return route(req); });
        server->setFaultLookup([this](const HttpRequest& req) { return faultFor(req); });
        server->setRequestObserver([this](const HttpRequest& req) { record(req); });
        // Only the realtime websocket path, with or without a trailing slash, is upgraded; any
        // other upgrade request gets the same JSON 404 as an unknown route.
        server->setUpgradeHandler([this](const HttpRequest& req, QTcpSocket* socket) -> std::optional<HttpResponse> {
            const QString path = req.decodedPath();
            if (path == QLatin1String("/catalogue/realtime/v1/websocket") || path == QLatin1String("/catalogue/realtime/v1/websocket/"))
                return realtime->upgrade(req, socket);
            return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
        });

        // Seeding happens only when premium_movies is empty, so a persistent dataDir is not seeded
        // twice.
        if (o.sampleData && catalogueIsEmpty()) seed();
        return true;
    }

    // Registers the sample video as a file-backed object in the anime "tutorial" bucket. If the
    // media directory is unset or the file is absent, it silently does nothing.
    void registerTutorial() {
        const QString file = QDir(web->mediaDir()).filePath(QStringLiteral("sample_10s.mp4"));
        if (!web->mediaDir().isEmpty() && QFileInfo::exists(file))
            projects.value(QStringLiteral("anime"))->storage->putFileObject(QStringLiteral("tutorial"), QStringLiteral("lv_0_20260105120740.mp4"), file, "video/mp4");
    }

    // A failed count query counts as not empty, which makes init skip seeding.
    bool catalogueIsEmpty() {
        const auto r = projects.value(QStringLiteral("catalogue"))->db->exec(QStringLiteral("SELECT count(*) FROM \"premium_movies\""));
        return r.ok && r.rows.value(0).value(0).toLongLong() == 0;
    }

    // Realtime sockets and the listener close first so that no request reaches services being
    // destroyed. web goes before auth because it was built with a reference to auth, and auth goes
    // before the projects whose catalogue database it uses.
    void shutdown() {
        if (realtime) realtime->closeAll();
        if (server) server->close();
        server.reset();
        realtime.reset();
        web.reset();
        auth.reset();
        projects.clear();
        owned.clear();
    }

    // A service-role context with no user id, used for seeding and for direct inserts and selects.
    static AccessContext service() {
        AccessContext c;
        c.role = AccessContext::Role::Service;
        return c;
    }

    // insert warns when rows were given but none came back. createUser makes confirmed email users
    // and returns their id, which is empty on failure.
    SampleSink sink() {
        SampleSink s;
        s.insert = [this](const QString& project, const QString& table, const QJsonArray& rows) {
            PgError e;
            const QJsonArray out = projects.value(project)->rest->insert(table, rows, service(), &e);
            if (out.isEmpty() && !rows.isEmpty()) qWarning("testbackend: seeding %s.%s failed: %s", qPrintable(project), qPrintable(table), qPrintable(e.message));
            return out;
        };
        s.createUser = [this](const QString& email, const QString& password, const QJsonObject& meta) {
            QString err;
            return auth->createUser(email, password, meta, true, QStringLiteral("email"), &err).id;
        };
        return s;
    }

    void seed() { seedSampleCatalogue(sink(), base); }

    // New ids continue after the current maximum but never start below 100000: a maximum of 42
    // starts at 100000, and a maximum of 100500 starts at 100501.
    void generate(int count) {
        const auto r = projects.value(QStringLiteral("catalogue"))->db->exec(QStringLiteral("SELECT COALESCE(MAX(\"id\"), 0) FROM \"premium_movies\""));
        const int first = static_cast<int>(r.rows.value(0).value(0).toLongLong()) + 1;
        generateTitles(sink(), base, count, std::max(first, 100000));
    }

    void generateAllKinds(int count) {
        generate(count);
        // Series and anime take their first id from the maximum over premium_series, worked out
        // separately from the movies.
        const auto r = projects.value(QStringLiteral("catalogue"))->db->exec(QStringLiteral("SELECT COALESCE(MAX(\"id\"), 0) FROM \"premium_series\""));
        const int first = static_cast<int>(r.rows.value(0).value(0).toLongLong()) + 1;
        generateSeriesAndAnime(sink(), base, count, std::max(first, 100000));
    }

    // Maps a kind to a project, table, title column and key column; an unknown kind returns an
    // empty string. The key is cast to text so that a string id matches an integer key;
    // identifiers are quoted and the id is bound.
    QString titleFor(const QString& kind, const QString& id) {
        QString project = QStringLiteral("catalogue"), table, column = QStringLiteral("titulo"), key = QStringLiteral("id");
        if (kind == QLatin1String("movie")) table = QStringLiteral("premium_movies");
        else if (kind == QLatin1String("series")) table = QStringLiteral("premium_series");
        else if (kind == QLatin1String("oldmovie")) project = QStringLiteral("comments"), table = QStringLiteral("peliculas");
        else if (kind == QLatin1String("oldseries")) project = QStringLiteral("comments"), table = QStringLiteral("series");
        else if (kind == QLatin1String("anime")) project = QStringLiteral("anime"), table = QStringLiteral("anime"), column = QStringLiteral("title"), key = QStringLiteral("anime_id");
        else return {};
        const auto r = projects.value(project)->db->exec(
            QStringLiteral("SELECT %1 FROM %2 WHERE CAST(%3 AS TEXT) = ?").arg(ProjectDb::quoteIdent(column), ProjectDb::quoteIdent(table), ProjectDb::quoteIdent(key)), {id});
        return r.ok && !r.rows.isEmpty() ? r.rows[0][0].toString() : QString();
    }

    // Re-reads the row by its primary key under the table's select policy for ctx and reports
    // whether it is still visible. Primary-key binds come first and the policy binds after them,
    // matching the placeholder order in the SQL.
    bool canSee(const QString& table, const RowValues& row, const AccessContext& ctx) {
        Project* p = projects.value(QStringLiteral("catalogue"));
        const TableDef* t = p->db->schema().table(table);
        const SqlFragment policy = rules::usingClause(p->name, table, TableOp::Select, ctx, QStringLiteral("t0"));
        QStringList conds;
        QVariantList binds;
        for (const QString& pk : t->primaryKey) {
            conds << QStringLiteral("t0.") + ProjectDb::quoteIdent(pk) + QStringLiteral(" = ?");
            binds << row.value(pk);
        }
        binds << policy.binds;
        const auto r = p->db->exec(QStringLiteral("SELECT 1 FROM %1 AS t0 WHERE %2 AND (%3)").arg(ProjectDb::quoteIdent(table), conds.join(QStringLiteral(" AND ")), policy.sql), binds);
        return r.ok && !r.rows.isEmpty();
    }

    bool isControl(const HttpRequest& req) const { return control && isControlPath(req.decodedPath()); }

    // Keeps the decoded path, both the raw and the parsed query, the headers, the body and the UTC
    // arrival time; control requests are never logged.
    void record(const HttpRequest& req) {
        if (isControl(req)) return;
        LoggedRequest l;
        l.method = req.method;
        l.path = req.decodedPath();
        l.rawQuery = req.rawQuery;
        l.query = decodeQuery(req.rawQuery);
        l.headers = req.headers;
        l.body = req.body;
        l.receivedAt = QDateTime::currentDateTimeUtc();
        log.append(l);
        // A long-running program must not grow without end: keep the newest.
        if (log.size() > kMaxLoggedRequests) log.remove(0, log.size() - kMaxLoggedRequests);
    }

    // Two built-in paths come first: one never answers and one waits 6000 ms. After that, rules
    // are tried newest first and the first match wins. A default FaultAction is returned for
    // control paths and when nothing matches.
    FaultAction faultFor(const HttpRequest& req) {
        const QString path = req.decodedPath();
        FaultAction a;
        if (isControl(req)) return a;
        if (path == QLatin1String("/media/embed/hang")) {
            a.kind = FaultAction::Kind::NeverAnswer;
            return a;
        }
        if (path == QLatin1String("/site/api/channels/slow")) {
            a.kind = FaultAction::Kind::Delay;
            a.delayMs = 6000;
            return a;
        }
        for (int i = faults.size() - 1; i >= 0; --i) {
            FaultRule& rule = faults[i];
            if (!pathMatches(rule.pattern, path) || (!rule.method.isEmpty() && rule.method != req.method)) continue;
            switch (rule.fault.kind) {
            case Fault::Kind::Delay: a.kind = FaultAction::Kind::Delay; break;
            case Fault::Kind::Status: a.kind = FaultAction::Kind::Status; break;
            case Fault::Kind::MalformedBody: a.kind = FaultAction::Kind::MalformedBody; break;
            case Fault::Kind::CutMidBody: a.kind = FaultAction::Kind::CutMidBody; break;
            case Fault::Kind::NeverAnswer: a.kind = FaultAction::Kind::NeverAnswer; break;
            case Fault::Kind::SlowBody: a.kind = FaultAction::Kind::SlowBody; break;
            }
            a.delayMs = rule.fault.delayMs;
            a.status = rule.fault.status;
            a.body = rule.fault.body;
            a.contentType = rule.fault.contentType;
            a.headers = rule.fault.headers;
            // For example, remaining 1 becomes 0 and the rule is removed; -1 is never decremented.
            // Removing at i is fine because the loop returns right after.
            if (rule.remaining > 0 && --rule.remaining == 0) faults.removeAt(i);
            if (options.printRequests) std::fprintf(stderr, "%s %s (injected fault)\n", req.method.constData(), qPrintable(path));
            return a;
        }
        return a;
    }

    // Gateway refusals are 401 responses with a JSON message and hint.
    static HttpResponse gatewayError(const char* message, const char* hint) {
        return HttpResponse::json(401, QJsonDocument(QJsonObject{{QStringLiteral("message"), QString::fromUtf8(message)},
                                                                 {QStringLiteral("hint"), QString::fromUtf8(hint)}})
                                           .toJson(QJsonDocument::Compact));
    }

    // The gateway in front of REST and auth: a known key of this project.
    std::optional<HttpResponse> checkApiKey(const HttpRequest& req, const Project& p, QByteArray* found = nullptr) {
        // The apikey header takes priority; without it, the apikey query parameter is used, the
        // last one winning if it appears more than once. Only this project's anon or service key
        // passes, so another project's key is refused.
        QByteArray key = req.header("apikey");
        if (key.isEmpty())
            for (const auto& [k, v] : decodeQuery(req.rawQuery))
                if (k == QLatin1String("apikey")) key = v.toUtf8();
        if (key.isEmpty()) return gatewayError("No API key found in request", "No `apikey` request header or url param was found.");
        if (key != p.anonKey.toLatin1() && key != p.serviceKey.toLatin1())
            return gatewayError("Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
        if (found) *found = key;
        return std::nullopt;
    }

    // Who a REST request runs as: the bearer token, or the key when none is sent.
    std::optional<HttpResponse> restContext(const HttpRequest& req, const Project& p, const QByteArray& apiKey, AccessContext& ctx) {
        // With no Authorization header, the apikey itself is verified as the token, so the request
        // runs with the key's role.
        QByteArray token = apiKey;
        const QByteArray auth = req.header("Authorization");
        if (!auth.isEmpty()) {
            // The "Bearer " prefix is matched case-insensitively; any other scheme is refused with
            // PGRST301.
            if (auth.size() < 7 || auth.left(7).toLower() != "bearer ") {
                PgError e{401, QStringLiteral("PGRST301"), QStringLiteral("JWT cryptographic operation failed")};
                return RestEngine::errorResponse(e);
            }
            token = auth.mid(7).trimmed();
        }
        if (token.isEmpty()) {
            PgError e{401, QStringLiteral("PGRST301"), QStringLiteral("Empty JWT is sent in Authorization header")};
            return RestEngine::errorResponse(e);
        }
        const jwt::Verified v = jwt::verify(token, p.secret, QDateTime::currentSecsSinceEpoch());
        if (!v.ok()) {
            // Expired and not-yet-valid tokens get PGRST303 and any other verification failure
            // gets PGRST301; both carry a WWW-Authenticate header with the reason.
            PgError e{401, v.status == jwt::Status::Expired || v.status == jwt::Status::NotYetValid ? QStringLiteral("PGRST303") : QStringLiteral("PGRST301"), v.error};
            HttpResponse r = RestEngine::errorResponse(e);
            r.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"" + v.error.toUtf8() + "\"");
            return r;
        }
        // A token with no role claim runs as anon; a role outside the three known ones is refused
        // with 22023.
        const QString role = v.claims.value(QStringLiteral("role")).toString(QStringLiteral("anon"));
        if (role == QLatin1String("anon")) ctx.role = AccessContext::Role::Anon;
        else if (role == QLatin1String("authenticated")) ctx.role = AccessContext::Role::Authenticated;
        else if (role == QLatin1String("service_role")) ctx.role = AccessContext::Role::Service;
        else {
            PgError e{401, QStringLiteral("22023"), QStringLiteral("role \"%1\" does not exist").arg(role)};
            return RestEngine::errorResponse(e);
        }
        ctx.uid = v.claims.value(QStringLiteral("sub")).toString();
        ctx.claims = v.claims;
        return std::nullopt;
    }

    // Control requests bypass dispatch and the per-request stderr line.
    HttpResponse route(const HttpRequest& req) {
        if (isControl(req)) return control(req);
        HttpResponse r = dispatch(req);
        if (options.printRequests) std::fprintf(stderr, "%s %s %d\n", req.method.constData(), qPrintable(req.decodedPath()), r.status);
        return r;
    }

    // The site, web, media and health paths are checked before the project lookup. The handlers
    // get the rest of the path with its leading slash, for example "/site/x" becomes "/x" and
    // "/site" becomes "".
    HttpResponse dispatch(const HttpRequest& req) {
        const QString path = req.decodedPath();
        if (path == QLatin1String("/site") || path.startsWith(QLatin1String("/site/"))) return web->site(req, path.mid(5));
        if (path.startsWith(QLatin1String("/web/"))) return web->web(req, path.mid(4));
        if (path.startsWith(QLatin1String("/media/"))) return web->media(req, path.mid(6));
        if (path == QLatin1String("/") || path == QLatin1String("/health"))
            return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("reelvane-testbackend")},
                                                                     {QStringLiteral("projects"), QJsonArray::fromStringList(kProjects)}})
                                               .toJson(QJsonDocument::Compact));
        // The first path segment is the project: "/catalogue/rest/v1/movies" gives "catalogue",
        // rest "/rest/v1/movies", and REST sub-path "movies".
        const QString projectName = path.section(QLatin1Char('/'), 1, 1);
        Project* p = projects.value(projectName);
        if (!p) return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
        const QString rest = path.mid(projectName.size() + 1);
        if (rest.startsWith(QLatin1String("/rest/v1/"))) {
            QByteArray apiKey;
            if (auto refused = checkApiKey(req, *p, &apiKey)) return *refused;
            AccessContext ctx;
            if (auto refused = restContext(req, *p, apiKey, ctx)) return *refused;
            return p->rest->handle(req, rest.mid(9), ctx);
        }
        // Auth exists only under catalogue. authorize, callback and verify are served without an
        // apikey; every other auth path needs one.
        if (rest.startsWith(QLatin1String("/auth/v1/")) && projectName == QLatin1String("catalogue")) {
            const QString sub = rest.mid(9);
            static const QStringList open{QStringLiteral("authorize"), QStringLiteral("callback"), QStringLiteral("verify")};
            if (!open.contains(sub))
                if (auto refused = checkApiKey(req, *p)) return *refused;
            return auth->handle(req, sub);
        }
        if (rest.startsWith(QLatin1String("/storage/v1/")) && p->storage) {
            // When the raw path starts with the expected prefix, storage gets the undecoded
            // remainder, so percent-encoded object names reach it unchanged; otherwise it gets the
            // decoded remainder.
            const QByteArray rawPrefix = "/" + projectName.toUtf8() + "/storage/v1/";
            const QString rawSub = req.path.startsWith(rawPrefix) ? QString::fromUtf8(req.path.mid(rawPrefix.size())) : rest.mid(12);
            return p->storage->handle(req, rawSub);
        }
        // The realtime prefix over plain HTTP is answered with 400 rather than 404.
        if (rest.startsWith(QLatin1String("/realtime/v1/")))
            return HttpResponse::json(400, R"({"error":"This endpoint expects a WebSocket upgrade"})");
        return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
    }
};

// ------------------------------------------------------------ the API

namespace {

// Runs f on the backend's thread and waits for it; on that thread already
// (the control endpoints) it simply calls f.
template <class F>
auto onServer(BackendCore* core, F&& f) -> decltype(f()) {
    using R = decltype(f());
    // On the backend thread the call runs directly, since a blocking queued call to one's own
    // thread would wait forever.
    if (core && QThread::currentThread() == core->thread()) return f();
    if constexpr (std::is_void_v<R>) {
        if (core) QMetaObject::invokeMethod(core, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        // R must be default-constructible; with no core, this default is returned.
        R result{};
        if (core) QMetaObject::invokeMethod(core, std::forward<F>(f), Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

}  // namespace

TestBackend::TestBackend() : TestBackend(Options{}) {}
TestBackend::TestBackend(Options options) : m_options(std::move(options)) {}
TestBackend::~TestBackend() { stop(); }

// Calling start again while running returns true without doing anything. The core is moved to the
// new thread before that thread starts, and init then runs on it.
bool TestBackend::start(QString* error) {
    if (m_core) return true;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("testbackend"));
    m_core = new BackendCore;
    m_core->moveToThread(m_thread);
    m_thread->start();
    QString why;
    const Options options = m_options;
    BackendCore* core = m_core;
    // The control handler is set before init creates the server, so no request can read it while
    // it is being assigned.
    if (options.control) core->control = [this](const HttpRequest& req) { return handleControl(*this, req); };
    const bool ok = onServer(m_core, [core, options, &why] { return core->init(options, &why); });
    if (!ok) {
        if (error) *error = why;
        // stop tears down whatever init already built before it failed.
        stop();
        return false;
    }
    // Caches the bound port so that port() and the URL getters need no cross-thread call.
    m_port = onServer(m_core, [core] { return core->server->port(); });
    return true;
}

// Shuts the services down on the backend thread, then stops and joins that thread. Only after the
// join are the core and thread deleted from the caller's side; port() reads 0 again afterwards.
void TestBackend::stop() {
    if (!m_core) return;
    BackendCore* core = m_core;
    onServer(m_core, [core] { core->shutdown(); });
    m_thread->quit();
    m_thread->wait();
    delete m_core;
    delete m_thread;
    m_core = nullptr;
    m_thread = nullptr;
    m_port = 0;
}

bool TestBackend::isRunning() const { return m_core != nullptr; }
quint16 TestBackend::port() const { return m_port; }
// The URLs are built from the cached port, so before start they point at port 0.
QUrl TestBackend::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
QUrl TestBackend::projectUrl(const QString& project) const { return QUrl(baseUrl().toString() + QLatin1Char('/') + project); }
QUrl TestBackend::siteUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/site")); }
QUrl TestBackend::webUrl() const { return QUrl(baseUrl().toString() + QStringLiteral("/web")); }
QUrl TestBackend::mediaUrl(const QString& path) const { return QUrl(baseUrl().toString() + QStringLiteral("/media/") + path); }
QUrl TestBackend::realtimeUrl() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/catalogue/realtime/v1/websocket").arg(m_port));
}

// An unknown project, or a stopped backend, gives an empty key.
QString TestBackend::anonKey(const QString& project) const {
    return onServer(m_core, [core = m_core, project] { return core->projects.contains(project) ? core->projects.value(project)->anonKey : QString(); });
}
QString TestBackend::serviceKey(const QString& project) const {
    return onServer(m_core, [core = m_core, project] { return core->projects.contains(project) ? core->projects.value(project)->serviceKey : QString(); });
}
QByteArray TestBackend::jwtSecret(const QString& project) const {
    return onServer(m_core, [core = m_core, project] { return core->projects.contains(project) ? core->projects.value(project)->secret : QByteArray(); });
}

// The returned User echoes the password that was passed in. On failure its id is empty, err is
// filled and a warning is printed.
TestBackend::User TestBackend::createUser(const QString& email, const QString& password, const QJsonObject& meta, bool confirmed,
                                          QString* error) {
    QString err;
    User user = onServer(m_core, [core = m_core, email, password, meta, confirmed, &err] {
        const auto u = core->auth->createUser(email, password, meta, confirmed, QStringLiteral("email"), &err);
        if (u.id.isEmpty()) qWarning("testbackend: createUser failed: %s", qPrintable(err));
        return User{u.id, u.email, password};
    });
    if (error) *error = err;
    return user;
}
// The error text from sessionFor is thrown away; callers see only the returned object.
QJsonObject TestBackend::signIn(const QString& email) {
    return onServer(m_core, [core = m_core, email] {
        QString err;
        return core->auth->sessionFor(email, &err);
    });
}
// Empty when signIn returns no access_token.
QString TestBackend::accessToken(const QString& email) { return signIn(email).value(QStringLiteral("access_token")).toString(); }
bool TestBackend::confirmUser(const QString& email) {
    return onServer(m_core, [core = m_core, email] { return core->auth->confirmUser(email); });
}
void TestBackend::setEmailConfirmationRequired(bool required) {
    onServer(m_core, [core = m_core, required] { core->auth->settings().confirmationRequired = required; });
}
void TestBackend::setAccessTokenLifetime(int seconds) {
    onServer(m_core, [core = m_core, seconds] { core->auth->settings().accessTokenLifetime = seconds; });
}
void TestBackend::setEmailResendInterval(int seconds) {
    onServer(m_core, [core = m_core, seconds] { core->auth->settings().emailResendInterval = seconds; });
}
void TestBackend::setGoogleAccount(const QString& email, const QJsonObject& meta) {
    onServer(m_core, [core = m_core, email, meta] {
        core->auth->settings().googleEmail = email;
        core->auth->settings().googleMetadata = meta;
    });
}

void TestBackend::dropRealtimeSockets() { onServer(m_core, [core = m_core] { core->realtime->dropAllSockets(); }); }
void TestBackend::publishRealtimeRaw(const QString& table, const QJsonObject& data) {
    onServer(m_core, [core = m_core, table, data] { core->realtime->publishRaw(table, data); });
}
void TestBackend::publishRealtimeText(const QString& table, const QByteArray& text) {
    onServer(m_core, [core = m_core, table, text] { core->realtime->publishText(table, text); });
}
int TestBackend::realtimeSocketCount() const { return onServer(m_core, [core = m_core] { return core->realtime->socketCount(); }); }
int TestBackend::realtimeChannelCount() const { return onServer(m_core, [core = m_core] { return core->realtime->joinedChannelCount(); }); }
void TestBackend::setRealtimeHeartbeatReplies(bool on) { onServer(m_core, [core = m_core, on] { core->realtime->setHeartbeatReplies(on); }); }
void TestBackend::setRealtimeIdleTimeout(int ms) { onServer(m_core, [core = m_core, ms] { core->realtime->setIdleTimeoutMs(ms); }); }

// An unknown project sets err; an empty result for a non-empty input means the insert failed, and
// err then holds code and message.
QJsonArray TestBackend::insertRows(const QString& project, const QString& table, const QJsonArray& rows, QString* error) {
    QString err;
    const QJsonArray out = onServer(m_core, [core = m_core, project, table, rows, &err] {
        if (!core->projects.contains(project)) {
            err = QStringLiteral("no project %1").arg(project);
            return QJsonArray();
        }
        PgError e;
        QJsonArray r = core->projects.value(project)->rest->insert(table, rows, BackendCore::service(), &e);
        if (r.isEmpty() && !rows.isEmpty()) err = e.code + QStringLiteral(": ") + e.message;
        return r;
    });
    if (error) *error = err;
    return out;
}
// At(0) of an empty array is undefined, so a failed insert comes back as an empty object.
QJsonObject TestBackend::insertRow(const QString& project, const QString& table, const QJsonObject& row, QString* error) {
    return insertRows(project, table, QJsonArray{row}, error).at(0).toObject();
}
// query is passed to the REST select as its query string. An unknown project returns an empty
// array with no error text.
QJsonArray TestBackend::rows(const QString& project, const QString& table, const QString& query, QString* error) {
    QString err;
    const QByteArray json = onServer(m_core, [core = m_core, project, table, query, &err] {
        if (!core->projects.contains(project)) return QByteArray();
        PgError e;
        const QByteArray r = core->projects.value(project)->rest->select(table, query.toUtf8(), BackendCore::service(), &e);
        if (!e.code.isEmpty()) err = e.code + QStringLiteral(": ") + e.message;
        return r;
    });
    if (error) *error = err;
    return QJsonDocument::fromJson(json).array();
}
QJsonArray TestBackend::sql(const QString& project, const QString& statement, const QVariantList& binds, QString* error) {
    QString err;
    const QJsonArray out = onServer(m_core, [core = m_core, project, statement, binds, &err] {
        QJsonArray result;
        if (!core->projects.contains(project)) {
            err = QStringLiteral("no project %1").arg(project);
            return result;
        }
        // Runs the statement as given with its binds; each result row becomes a JSON array in
        // column order.
        const auto r = core->projects.value(project)->db->exec(statement, binds);
        if (!r.ok) err = r.error;
        for (const auto& row : r.rows) {
            QJsonArray a;
            // A NULL is null, not the empty text a null QVariant of type QString would give.
            for (const QVariant& v : row) a.append(v.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue::fromVariant(v));
            result.append(a);
        }
        return result;
    });
    if (error) *error = err;
    return out;
}
// Empties every project database, every storage and auth. Fault rules and the request log are left
// unchanged, and no sample data is seeded again.
void TestBackend::clearData() {
    onServer(m_core, [core = m_core] {
        for (BackendCore::Project* p : std::as_const(core->projects)) {
            p->db->clear();
            if (p->storage) p->storage->clear();
        }
        core->auth->clear();
    });
}
void TestBackend::seedSample() { onServer(m_core, [core = m_core] { core->seed(); }); }
void TestBackend::generateTitles(int count) { onServer(m_core, [core = m_core, count] { core->generate(count); }); }
void TestBackend::generateCatalogue(int count) {
    onServer(m_core, [core = m_core, count] { core->generateAllKinds(count); });
}
QByteArray TestBackend::storedObject(const QString& project, const QString& bucket, const QString& path) const {
    return onServer(m_core, [core = m_core, project, bucket, path] {
        BackendCore::Project* p = core->projects.value(project);
        return p && p->storage ? p->storage->objectData(bucket, path) : QByteArray();
    });
}

// The cast assumes that ChannelList and ChannelListVariant list their values in the same order.
void TestBackend::setChannelList(ChannelList variant) {
    onServer(m_core, [core = m_core, variant] { core->web->setChannelList(static_cast<ChannelListVariant>(variant)); });
}

// times 0 adds nothing, a positive number limits the matches, and a negative number never runs
// out. The new rule is appended, so it overrides older rules that match the same path.
void TestBackend::setFault(const QString& pathPattern, const Fault& fault, int times, const QByteArray& method) {
    onServer(m_core, [core = m_core, pathPattern, fault, times, method] {
        if (times == 0) return;
        core->faults.append(BackendCore::FaultRule{pathPattern, method, fault, times});
    });
}
void TestBackend::clearFaults() { onServer(m_core, [core = m_core] { core->faults.clear(); }); }

// Copies the whole log across threads on each call.
QList<LoggedRequest> TestBackend::requestLog() const { return onServer(m_core, [core = m_core] { return core->log; }); }
// Filters on the caller's thread using the same '*' prefix rule as fault patterns.
QList<LoggedRequest> TestBackend::requestsTo(const QString& pathPattern) const {
    QList<LoggedRequest> out;
    for (const LoggedRequest& r : requestLog())
        if (pathMatches(pathPattern, r.path)) out.append(r);
    return out;
}
void TestBackend::clearRequestLog() { onServer(m_core, [core = m_core] { core->log.clear(); }); }

}  // namespace testbackend
