#pragma once

#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

#include "engine/services/file_picker.h"
#include "app/widgets/form_fields.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class BusyButton;
namespace ui {
class HorizontalStrip;
}

// Creates a viewer profile or edits one: its avatar (a preset picture or an
// uploaded image) and name, with saving and deleting. In edit mode it also
// holds the account's password card (for the main profile only; the others
// see a locked card) and the personal library of favourites and history.
class ProfileEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit ProfileEditScreen(std::optional<QJsonObject> profile = std::nullopt, QWidget* parent = nullptr);
    ~ProfileEditScreen() override;

    bool isCreateMode() const { return !_profile; }
    QString selectedAvatarPath() const { return _selectedAvatarPath; }
    bool isSaving() const { return _isSaving; }
    bool isChangingPassword() const { return _isChangingPassword; }

    // What the screen shows, for tests.
    bool showsLockedCard() const;
    bool showsPasswordCard() const;

private:
    void buildUi();
    QWidget* buildProfileCard();
    QWidget* buildAccountSection();
    QWidget* buildLockedCard();
    QWidget* buildPasswordCard();
    QWidget* buildLibraryCard();

    void selectAvatar(const QString& path);
    void refreshAvatars();
    void refreshButtons();
    void refreshAccount();
    void refreshPasswordCard();
    void refreshLibrary();
    void closeScreen();

    void _pickImage();
    QCoro::Task<void> _save();
    void _delete();
    QCoro::Task<void> runDelete();
    QCoro::Task<void> _changePassword(bool isGoogle);
    bool isGoogle() const;

    std::optional<QJsonObject> _profile;
    QString _selectedAvatarPath;
    std::optional<engine::PickedImage> _pickedImage;
    QImage _pickedPreview;
    bool _isSaving = false;
    bool _isChangingPassword = false;
    bool _currentEnteredAtRedraw = false;  // the current-password field, as of the last redraw

    QLabel* _email = nullptr;
    class AvatarView* _preview = nullptr;
    QList<class AvatarView*> _avatarTiles;  // the custom tile, then the presets
    formfields::Field _nameField;
    QLabel* _nameCounter = nullptr;
    QPushButton* _saveButton = nullptr;
    BusyButton* _saveBusy = nullptr;
    QPushButton* _deleteButton = nullptr;

    QVBoxLayout* _accountHolder = nullptr;
    QWidget* _lockedCard = nullptr;
    QWidget* _passwordCard = nullptr;
    bool _passwordCardForGoogle = false;
    QLabel* _passwordTitle = nullptr;
    formfields::Field _currentField;
    formfields::Field _newField;
    formfields::Field _confirmField;
    QWidget* _meter = nullptr;
    QLabel* _meterLabel = nullptr;
    QLabel* _matchLine = nullptr;
    QPushButton* _passwordButton = nullptr;
    BusyButton* _passwordBusy = nullptr;

    QPushButton* _favoritesTab = nullptr;
    QPushButton* _historyTab = nullptr;
    QStackedWidget* _libraryStack = nullptr;
};
