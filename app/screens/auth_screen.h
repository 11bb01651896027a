#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/widgets/form_fields.h"

class QLabel;
class QPushButton;
class QFrame;
class BusyButton;
namespace backend {
struct AuthState;
}

// Sign-in and sign-up with e-mail and password, or with Google. It leaves
// for the profile chooser once a session exists (also when it is opened
// while one does, and when Google sign-in completes through the callback
// link), and for a new home shell on "Cancelar".
class AuthScreen : public QWidget {
    Q_OBJECT
public:
    explicit AuthScreen(bool initialIsLogin = true, QWidget* parent = nullptr);
    ~AuthScreen() override;

    bool isLogin() const { return _isLogin; }
    bool isLoading() const { return _isLoading; }
    bool isGoogleLoading() const { return _isGoogleLoading; }
    QString errorMessage() const { return _errorMessage; }
    // Whether the screen has handed over to the profile chooser.
    bool hasLeft() const { return _left; }

private:
    void buildUi();
    void applyMode();
    void applyBusy();
    void setErrorMessage(const QString& message);
    void toggleMode();
    bool validate();
    void submit();
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> continueWithGoogle();
    void cancel();
    void onAuthState(const backend::AuthState& state);
    // Replaces this screen with the profile chooser, once.
    void leaveToChooser();
    void showConfirmationDialog();

    formfields::Field _nameField;
    formfields::Field _emailField;
    formfields::Field _passwordField;
    formfields::Field _confirmField;
    QLabel* _logo = nullptr;
    QLabel* _titleIcon = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QFrame* _errorBox = nullptr;
    QLabel* _errorText = nullptr;
    QPushButton* _submitButton = nullptr;
    BusyButton* _submitBusy = nullptr;
    QPushButton* _cancelButton = nullptr;
    QPushButton* _googleButton = nullptr;
    QLabel* _modePrompt = nullptr;
    QPushButton* _modeLink = nullptr;

    bool _isLogin = true;
    bool _isLoading = false;
    bool _isGoogleLoading = false;
    QString _errorMessage;
    bool _left = false;
};
