#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "backend/auth.h"
#include "backend/session.h"

namespace engine {
class UrlLauncher;
}

// One row of `cuenta_perfiles` as the table query returns it: id, user_id,
// nombre, avatar_url, created_at.
using ProfileRecord = QJsonObject;

// The text form of a profile's id ("7" for the number 7), the only form in
// which ids are compared, stored and used in filters.
QString profileIdText(const ProfileRecord& profile);

// Who is signed in and which of the account's viewer profiles is active.
// It follows the auth-state stream of the process-wide backend client for
// its whole life and keeps the active profile's id in the preference
// `active_profile_id`, which the favourites follow.
class AuthProvider : public QObject {
    Q_OBJECT
public:
    // The address opener that Google sign-in hands the authorise address to.
    using UrlOpener = backend::Auth::UrlOpener;

    static inline const QString kOAuthCallback = QStringLiteral("io.supabase.quorrel://login-callback");
    static inline const QString kDefaultAvatar = QStringLiteral("/avatars/red.png");
    static inline const QString kDuplicateAddressMessage =
        QStringLiteral("Este correo ya está registrado o requiere confirmación.");

    explicit AuthProvider(UrlOpener opener = {}, QObject* parent = nullptr);
    ~AuthProvider() override;

    // An opener that opens addresses through the platform's address service
    // in its default mode; it answers false once the service is gone.
    static UrlOpener openerFor(engine::UrlLauncher* launcher);

    std::optional<backend::User> user() const;
    bool isAuthenticated() const { return user().has_value(); }
    // Whether the active profile is the account's main (oldest) profile.
    bool isMainProfile() const;

    const QList<ProfileRecord>& profiles() const { return _profiles; }
    const std::optional<ProfileRecord>& activeProfile() const { return _activeProfile; }

    // Reloads the profiles, creates the first one when the account has none,
    // chooses the active profile and notifies. Never fails; its failures are
    // logged. Loads run one at a time: a request made while one runs waits
    // for it and is served by one more load after it.
    QCoro::Task<void> loadProfiles();

    QCoro::Task<bool> login(QString email, QString password);
    QCoro::Task<bool> registerUser(QString email, QString password, QString name);
    QCoro::Task<bool> loginWithGoogle();
    QCoro::Task<void> logout();

    QCoro::Task<void> selectProfile(ProfileRecord profile);
    QCoro::Task<void> createProfile(QString name, QString avatarUrl);
    QCoro::Task<void> updateProfile(QString id, QString name, QString avatarUrl);
    QCoro::Task<void> deleteProfile(QString id);

signals:
    void changed();
    // Internal: a load finished, or the profile step of a sign-up did.
    void loadFinished();
    void registrationStepFinished();

private:
    void onAuthState(const backend::AuthState& state);
    QCoro::Task<void> loadProfilesOnce();
    // The profile list of `userId`, ordered by creation.
    QCoro::Task<QList<ProfileRecord>> selectProfiles(QString userId);
    QCoro::Task<void> createFirstProfile(backend::User user);
    void chooseActiveProfile();
    bool stillSignedInAs(const QString& userId) const;

    UrlOpener _opener;
    std::optional<backend::User> _user;
    QList<ProfileRecord> _profiles;
    std::optional<ProfileRecord> _activeProfile;

    bool _loading = false;
    bool _reloadRequested = false;
    int _registrations = 0;  // sign-ups creating their first profile now
};
