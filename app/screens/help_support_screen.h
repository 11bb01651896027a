#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "backend/ordered_json.h"
#include "backend/session.h"
#include "ui/fonts.h"

struct AppConfig;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
namespace ui {
class ElidedLabel;
class Spinner;
}

// The help page: a contact form that stores a suggestion, complaint or
// question of a signed-in user in `support_messages`, links to the topics of
// the maker's documentation, and cards of the maker's social channels.
class HelpSupportScreen : public QWidget {
    Q_OBJECT
public:
    struct MessageType {
        QString value;
        QString label;
    };
    struct DocTopic {
        QString icon;
        QString title;
        QString anchor;
    };
    struct SocialCard {
        QString name;
        QString handle;
        QString url;
        ui::Brand icon;
        QRgb color;
    };
    static const QList<MessageType>& messageTypes();
    static const QList<DocTopic>& docTopics();
    static QList<SocialCard> socialCards(const AppConfig& config);
    static inline const QString kMinLengthError = QStringLiteral("Escribe al menos 10 caracteres");

    // Whether the message field's text may be sent: at least 10 characters
    // once leading and trailing white space is removed.
    static bool isValidMessage(const QString& text);
    // The row stored for a message of `user` (none: "anonymous") with
    // `profile` active.
    static backend::JsonMembers supportRecord(const std::optional<backend::User>& user,
                                              const std::optional<QJsonObject>& profile, const QString& type,
                                              const QString& message);
    // The sender line's name: the profile's "nombre", else "Usuario Autenticado".
    static QString senderName(const std::optional<QJsonObject>& profile);

    explicit HelpSupportScreen(QWidget* parent = nullptr);
    ~HelpSupportScreen() override;

    // State, for the screen itself and for tests.
    QString messageType() const { return _messageType; }
    bool isSent() const { return _isSent; }
    bool isSending() const { return _isSending; }
    QTabWidget* tabs() const { return _tabController; }
    QPlainTextEdit* messageField() const { return _messageController; }
    QPushButton* sendButton() const { return _sendButton; }
    QString fieldError() const;

    // Actions of the screen's controls.
    void setMessageType(const QString& value);
    QCoro::Task<void> _submitForm();
    void sendAnother();
    // Opens `address` (http or https only) outside the program: first in an
    // external application, once more in the default mode when that reports
    // it was not opened. Failures are only logged.
    void _launchUrl(const QString& address);

private:
    void buildUi();
    QWidget* _buildContactTab();
    QWidget* _buildDocsTab();
    QWidget* _buildSocialTab();
    QWidget* _buildTypeChip(const MessageType& type);
    QWidget* _buildDocItem(const DocTopic& topic);
    QWidget* _buildSocialCard(const SocialCard& card);
    void _showLoginRequiredDialog();
    void redrawContact();
    void setFieldError(const QString& text);
    void openAuth();

    QTabWidget* _tabController = nullptr;
    QPlainTextEdit* _messageController = nullptr;
    QString _messageType = QStringLiteral("sugerencia");
    bool _isSent = false;
    bool _isSending = false;

    QStackedWidget* _contactStack = nullptr;
    QWidget* _signInCard = nullptr;
    QWidget* _senderLine = nullptr;
    ui::ElidedLabel* _senderText = nullptr;
    QLabel* _fieldError = nullptr;
    QList<QPair<QString, QWidget*>> _chips;
    QPushButton* _sendButton = nullptr;
    QLabel* _sendLabel = nullptr;
    QLabel* _sendIcon = nullptr;
    ui::Spinner* _sendSpinner = nullptr;
};
