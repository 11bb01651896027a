/*
 * Implements an email-and-password and Google sign-in auth API over a project database, answering
 * in the JSON shapes and error codes of the hosted auth service. handle() routes each request by
 * sub-path and method to signup, token, authorize, user, updateUser or logout. These handlers
 * validate input, read and write the auth_users table through userRow and createUser, and call
 * issueSession to sign an access token and store a refresh token. Sessions and refresh tokens live
 * in two tables that the constructor creates. PKCE flow states sit only in memory, in m_flows,
 * between authorize and the pkce token grant. verifyUserToken checks bearer tokens and rejects
 * those whose session was revoked by logout or by refresh-token replay.
 */
#include "testbackend/auth_service.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "testbackend/json_out.h"
#include "testbackend/jwt.h"
#include "testbackend/postgrest.h"
#include "testbackend/schema.h"

namespace testbackend {

namespace {

// Column positions of auth_users (see the schema).
enum UserCol { UId, UEmail, UPassword, UConfirmedAt, UConfirmationSentAt, ULastSignIn, UUserMeta, UAppMeta, UIdentities, UCreated, UUpdated };

// Random UUID text without braces, used for user, session and identity ids and for PKCE codes.
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// Builds a token of length characters, each drawn by the system random generator from the 36
// lowercase letters and digits; issueSession asks for 12.
QString randomToken(int length) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    // bounded(36) yields 0 to 35, which are exactly the indices of the 36 characters before the
    // terminating nul.
    for (int i = 0; i < length; ++i) out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
    return out;
}

// Whole seconds since the epoch, used for JWT iat and exp and for PKCE flow ages, while table
// columns hold microseconds from values::nowMicros().
qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Turns a stored microsecond timestamp into the text put in JSON; a null column yields an empty
// string, not a time.
QString goTime(const QVariant& micros) {
    if (micros.isNull()) return {};
    // Go's RFC 3339 with fractional seconds, UTC "Z".
    QString t = values::formatTimestamp(micros.toLongLong());
    // Drops the last six characters of the formatted timestamp before the Z is appended.
    t.chop(6);
    return t + QLatin1Char('Z');
}

// Parses a JSON text column; null, bad JSON or anything that is not an object yields an empty
// object.
QJsonObject parseObject(const QVariant& stored) {
    return QJsonDocument::fromJson(stored.toString().toUtf8()).object();
}

// Compact JSON text, the form in which the metadata and identities columns are stored.
QString compact(const QJsonValue& v) { return QString::fromUtf8(compactJson(v)); }

// Takes the Authorization value after a case-insensitive "Bearer " prefix, trimmed. A missing
// header, another scheme or a bare "Bearer " gives an empty token, which verifyUserToken answers
// with 401.
QByteArray bearer(const HttpRequest& req) {
    const QByteArray h = req.header("Authorization");
    if (h.size() > 7 && h.left(7).toLower() == "bearer ") return h.mid(7).trimmed();
    return {};
}

}  // namespace

// Produces "pbkdf2-sha256$rounds$salt$key" with a fresh 16-byte random salt, 2000 PBKDF2-SHA256
// rounds and a 32-byte key, salt and key in Base64; Base64 never contains '$', so verifyPassword
// can split on it.
QString hashPassword(const QString& password) {
    QByteArray salt(16, Qt::Uninitialized);
    // Each salt byte is drawn separately from 0 to 255.
    for (auto& b : salt) b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const int iterations = 2000;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3").arg(iterations).arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// Recomputes the key with the salt and round count kept in the stored string, so hashes written
// with another round count still verify.
bool verifyPassword(const QString& password, const QString& stored) {
    const QStringList parts = stored.split(QLatin1Char('$'));
    // Anything other than four '$'-separated parts headed by the scheme name fails, the empty
    // string included.
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, parts[1].toInt(), 32);
    // A stored key of another length can never match.
    if (key.size() != expected.size()) return false;
    // ORs the XOR of every byte pair, so the loop covers the whole key wherever a difference sits;
    // diff stays zero only if all bytes agree.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < key.size(); ++i) diff |= static_cast<unsigned char>(key[i] ^ expected[i]);
    return diff == 0;
}

// auth_users is not created here; userRow and createUser read and write it with the column order
// that UserCol lists.
AuthService::AuthService(ProjectDb& db, QByteArray secret) : m_db(db), m_secret(std::move(secret)) {
    // Sessions live in the database, so that a restarted backend with a data
    // folder still knows the app's stored refresh token.
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"auth_sessions\" (\"id\" TEXT PRIMARY KEY, \"user_id\" TEXT NOT NULL, \"revoked\" INTEGER NOT NULL DEFAULT 0)"));
    // A refresh token row points to its session; used becomes 1 once the token is exchanged, and
    // the refresh grant reads that flag to spot a replay.
    m_db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"auth_refresh_tokens\" (\"token\" TEXT PRIMARY KEY, \"session_id\" TEXT NOT NULL, \"used\" INTEGER NOT NULL DEFAULT 0)"));
}

// Forgets all sessions, refresh tokens and pending PKCE flows but keeps the users, so access
// tokens that carry a session_id stop verifying.
void AuthService::clear() {
    m_db.exec(QStringLiteral("DELETE FROM \"auth_sessions\""));
    m_db.exec(QStringLiteral("DELETE FROM \"auth_refresh_tokens\""));
    m_flows.clear();
}

// Empty when the query fails or no row has this id; revoked means any non-zero value.
std::optional<AuthService::Session> AuthService::session(const QString& id) {
    const auto r = m_db.exec(QStringLiteral("SELECT \"user_id\", \"revoked\" FROM \"auth_sessions\" WHERE \"id\" = ?"), {id});
    if (!r.ok || r.rows.isEmpty()) return std::nullopt;
    return Session{r.rows[0][0].toString(), r.rows[0][1].toLongLong() != 0};
}

// Only flags the row. The session's refresh tokens remain, but the refresh grant refuses them
// because it checks the session first.
void AuthService::revokeSession(const QString& id) {
    m_db.exec(QStringLiteral("UPDATE \"auth_sessions\" SET \"revoked\" = 1 WHERE \"id\" = ?"), {id});
}

// Builds an error body in one of two shapes, chosen by whether the request sent the API version
// header.
HttpResponse AuthService::error(const HttpRequest& req, int status, const QString& code, const QString& message,
                                const QJsonObject& extra) const {
    QJsonObject body;
    const QByteArray version = req.header("X-Supabase-Api-Version");
    // With the header the body is {"code":"weak_password","message":...}; without it, it is
    // {"code":422,"error_code":"weak_password","msg":...}, so code is a string in one shape and
    // the HTTP status in the other.
    if (!version.isEmpty()) {
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("message"), message);
    } else {
        body.insert(QStringLiteral("code"), status);
        body.insert(QStringLiteral("error_code"), code);
        body.insert(QStringLiteral("msg"), message);
    }
    // Extra keys go in last and may overwrite the standard ones.
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    HttpResponse r = HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // The error code always goes out as a header as well; the version header is echoed only when
    // it came in.
    r.setHeader("x-sb-error-code", code.toUtf8());
    if (!version.isEmpty()) r.setHeader("X-Supabase-Api-Version", version);
    return r;
}

// Returns the first auth_users row whose column equals value, with the column name quoted as an
// identifier and the value bound. Callers index the row with UserCol, so the column order of
// SELECT * matters.
std::optional<QVector<QVariant>> AuthService::userRow(const QString& column, const QVariant& value) {
    const auto r = m_db.exec(QStringLiteral("SELECT * FROM \"auth_users\" WHERE %1 = ?").arg(ProjectDb::quoteIdent(column)), {value});
    if (!r.ok || r.rows.isEmpty()) return std::nullopt;
    return r.rows.first();
}

// True only when a row with this id exists.
bool AuthService::userExists(const QString& id) { return userRow(QStringLiteral("id"), id).has_value(); }

// Serialises a user row into the API's user object; an unknown id gives an empty object.
QJsonObject AuthService::userJson(const QString& userId) {
    const auto row = userRow(QStringLiteral("id"), userId);
    if (!row) return {};
    const auto& u = *row;
    QJsonObject o;
    o.insert(QStringLiteral("id"), u[UId].toString());
    o.insert(QStringLiteral("aud"), QStringLiteral("authenticated"));
    o.insert(QStringLiteral("role"), QStringLiteral("authenticated"));
    o.insert(QStringLiteral("email"), u[UEmail].toString());
    // Both confirmation keys appear only once the address is confirmed; unconfirmed users lack
    // them entirely.
    if (!u[UConfirmedAt].isNull()) {
        o.insert(QStringLiteral("email_confirmed_at"), goTime(u[UConfirmedAt]));
        o.insert(QStringLiteral("confirmed_at"), goTime(u[UConfirmedAt]));
    }
    if (!u[UConfirmationSentAt].isNull()) o.insert(QStringLiteral("confirmation_sent_at"), goTime(u[UConfirmationSentAt]));
    // Phone sign-in does not exist here, so phone is always an empty string.
    o.insert(QStringLiteral("phone"), QString());
    if (!u[ULastSignIn].isNull()) o.insert(QStringLiteral("last_sign_in_at"), goTime(u[ULastSignIn]));
    o.insert(QStringLiteral("app_metadata"), parseObject(u[UAppMeta]));
    o.insert(QStringLiteral("user_metadata"), parseObject(u[UUserMeta]));
    // identities must be the text of a JSON array; anything else gives an empty array.
    o.insert(QStringLiteral("identities"), QJsonDocument::fromJson(u[UIdentities].toString().toUtf8()).array());
    o.insert(QStringLiteral("created_at"), goTime(u[UCreated]));
    o.insert(QStringLiteral("updated_at"), goTime(u[UUpdated]));
    o.insert(QStringLiteral("is_anonymous"), false);
    return o;
}

// With an empty sessionId a new session row is made; otherwise the given session is reused, which
// the refresh grant relies on for rotation. Each call stores one new, unused refresh token.
QJsonObject AuthService::issueSession(const QString& userId, const QString& amrMethod, QString sessionId) {
    if (sessionId.isEmpty()) {
        sessionId = newId();
        m_db.exec(QStringLiteral("INSERT INTO \"auth_sessions\" (\"id\", \"user_id\") VALUES (?, ?)"), {sessionId, userId});
    }
    // Twelve random characters, stored unused against the session.
    const QString refresh = randomToken(12);
    m_db.exec(QStringLiteral("INSERT INTO \"auth_refresh_tokens\" (\"token\", \"session_id\") VALUES (?, ?)"), {refresh, sessionId});
    const QJsonObject user = userJson(userId);
    const qint64 iat = nowSeconds();
    // With iat 1000 and a lifetime of 3600, exp is 4600, and the response says expires_in 3600 and
    // expires_at 4600.
    const qint64 exp = iat + m_settings.accessTokenLifetime;
    // Email and both metadata objects come from the user's current row, so a later metadata change
    // reaches tokens only at the next issue or refresh.
    QJsonObject claims{{QStringLiteral("iss"), m_settings.issuer},
                       {QStringLiteral("sub"), userId},
                       {QStringLiteral("aud"), QStringLiteral("authenticated")},
                       {QStringLiteral("exp"), exp},
                       {QStringLiteral("iat"), iat},
                       {QStringLiteral("email"), user.value(QStringLiteral("email"))},
                       {QStringLiteral("phone"), QString()},
                       {QStringLiteral("app_metadata"), user.value(QStringLiteral("app_metadata"))},
                       {QStringLiteral("user_metadata"), user.value(QStringLiteral("user_metadata"))},
                       {QStringLiteral("role"), QStringLiteral("authenticated")},
                       {QStringLiteral("aal"), QStringLiteral("aal1")},
                       {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), amrMethod}, {QStringLiteral("timestamp"), iat}}}},
                       {QStringLiteral("session_id"), sessionId},
                       {QStringLiteral("is_anonymous"), false}};
    // Signed with m_secret, the same secret verifyUserToken checks against.
    return QJsonObject{{QStringLiteral("access_token"), QString::fromLatin1(jwt::sign(claims, m_secret))},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), m_settings.accessTokenLifetime},
                       {QStringLiteral("expires_at"), exp},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("user"), user}};
}

// Only length is judged: fewer than six UTF-16 code units is weak, so "abcde" fails and "abcdef"
// passes; callers attach the "length" reason.
QString AuthService::passwordProblem(const QString& password) const {
    if (password.size() < 6) return QStringLiteral("Password should be at least 6 characters.");
    return {};
}

// The email is trimmed and lower-cased before both the duplicate check and the insert. On failure
// err gets the reason and a default CreatedUser comes back, which signup recognises by its empty
// id.
AuthService::CreatedUser AuthService::createUser(const QString& email, const QString& password, const QJsonObject& metadata,
                                                 bool confirmed, const QString& provider, QString* err) {
    const QString normalized = email.trimmed().toLower();
    if (userRow(QStringLiteral("email"), normalized)) {
        *err = QStringLiteral("User already registered");
        return {};
    }
    const QString id = newId();
    const qint64 now = values::nowMicros();
    // The fixed keys override caller keys of the same name, so caller metadata cannot set
    // email_verified or sub.
    QJsonObject meta = metadata;
    meta.insert(QStringLiteral("email"), normalized);
    meta.insert(QStringLiteral("email_verified"), confirmed);
    meta.insert(QStringLiteral("phone_verified"), false);
    meta.insert(QStringLiteral("sub"), id);
    // app_metadata names the creating provider both as provider and as the single entry of
    // providers.
    const QJsonObject app{{QStringLiteral("provider"), provider}, {QStringLiteral("providers"), QJsonArray{provider}}};
    QJsonObject identityData{{QStringLiteral("email"), normalized},
                             {QStringLiteral("email_verified"), confirmed},
                             {QStringLiteral("phone_verified"), false},
                             {QStringLiteral("sub"), id}};
    // Caller metadata is copied into the identity only for providers other than email: Google
    // users get their profile fields there, email sign-ups do not.
    for (auto it = metadata.begin(); it != metadata.end(); ++it)
        if (provider != QLatin1String("email")) identityData.insert(it.key(), it.value());
    // One timestamp serves the identity's sign-in, created and updated times and the row's
    // created_at and updated_at.
    const QString nowText = goTime(now);
    const QJsonArray identities{QJsonObject{{QStringLiteral("identity_id"), newId()},
                                            {QStringLiteral("id"), id},
                                            {QStringLiteral("user_id"), id},
                                            {QStringLiteral("identity_data"), identityData},
                                            {QStringLiteral("provider"), provider},
                                            {QStringLiteral("last_sign_in_at"), nowText},
                                            {QStringLiteral("created_at"), nowText},
                                            {QStringLiteral("updated_at"), nowText},
                                            {QStringLiteral("email"), normalized}}};
    // Values are bound in column order: a null hash for an empty password, as ensureGoogleUser
    // passes, and exactly one of email_confirmed_at and confirmation_sent_at set to now, depending
    // on confirmed.
    const auto r = m_db.exec(QStringLiteral("INSERT INTO \"auth_users\" (\"id\",\"email\",\"password_hash\",\"email_confirmed_at\",\"confirmation_sent_at\","
                                            "\"user_metadata\",\"app_metadata\",\"identities\",\"created_at\",\"updated_at\") VALUES (?,?,?,?,?,?,?,?,?,?)"),
                             {id, normalized, password.isEmpty() ? QVariant() : QVariant(hashPassword(password)),
                              confirmed ? QVariant(now) : QVariant(), confirmed ? QVariant() : QVariant(now), compact(meta), compact(app),
                              compact(identities), now, now});
    // A failed insert passes the database's message on and returns no id.
    if (!r.ok) {
        *err = r.error;
        return {};
    }
    return {id, normalized};
}

// Sets the confirmation time to now and email_verified inside user_metadata, starting from an
// empty object when the column is null. Returns false when no user has that email or the update
// fails; an already confirmed user gets a new time.
bool AuthService::confirmUser(const QString& email) {
    const auto r = m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"email_confirmed_at\" = ?, \"user_metadata\" = json_set(COALESCE(\"user_metadata\", '{}'), '$.email_verified', json('true')) WHERE \"email\" = ?"),
                             {values::nowMicros(), email.trimmed().toLower()});
    return r.ok && r.affected > 0;
}

// Issues a session for an email with no password check and records "password" as the method.
QJsonObject AuthService::sessionFor(const QString& email, QString* err) {
    const auto row = userRow(QStringLiteral("email"), email.trimmed().toLower());
    if (!row) {
        *err = QStringLiteral("no such user");
        return {};
    }
    return issueSession((*row)[UId].toString(), QStringLiteral("password"));
}

// False for an unknown user and for users without a password, such as those created through
// Google.
bool AuthService::hasPassword(const QString& userId) {
    const auto row = userRow(QStringLiteral("id"), userId);
    return row && !(*row)[UPassword].isNull();
}

bool AuthService::checkPassword(const QString& userId, const QString& password) {
    const auto row = userRow(QStringLiteral("id"), userId);
    // Users without a stored hash never match, whatever password is given.
    return row && !(*row)[UPassword].isNull() && verifyPassword(password, (*row)[UPassword].toString());
}

// Rehashes with a fresh salt and bumps updated_at; returns true only if a row with that id
// changed.
bool AuthService::setPassword(const QString& userId, const QString& password) {
    return m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"password_hash\" = ?, \"updated_at\" = ? WHERE \"id\" = ?"),
                     {hashPassword(password), values::nowMicros(), userId}).affected > 0;
}

// Returns the claims of a valid access token, or an empty object with err and status set. Status
// stays 403 for every failure except a missing token, which gets 401.
QJsonObject AuthService::verifyUserToken(const QByteArray& token, QString* err, int* status) {
    *status = 403;
    if (token.isEmpty()) {
        *status = 401;
        *err = QStringLiteral("This endpoint requires a valid Bearer token");
        return {};
    }
    // Signature and expiry are checked against the current time in seconds; an expired token gets
    // its own message.
    const jwt::Verified v = jwt::verify(token, m_secret, nowSeconds());
    if (!v.ok()) {
        *err = v.status == jwt::Status::Expired
                   ? QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired")
                   : QStringLiteral("invalid JWT: unable to parse or verify signature, signature is invalid");
        return {};
    }
    if (v.claims.value(QStringLiteral("sub")).toString().isEmpty()) {
        *err = QStringLiteral("invalid claim: missing sub claim");
        return {};
    }
    const QString sessionId = v.claims.value(QStringLiteral("session_id")).toString();
    // Tokens without session_id skip the session lookup. With one, the session must exist and be
    // unrevoked, so logout and refresh replay both invalidate access tokens already handed out.
    const auto known = sessionId.isEmpty() ? std::nullopt : session(sessionId);
    if (!sessionId.isEmpty() && (!known || known->revoked)) {
        *err = QStringLiteral("Session from session_id claim in JWT does not exist");
        return {};
    }
    // The user named by sub must still exist, so deleting a user ends its tokens.
    if (!userExists(v.claims.value(QStringLiteral("sub")).toString())) {
        *err = QStringLiteral("User from sub claim in JWT does not exist");
        return {};
    }
    return v.claims;
}

// Routes by exact sub-path and method; any other pair, including a known path with the wrong
// method, gets the 404 error.
HttpResponse AuthService::handle(const HttpRequest& req, const QString& subPath) {
    if (subPath == QLatin1String("signup") && req.method == "POST") return signup(req);
    if (subPath == QLatin1String("token") && req.method == "POST") return token(req);
    if (subPath == QLatin1String("authorize") && req.method == "GET") return authorize(req);
    if (subPath == QLatin1String("user") && req.method == "GET") return user(req);
    if (subPath == QLatin1String("user") && req.method == "PUT") return updateUser(req);
    if (subPath == QLatin1String("logout") && req.method == "POST") return logout(req);
    if (subPath == QLatin1String("health") && req.method == "GET")
        return HttpResponse::json(200, R"({"version":"local","name":"GoTrue","description":"GoTrue is a user registration and authentication API"})");
    // mailer_autoconfirm is true when confirmationRequired is off; only email and Google are
    // listed as external providers.
    if (subPath == QLatin1String("settings") && req.method == "GET")
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{QStringLiteral("external"), QJsonObject{{QStringLiteral("email"), true}, {QStringLiteral("google"), true}}},
                                                                 {QStringLiteral("disable_signup"), false},
                                                                 {QStringLiteral("mailer_autoconfirm"), !m_settings.confirmationRequired}})
                                           .toJson(QJsonDocument::Compact));
    return error(req, 404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

// An empty body counts as {}; invalid JSON and valid JSON that is not an object are both refused.
static std::optional<QJsonObject> bodyObject(const HttpRequest& req, QString* err) {
    QJsonParseError e{};
    const QJsonDocument d = QJsonDocument::fromJson(req.body.isEmpty() ? QByteArray("{}") : req.body, &e);
    if (e.error != QJsonParseError::NoError || !d.isObject()) {
        *err = QStringLiteral("Could not parse request body as JSON: %1").arg(e.errorString());
        return std::nullopt;
    }
    return d.object();
}

// Checks run in a fixed order and the first failure answers: phone together with email, missing
// password, too long a password, email format, incomplete PKCE pair, then weak password.
HttpResponse AuthService::signup(const HttpRequest& req) {
    QString perr;
    const auto body = bodyObject(req, &perr);
    if (!body) return error(req, 400, QStringLiteral("bad_json"), perr);
    // The email is normalised before every lookup, so differing case or surrounding spaces reach
    // the same account.
    const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body->value(QStringLiteral("password")).toString();
    const QString challenge = body->value(QStringLiteral("code_challenge")).toString();
    const QString method = body->value(QStringLiteral("code_challenge_method")).toString();
    if (!body->value(QStringLiteral("phone")).toString().isEmpty() && !email.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Only an email address or phone number should be provided on login."));
    if (password.isEmpty()) return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Signup requires a valid password"));
    // The limit counts UTF-8 bytes: 24 three-byte characters make exactly 72 and pass, while a
    // 25th character is refused.
    if (password.toUtf8().size() > 72)
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Password cannot be longer than 72 characters"));
    static const QRegularExpression emailRe(QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)"));
    if (!emailRe.match(email).hasMatch())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format"));
    // Both PKCE fields or neither.
    if (challenge.isEmpty() != method.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"));
    if (const QString weak = passwordProblem(password); !weak.isEmpty())
        return error(req, 422, QStringLiteral("weak_password"), weak,
                     QJsonObject{{QStringLiteral("weak_password"), QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
    const QJsonObject data = body->value(QStringLiteral("data")).toObject();

    // An existing email gets one of four answers, depending on whether it is confirmed and whether
    // confirmation is required.
    if (const auto existing = userRow(QStringLiteral("email"), email)) {
        const QString id = (*existing)[UId].toString();
        const bool confirmed = !(*existing)[UConfirmedAt].isNull();
        if (confirmed) {
            if (!m_settings.confirmationRequired)
                return error(req, 422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
            // With confirmation on, the service does not tell that the address
            // is taken: it answers a made-up user that no table knows.
            QJsonObject fake = userJson(id);
            // The answer gets a fresh random id, empty identities and default app metadata, so it
            // shows none of the stored account's ids or metadata.
            const QString fakeId = newId();
            fake.insert(QStringLiteral("id"), fakeId);
            fake.insert(QStringLiteral("identities"), QJsonArray());
            fake.insert(QStringLiteral("user_metadata"), QJsonObject());
            fake.insert(QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                                                                    {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}});
            fake.remove(QStringLiteral("email_confirmed_at"));
            fake.remove(QStringLiteral("confirmed_at"));
            fake.remove(QStringLiteral("last_sign_in_at"));
            fake.insert(QStringLiteral("confirmation_sent_at"), goTime(values::nowMicros()));
            return HttpResponse::json(200, QJsonDocument(fake).toJson(QJsonDocument::Compact));
        }
        // An unconfirmed account while confirmation is required: the sign-up acts as a resend of
        // the confirmation.
        if (m_settings.confirmationRequired) {
            const qint64 sentAt = (*existing)[UConfirmationSentAt].toLongLong();
            // Whole seconds since the last confirmation mail; with emailResendInterval 60 and a
            // mail sent 15 seconds ago, the answer is 429 saying "after 45 seconds".
            const qint64 elapsed = (values::nowMicros() - sentAt) / 1000000;
            if (!(*existing)[UConfirmationSentAt].isNull() && elapsed < m_settings.emailResendInterval)
                return error(req, 429, QStringLiteral("over_email_send_rate_limit"),
                             QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                                 .arg(m_settings.emailResendInterval - elapsed));
            // The new password replaces the old one and the resend time restarts; no session is
            // issued until the address is confirmed.
            m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"password_hash\" = ?, \"confirmation_sent_at\" = ? WHERE \"id\" = ?"),
                      {hashPassword(password), values::nowMicros(), id});
            return HttpResponse::json(200, QJsonDocument(userJson(id)).toJson(QJsonDocument::Compact));
        }
        // Confirmation was switched off since: the new sign-up confirms the account.
        m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"password_hash\" = ? WHERE \"id\" = ?"), {hashPassword(password), id});
        // confirmUser is given the email already normalised above.
        confirmUser(email);
        m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"last_sign_in_at\" = ? WHERE \"id\" = ?"), {values::nowMicros(), id});
        return HttpResponse::json(200, QJsonDocument(issueSession(id, QStringLiteral("password"))).toJson(QJsonDocument::Compact));
    }

    QString err;
    // A new user is confirmed at once only when confirmation is off; the request's data becomes
    // its user metadata.
    const CreatedUser created = createUser(email, password, data, !m_settings.confirmationRequired, QStringLiteral("email"), &err);
    if (created.id.isEmpty()) return error(req, 500, QStringLiteral("unexpected_failure"), err);
    if (m_settings.confirmationRequired)
        return HttpResponse::json(200, QJsonDocument(userJson(created.id)).toJson(QJsonDocument::Compact));
    // Recording the sign-in time before issueSession puts last_sign_in_at into the returned user.
    m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"last_sign_in_at\" = ? WHERE \"id\" = ?"), {values::nowMicros(), created.id});
    return HttpResponse::json(200, QJsonDocument(issueSession(created.id, QStringLiteral("password"))).toJson(QJsonDocument::Compact));
}

// grant_type comes from the query string, and if it repeats the last value wins; the body is
// parsed before the grant is looked at.
HttpResponse AuthService::token(const HttpRequest& req) {
    QString grant;
    for (const auto& [k, v] : decodeQuery(req.rawQuery))
        if (k == QLatin1String("grant_type")) grant = v;
    QString perr;
    const auto body = bodyObject(req, &perr);
    if (!body) return error(req, 400, QStringLiteral("bad_json"), perr);

    if (grant == QLatin1String("password")) {
        const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
        const QString password = body->value(QStringLiteral("password")).toString();
        const auto row = userRow(QStringLiteral("email"), email);
        // An unknown email, an account without a password and a wrong password all get the same
        // answer.
        if (!row || (*row)[UPassword].isNull() || !verifyPassword(password, (*row)[UPassword].toString()))
            return error(req, 400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
        // Confirmation is checked only after the password matched, so email_not_confirmed comes
        // back only for a correct password.
        if ((*row)[UConfirmedAt].isNull())
            return error(req, 400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
        const QString id = (*row)[UId].toString();
        m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"last_sign_in_at\" = ? WHERE \"id\" = ?"), {values::nowMicros(), id});
        return HttpResponse::json(200, QJsonDocument(issueSession(id, QStringLiteral("password"))).toJson(QJsonDocument::Compact));
    }
    if (grant == QLatin1String("refresh_token")) {
        const QString token = body->value(QStringLiteral("refresh_token")).toString();
        if (token.isEmpty()) return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Refresh token is not valid"));
        // Looks the token up regardless of its used flag; the flag is judged only after the
        // session.
        const auto row = m_db.exec(QStringLiteral("SELECT \"session_id\", \"used\" FROM \"auth_refresh_tokens\" WHERE \"token\" = ?"), {token});
        if (!row.ok || row.rows.isEmpty())
            return error(req, 400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        const QString sessionId = row.rows[0][0].toString();
        const auto current = session(sessionId);
        // A revoked session refuses its tokens before the used flag is read, so a replay after
        // revocation changes nothing more.
        if (!current || current->revoked)
            return error(req, 400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: No Valid Session Found"));
        if (row.rows[0][1].toLongLong() != 0) {
            // A replayed token ends the whole session, as the service does.
            revokeSession(sessionId);
            return error(req, 400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used"));
        }
        // Marked used before the user check, so the token of a deleted user is spent as well.
        m_db.exec(QStringLiteral("UPDATE \"auth_refresh_tokens\" SET \"used\" = 1 WHERE \"token\" = ?"), {token});
        const QString userId = current->userId;
        if (!userExists(userId))
            return error(req, 400, QStringLiteral("session_not_found"), QStringLiteral("Invalid Refresh Token: No Valid Session Found"));
        // A new refresh token on the same session (rotation).
        const QJsonObject s = issueSession(userId, QStringLiteral("password"), sessionId);
        return HttpResponse::json(200, QJsonDocument(s).toJson(QJsonDocument::Compact));
    }
    if (grant == QLatin1String("pkce")) {
        const QString code = body->value(QStringLiteral("auth_code")).toString();
        const QString verifier = body->value(QStringLiteral("code_verifier")).toString();
        if (code.isEmpty() || verifier.isEmpty())
            return error(req, 400, QStringLiteral("validation_failed"),
                         QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
        // Codes are the ones authorize stored in memory; after a restart or clear() none exist.
        if (!m_flows.contains(code))
            return error(req, 404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found"));
        const FlowState flow = m_flows.value(code);
        // Flows older than 300 seconds are dropped and answer 422: a flow made at second 1000 is
        // still accepted at 1300 and refused at 1301.
        if (nowSeconds() - flow.createdAt > 300) {
            m_flows.remove(code);
            return error(req, 422, QStringLiteral("flow_state_expired"), QStringLiteral("invalid flow state, flow state has expired"));
        }
        // With plain the verifier must equal the challenge; with s256 it is first hashed with
        // SHA-256 and Base64url-encoded without padding. authorize lower-cases the method, so
        // "S256" arrives here as "s256".
        QString computed = verifier;
        if (flow.method == QLatin1String("s256"))
            computed = QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // A wrong verifier leaves the flow in place, so the code can be tried again until it
        // expires.
        if (computed != flow.challenge)
            return error(req, 400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier"));
        // Removed only on success, so a code yields tokens once.
        m_flows.remove(code);
        m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"last_sign_in_at\" = ? WHERE \"id\" = ?"), {values::nowMicros(), flow.userId});
        QJsonObject s = issueSession(flow.userId, QStringLiteral("oauth"));
        // The provider_token is a fixed string, not one obtained from Google.
        s.insert(QStringLiteral("provider_token"), QStringLiteral("local-google-provider-token"));
        return HttpResponse::json(200, QJsonDocument(s).toJson(QJsonDocument::Compact));
    }
    return error(req, 400, QStringLiteral("invalid_credentials"), QStringLiteral("unsupported_grant_type"));
}

// Returns the id of the account for the configured Google email, linking an existing account or
// creating a new one; if creation fails the id is empty.
QString AuthService::ensureGoogleUser() {
    const QString email = m_settings.googleEmail.trimmed().toLower();
    QJsonObject google = m_settings.googleMetadata;
    // Without configured metadata a default name is used; iss and provider_id below are always
    // set.
    if (google.isEmpty())
        google = QJsonObject{{QStringLiteral("full_name"), QStringLiteral("Lucía Fernández")}, {QStringLiteral("name"), QStringLiteral("Lucía Fernández")}};
    google.insert(QStringLiteral("iss"), QStringLiteral("https://accounts.google.com"));
    google.insert(QStringLiteral("provider_id"), QStringLiteral("109876543210"));
    if (const auto row = userRow(QStringLiteral("email"), email)) {
        // The same verified address signs in to the same account, now linked to Google.
        const QString id = (*row)[UId].toString();
        QJsonObject app = parseObject((*row)[UAppMeta]);
        QJsonArray providers = app.value(QStringLiteral("providers")).toArray();
        // The provider list gains google only once, so repeated sign-ins do not grow it.
        if (!providers.contains(QStringLiteral("google"))) providers.append(QStringLiteral("google"));
        app.insert(QStringLiteral("providers"), providers);
        QJsonObject meta = parseObject((*row)[UUserMeta]);
        // Google's keys overwrite existing metadata keys of the same name.
        for (auto it = google.begin(); it != google.end(); ++it) meta.insert(it.key(), it.value());
        QJsonArray identities = QJsonDocument::fromJson((*row)[UIdentities].toString().toUtf8()).array();
        bool linked = false;
        for (const auto& i : identities) linked |= i.toObject().value(QStringLiteral("provider")).toString() == QLatin1String("google");
        // A Google identity is appended only if none is linked yet.
        if (!linked) {
            QJsonObject data = google;
            data.insert(QStringLiteral("email"), email);
            data.insert(QStringLiteral("email_verified"), true);
            data.insert(QStringLiteral("sub"), QStringLiteral("109876543210"));
            const QString now = goTime(values::nowMicros());
            identities.append(QJsonObject{{QStringLiteral("identity_id"), newId()}, {QStringLiteral("id"), QStringLiteral("109876543210")},
                                          {QStringLiteral("user_id"), id}, {QStringLiteral("identity_data"), data},
                                          {QStringLiteral("provider"), QStringLiteral("google")}, {QStringLiteral("last_sign_in_at"), now},
                                          {QStringLiteral("created_at"), now}, {QStringLiteral("updated_at"), now},
                                          {QStringLiteral("email"), email}});
        }
        // COALESCE keeps an earlier confirmation time and fills in now only for an unconfirmed
        // account.
        m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"app_metadata\" = ?, \"user_metadata\" = ?, \"identities\" = ?, \"email_confirmed_at\" = COALESCE(\"email_confirmed_at\", ?) WHERE \"id\" = ?"),
                  {compact(app), compact(meta), compact(identities), values::nowMicros(), id});
        return id;
    }
    QString err;
    // A new Google account has no password hash, is confirmed at creation and lists google as its
    // only provider.
    return createUser(email, QString(), google, true, QStringLiteral("google"), &err).id;
}

QString AuthService::allowedRedirect(const QString& redirectTo) const {
    // The project's redirect allow-list: the app's callback and loopback pages.
    const QUrl url(redirectTo);
    if (redirectTo.startsWith(QLatin1String("io.supabase.quorrel://login-callback"))) return redirectTo;
    if (url.scheme() == QLatin1String("http") && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")))
        return redirectTo;
    return m_settings.siteUrl;
}

// Signs in the configured Google account at once and answers 302 to the allowed target: with a
// PKCE challenge it appends a one-time code, otherwise it puts the tokens into the URL fragment.
HttpResponse AuthService::authorize(const HttpRequest& req) {
    QString provider, redirectTo, challenge, method;
    for (const auto& [k, v] : decodeQuery(req.rawQuery)) {
        if (k == QLatin1String("provider")) provider = v;
        else if (k == QLatin1String("redirect_to")) redirectTo = v;
        else if (k == QLatin1String("code_challenge")) challenge = v;
        else if (k == QLatin1String("code_challenge_method")) method = v.toLower();
    }
    // Only google is accepted as provider.
    if (provider != QLatin1String("google"))
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported provider: provider is not enabled"));
    if (challenge.isEmpty() != method.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("PKCE flow requires code_challenge_method and code_challenge"));
    if (!challenge.isEmpty()) {
        static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._~-]+$"));
        // A challenge must have 43 to 128 characters from letters, digits and ._~-; the same
        // message also covers a bad character.
        if (challenge.size() < 43 || challenge.size() > 128 || !re.match(challenge).hasMatch())
            return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("code challenge has to be between 43 and 128 characters"));
        // The method was lower-cased while reading the query, so any case of s256 or plain passes.
        if (method != QLatin1String("s256") && method != QLatin1String("plain"))
            return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("code challenge method not supported"));
    }
    // The consent screen is skipped: the configured Google account agrees.
    const QString userId = ensureGoogleUser();
    // An empty redirect_to goes to siteUrl, and allowedRedirect answers siteUrl for it whether or
    // not it matches a rule.
    QString target = allowedRedirect(redirectTo.isEmpty() ? m_settings.siteUrl : redirectTo);
    HttpResponse r;
    r.status = 302;
    if (!challenge.isEmpty()) {
        const QString code = newId();
        // The flow keeps the user, challenge, lower-cased method and creation second that the pkce
        // grant checks.
        m_flows.insert(code, FlowState{userId, challenge, method, provider, nowSeconds()});
        // The code joins an existing query with & and starts one with ?.
        target += (target.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + QStringLiteral("code=") + code;
    } else {
        // Without PKCE the tokens travel in the fragment, which browsers do not send to a server.
        const QJsonObject s = issueSession(userId, QStringLiteral("oauth"));
        QUrlQuery f;
        f.addQueryItem(QStringLiteral("access_token"), s.value(QStringLiteral("access_token")).toString());
        f.addQueryItem(QStringLiteral("expires_at"), QString::number(s.value(QStringLiteral("expires_at")).toInteger()));
        f.addQueryItem(QStringLiteral("expires_in"), QString::number(s.value(QStringLiteral("expires_in")).toInteger()));
        f.addQueryItem(QStringLiteral("provider_token"), QStringLiteral("local-google-provider-token"));
        f.addQueryItem(QStringLiteral("refresh_token"), s.value(QStringLiteral("refresh_token")).toString());
        f.addQueryItem(QStringLiteral("token_type"), QStringLiteral("bearer"));
        target += QLatin1Char('#') + f.toString(QUrl::FullyEncoded);
    }
    r.setHeader("Location", target.toUtf8());
    r.setHeader("Content-Type", "text/html; charset=utf-8");
    // The body repeats the Location as an HTML-escaped link for clients that show the page.
    r.body = "<a href=\"" + QString::fromUtf8(QUrl(target).toEncoded()).toHtmlEscaped().toUtf8() + "\">Found</a>.\n";
    return r;
}

// Returns nothing, with claims filled, when the bearer token verifies; otherwise returns the
// finished error response.
std::optional<HttpResponse> AuthService::requireUser(const HttpRequest& req, QJsonObject* claims) {
    QString err;
    int status = 0;
    *claims = verifyUserToken(bearer(req), &err, &status);
    if (!claims->isEmpty()) return std::nullopt;
    // 401 maps to no_authorization and any other status to bad_jwt; the session and user messages
    // of verifyUserToken override that by prefix, so rewording those messages changes the codes.
    QString code = status == 401 ? QStringLiteral("no_authorization") : QStringLiteral("bad_jwt");
    if (err.startsWith(QLatin1String("Session"))) code = QStringLiteral("session_not_found");
    if (err.startsWith(QLatin1String("User from"))) code = QStringLiteral("user_not_found");
    return error(req, status, code, err);
}

HttpResponse AuthService::user(const HttpRequest& req) {
    QJsonObject claims;
    if (auto refused = requireUser(req, &claims)) return *refused;
    return HttpResponse::json(200, QJsonDocument(userJson(claims.value(QStringLiteral("sub")).toString())).toJson(QJsonDocument::Compact));
}

// Applies a password change and then a metadata change from one body, and returns the user as
// stored afterwards.
HttpResponse AuthService::updateUser(const HttpRequest& req) {
    QJsonObject claims;
    if (auto refused = requireUser(req, &claims)) return *refused;
    QString err;
    const auto body = bodyObject(req, &err);
    if (!body) return error(req, 400, QStringLiteral("bad_json"), err);
    const QString id = claims.value(QStringLiteral("sub")).toString();
    // A password key that is present is validated even when empty, so an empty or short value gets
    // weak_password.
    if (body->contains(QStringLiteral("password"))) {
        const QString password = body->value(QStringLiteral("password")).toString();
        if (const QString weak = passwordProblem(password); !weak.isEmpty())
            return error(req, 422, QStringLiteral("weak_password"), weak,
                         QJsonObject{{QStringLiteral("weak_password"), QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
        // Reusing the current password is refused with same_password before anything is written.
        if (checkPassword(id, password))
            return error(req, 422, QStringLiteral("same_password"), QStringLiteral("New password should be different from the old password."));
        setPassword(id, password);
    }
    // Keys of data are merged into user_metadata and a null value removes its key, so
    // {"nickname":null} deletes nickname.
    if (body->value(QStringLiteral("data")).isObject()) {
        const auto row = userRow(QStringLiteral("id"), id);
        QJsonObject meta = parseObject((*row)[UUserMeta]);
        const QJsonObject data = body->value(QStringLiteral("data")).toObject();
        for (auto it = data.begin(); it != data.end(); ++it) {
            if (it.value().isNull()) meta.remove(it.key());
            else meta.insert(it.key(), it.value());
        }
        m_db.exec(QStringLiteral("UPDATE \"auth_users\" SET \"user_metadata\" = ?, \"updated_at\" = ? WHERE \"id\" = ?"),
                  {compact(meta), values::nowMicros(), id});
    }
    return HttpResponse::json(200, QJsonDocument(userJson(id)).toJson(QJsonDocument::Compact));
}

// Revokes sessions of the token's user and answers 204 with no body.
HttpResponse AuthService::logout(const HttpRequest& req) {
    QJsonObject claims;
    if (auto refused = requireUser(req, &claims)) return *refused;
    // Scope defaults to global; local revokes only the token's session, others revokes all of the
    // user's sessions but that one, and any other value acts as global.
    QString scope = QStringLiteral("global");
    for (const auto& [k, v] : decodeQuery(req.rawQuery))
        if (k == QLatin1String("scope")) scope = v;
    const QString sessionId = claims.value(QStringLiteral("session_id")).toString();
    const QString userId = claims.value(QStringLiteral("sub")).toString();
    if (scope == QLatin1String("local"))
        revokeSession(sessionId);
    else if (scope == QLatin1String("others"))
        m_db.exec(QStringLiteral("UPDATE \"auth_sessions\" SET \"revoked\" = 1 WHERE \"user_id\" = ? AND \"id\" <> ?"), {userId, sessionId});
    else
        m_db.exec(QStringLiteral("UPDATE \"auth_sessions\" SET \"revoked\" = 1 WHERE \"user_id\" = ?"), {userId});
    HttpResponse r;
    r.status = 204;
    return r;
}

}  // namespace testbackend
