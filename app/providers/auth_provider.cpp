/*
 * Tracks the signed-in user and the account's viewer profiles, talking to the process-wide backend
 * client for sign-in, sign-up, sign-out and the profile table. Each auth-state event either starts
 * a profile load or, when there is no session, clears the profiles and the stored active id.
 * loadProfiles serialises loads through _loading and _reloadRequested. A load waits while
 * _registrations is above zero, so that a sign-up's own first-profile call ends before the load
 * checks for an empty list. Profile changes reload afterwards; load failures are logged and
 * swallowed, while sign-in and sign-up log their errors and rethrow them.
 */
#include "app/providers/auth_provider.h"

#include <QDebug>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "app/services/backend_client.h"
#include "app/services/preference_keys.h"
#include "app/services/preferences.h"
#include "backend/client.h"
#include "backend/rest.h"
#include "engine/services/url_launcher.h"

namespace {

// These names must match the backend's table and stored procedure exactly; the procedure is called
// both by createFirstProfile and by registerUser.
const QString kProfilesTable = QStringLiteral("cuenta_perfiles");
const QString kCreateFirstProfile = QStringLiteral("create_user_profile_secure");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Throws instead of returning null, so callers inside try blocks treat a missing client like any
// other backend error.
backend::Client& requireClient() {
    backend::Client* client = backendClient();
    if (!client)
        throw backend::Error(backend::Error::Kind::Refused, QStringLiteral("The backend client is not available"));
    return *client;
}

// The error text reported by the preferences becomes the exception message; the coroutines here
// catch it as std::exception.
Preferences& requirePreferences() {
    QString error;
    Preferences* prefs = Preferences::instance(&error);
    if (!prefs) throw std::runtime_error(error.toStdString());
    return *prefs;
}

void storeActiveProfileId(const QString& id) {
    QString error;
    if (!requirePreferences().setString(prefkeys::activeProfileId, id, &error))
        throw std::runtime_error(error.toStdString());
}

// A value that is not text (a number, an object) counts as absent, so firstProfileName moves on to
// the next candidate.
QString metadataText(const QJsonObject& metadata, const QString& key) {
    const QJsonValue v = metadata.value(key);
    return v.isString() ? v.toString() : QString();
}

// The first profile's name: the account's full name, its name, the part of
// the e-mail before the first "@", or "Usuario".
QString firstProfileName(const backend::User& user) {
    for (const QString& key : {QStringLiteral("full_name"), QStringLiteral("name")}) {
        const QString name = metadataText(user.userMetadata, key);
        if (!name.isEmpty()) return name;
    }
    if (!user.email.isEmpty()) {
        // section takes the text before the first '@'. An address that starts with '@' gives an
        // empty part, so the name falls through to the fixed default.
        const QString local = user.email.section(QLatin1Char('@'), 0, 0);
        if (!local.isEmpty()) return local;
    }
    return QStringLiteral("Usuario");
}

// The arguments of the procedure that makes an account's first profile.
backend::JsonMembers firstProfileArgs(const QString& userId, const QString& name, const QString& avatar) {
    // The keys must match the procedure's parameter names; the values go in as the procedure
    // expects them, with no checks here.
    return {{QStringLiteral("target_user_id"), userId},
            {QStringLiteral("target_nombre"), name},
            {QStringLiteral("target_avatar_url"), avatar}};
}

}  // namespace

QString profileIdText(const ProfileRecord& profile) {
    const QJsonValue id = profile.value(QStringLiteral("id"));
    // A missing or null id gives an empty text. Any other value goes through the same conversion
    // the query filters use, so comparisons and filters agree on one form.
    if (id.isUndefined() || id.isNull()) return {};
    return backend::FilterValue(id).text();
}

AuthProvider::AuthProvider(UrlOpener opener, QObject* parent) : QObject(parent), _opener(std::move(opener)) {
    backend::Client* client = backendClient();
    if (!client) return;
    // _user is set before any stream event arrives, so user() has an answer right away.
    _user = client->auth().currentUser();
    // The stream hands a new listener its latest state first, so a restored
    // session also arrives here; loads run one at a time, so the two requests
    // cannot both create a first profile.
    client->auth().onAuthStateChange(this, [this](const backend::AuthState& state) { onAuthState(state); });
    // The task is not awaited; it runs until its first suspension and continues from the event
    // loop. A second request from the stream is served by the reload loop in loadProfiles.
    if (_user) loadProfiles();
}

AuthProvider::~AuthProvider() = default;

AuthProvider::UrlOpener AuthProvider::openerFor(engine::UrlLauncher* launcher) {
    // A QPointer makes the opener answer false once the launcher is destroyed, instead of calling
    // into a deleted object.
    QPointer<engine::UrlLauncher> service(launcher);
    return [service](const QUrl& url) {
        return service && service->openUrl(url, engine::UrlLauncher::Mode::PlatformDefault);
    };
}

std::optional<backend::User> AuthProvider::user() const {
    // Falls back to the client's current user when no user has been cached yet, for instance when
    // the constructor found no client.
    if (_user) return _user;
    if (backend::Client* client = backendClient()) return client->auth().currentUser();
    return std::nullopt;
}

bool AuthProvider::isMainProfile() const {
    // A signed-out state, a missing active profile or an empty list all count as main. Otherwise
    // the active id must equal that of the first row, which selectProfiles orders by created_at
    // ascending, so it is the oldest profile.
    if (!user()) return true;
    if (_activeProfile && !_profiles.isEmpty())
        return profileIdText(*_activeProfile) == profileIdText(_profiles.first());
    return true;
}

bool AuthProvider::stillSignedInAs(const QString& userId) const {
    const auto current = user();
    return current && current->id == userId;
}

void AuthProvider::onAuthState(const backend::AuthState& state) {
    // No session means the user has signed out; any session replaces the cached user with the user
    // it carries.
    _user = state.session ? std::optional<backend::User>(state.session->user) : std::nullopt;
    if (_user) {
        loadProfiles();
        return;
    }
    _profiles.clear();
    _activeProfile.reset();
    QString error;
    // Both a failed Preferences::instance and a failed remove leave their text in error; it is
    // only logged, and changed is still emitted.
    if (Preferences* prefs = Preferences::instance(&error)) prefs->remove(prefkeys::activeProfileId, &error);
    if (!error.isEmpty()) qDebug().noquote() << "Error clearing the active profile: " + error;
    emit changed();
}

QCoro::Task<void> AuthProvider::loadProfiles() {
    // Example: load A is running when B and C arrive. Both set the flag and wait for loadFinished;
    // A's loop runs one more pass and then emits once, which resumes B and C together.
    if (_loading) {
        // Served by the load that runs after the current one.
        _reloadRequested = true;
        co_await qCoro(this, &AuthProvider::loadFinished);
        co_return;
    }
    // If the provider is destroyed during a pass, the coroutine returns without touching its
    // members or resetting _loading.
    QPointer<AuthProvider> self(this);
    _loading = true;
    do {
        // The flag is cleared before each pass, so requests that arrive during a pass cause
        // exactly one more pass.
        _reloadRequested = false;
        co_await loadProfilesOnce();
        if (!self) co_return;
    } while (_reloadRequested);
    _loading = false;
    emit loadFinished();
}

QCoro::Task<QList<ProfileRecord>> AuthProvider::selectProfiles(QString userId) {
    const QString userColumn = QStringLiteral("user_id");
    const QString orderColumn = QStringLiteral("created_at");
    // rows() throws on a backend failure, and the caller's catch logs it.
    const QJsonArray rows = co_await requireClient()
                                .from(kProfilesTable)
                                .select()
                                .eq(userColumn, userId)
                                .order(orderColumn, backend::Order::Ascending)
                                .rows();
    QList<ProfileRecord> out;
    out.reserve(rows.size());
    for (const QJsonValue& row : rows) {
        // One row that is not an object fails the whole selection instead of being skipped.
        if (!row.isObject()) throw std::runtime_error("a profile row is not an object");
        out.append(row.toObject());
    }
    co_return out;
}

QCoro::Task<void> AuthProvider::createFirstProfile(backend::User user) {
    QString avatar = metadataText(user.userMetadata, QStringLiteral("avatar_url"));
    // The account's own avatar is preferred; the default avatar fills in when the metadata has
    // none.
    if (avatar.isEmpty()) avatar = kDefaultAvatar;
    co_await requireClient().rpcInOrder(kCreateFirstProfile, firstProfileArgs(user.id, firstProfileName(user), avatar)).execute();
}

QCoro::Task<void> AuthProvider::loadProfilesOnce() {
    const auto current = user();
    if (!current) co_return;
    const QString userId = current->id;
    QPointer<AuthProvider> self(this);
    try {
        // A sign-up that is creating the account's first profile finishes
        // that first, so this load finds it instead of making another.
        while (_registrations > 0) {
            // The count is checked again after each signal because several sign-ups may overlap.
            co_await qCoro(this, &AuthProvider::registrationStepFinished);
            if (!self) co_return;
        }
        // Each await is followed by this check. If the user signed out or another account signed
        // in meanwhile, the results for the old id are dropped.
        if (!stillSignedInAs(userId)) co_return;

        QList<ProfileRecord> list = co_await selectProfiles(userId);
        if (!self || !stillSignedInAs(userId)) co_return;

        // An empty list leads to one attempt to create the first profile, followed by a new
        // selection. If creation fails it is only logged, and the load goes on with whatever list
        // it has, possibly still empty.
        if (list.isEmpty()) {
            try {
                co_await createFirstProfile(*current);
                if (!self) co_return;
                list = co_await selectProfiles(userId);
            } catch (const std::exception& e) {
                qDebug().noquote() << "Error calling create_user_profile_secure RPC: " + errorText(e);
            }
            if (!self || !stillSignedInAs(userId)) co_return;
        }

        // The active profile is chosen on copies; the store changes only when
        // every step succeeded.
        std::optional<ProfileRecord> active = _activeProfile;
        // The stored id is compared with each row in text form, so a numeric id and its stored
        // text match.
        const std::optional<QString> stored = requirePreferences().getString(prefkeys::activeProfileId);
        std::optional<ProfileRecord> match;
        if (stored) {
            for (const ProfileRecord& p : list) {
                if (profileIdText(p) == *stored) {
                    match = p;
                    break;
                }
            }
        }
        if (match) {
            active = match;
        } else if (!list.isEmpty()) {
            // Without a stored match, the oldest profile becomes active and its id is stored. If
            // storing throws, the outer catch logs it and neither _profiles nor _activeProfile
            // changes. With an empty list and no match, the previous active profile is kept.
            active = list.first();
            storeActiveProfileId(profileIdText(list.first()));
        }
        _profiles = list;
        _activeProfile = active;
        emit changed();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Error loading profiles in AuthProvider: " + errorText(e);
    }
}

QCoro::Task<bool> AuthProvider::login(QString email, QString password) {
    try {
        backend::Client& client = requireClient();
        const backend::AuthResponse response = co_await client.auth().signInWithPassword(email, password);
        // The result is true only when the response carries a user. Errors are logged and rethrown
        // so the caller can show them.
        co_return response.user.has_value();
    } catch (const std::exception& e) {
        qDebug().noquote() << "Login error: " + errorText(e);
        throw;
    }
}

QCoro::Task<bool> AuthProvider::registerUser(QString email, QString password, QString name) {
    QPointer<AuthProvider> self(this);
    // Loads started meanwhile (the signed-in state of a sign-up that needs
    // no confirmation) wait until the first profile below exists.
    ++_registrations;
    // finishStep goes through the QPointer, so it does nothing once the provider is gone.
    // Otherwise it lowers the count and emits the signal that wakes waiting loads.
    auto finishStep = [self] {
        if (!self) return;
        --self->_registrations;
        emit self->registrationStepFinished();
    };
    try {
        backend::Client& client = requireClient();
        const QJsonObject metadata{{QStringLiteral("display_name"), name}};
        backend::AuthResponse response;
        try {
            response = co_await client.auth().signUp(email, password, metadata);
        } catch (...) {
            finishStep();
            throw;
        }
        if (!response.user) {
            finishStep();
            co_return false;
        }
        try {
            // The profile takes the name typed into the form and the default avatar, not the
            // account metadata used by createFirstProfile.
            co_await client.rpcInOrder(kCreateFirstProfile, firstProfileArgs(response.user->id, name, kDefaultAvatar))
                .execute();
        } catch (const std::exception& e) {
            finishStep();
            const QString text = errorText(e);
            qDebug().noquote() << "Error calling create_user_profile_secure RPC: " + text;
            // Any of the three substrings in the lower-cased error text turns the failure into an
            // AuthError with kDuplicateAddressMessage and status 400; every other error is
            // rethrown unchanged.
            const QString lower = text.toLower();
            // The service answers a sign-up of a registered address (with
            // confirmation on) with a fresh user that has no account row, so
            // the profile's reference to it fails.
            if (lower.contains(QLatin1String("foreign key")) || lower.contains(QLatin1String("users")) ||
                lower.contains(QLatin1String("cuenta_perfiles_user_id_fkey")))
                throw backend::AuthError(backend::Error::Kind::Http, kDuplicateAddressMessage, 400);
            throw;
        }
        finishStep();
        co_return true;
    } catch (const std::exception& e) {
        qDebug().noquote() << "Registration error: " + errorText(e);
        throw;
    }
}

QCoro::Task<bool> AuthProvider::loginWithGoogle() {
    try {
        backend::Client& client = requireClient();
        const QString provider = QStringLiteral("google");
        const QUrl callback(kOAuthCallback);
        // The result only says whether the authorise address was opened through _opener.
        const bool opened = co_await client.auth().signInWithOAuth(provider, callback, _opener);
        co_return opened;
    } catch (const std::exception& e) {
        qDebug().noquote() << "Google login error: " + errorText(e);
        throw;
    }
}

// This does not clear the profiles; that happens in onAuthState when the stream reports no
// session.
QCoro::Task<void> AuthProvider::logout() { co_await requireClient().auth().signOut(); }

QCoro::Task<void> AuthProvider::selectProfile(ProfileRecord profile) {
    // The id is stored first. If storing throws, the in-memory active profile is left unchanged
    // and no signal is emitted.
    storeActiveProfileId(profileIdText(profile));
    _activeProfile = profile;
    emit changed();
    co_return;
}

QCoro::Task<void> AuthProvider::createProfile(QString name, QString avatarUrl) {
    const auto current = user();
    // Without a signed-in user nothing is inserted.
    if (!current) co_return;
    QPointer<AuthProvider> self(this);
    const backend::JsonMembers row{{QStringLiteral("user_id"), current->id},
                                   {QStringLiteral("nombre"), name},
                                   {QStringLiteral("avatar_url"), avatarUrl}};
    // The reload runs only if the provider survived the insert; a failed insert throws to the
    // caller before any reload.
    co_await requireClient().from(kProfilesTable).insertInOrder(row).execute();
    if (self) co_await loadProfiles();
}

QCoro::Task<void> AuthProvider::updateProfile(QString id, QString name, QString avatarUrl) {
    QPointer<AuthProvider> self(this);
    const backend::JsonMembers values{{QStringLiteral("nombre"), name}, {QStringLiteral("avatar_url"), avatarUrl}};
    const QString idColumn = QStringLiteral("id");
    // The row is matched on the id column with the given text; the profiles are reloaded
    // afterwards, as with insert and delete.
    co_await requireClient().from(kProfilesTable).updateInOrder(values).eq(idColumn, id).execute();
    if (self) co_await loadProfiles();
}

QCoro::Task<void> AuthProvider::deleteProfile(QString id) {
    QPointer<AuthProvider> self(this);
    const QString idColumn = QStringLiteral("id");
    co_await requireClient().from(kProfilesTable).remove().eq(idColumn, id).execute();
    if (self) co_await loadProfiles();
}
