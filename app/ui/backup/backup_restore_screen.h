#pragma once

#include "services/backup/device_backup_service.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;
class QScrollArea;
class QCheckBox;

namespace zelvora {

// The one screen for device backups: back up now, the two options, the automatic slots, the
// backups in the backup folder with export, restore and delete, the folder itself, loading a
// backup from anywhere, and a staged restore that waits for the next start. All work is the
// service's; the screen rebuilds from it at each of its notifications.
class BackupRestoreScreen : public QWidget {
    Q_OBJECT
  public:
    explicit BackupRestoreScreen(QWidget* parent = nullptr);
    ~BackupRestoreScreen() override;

    // Display forms: "2025-03-07 09:15", and sizes in KB, MB or GB.
    static QString when(const QDateTime& t);
    static QString sizeText(qint64 bytes);
    // The confirmation's body for a backup's manifest.
    static QString confirmationText(const QVariantMap& manifest);

    // Where the pickers and the quit go; tests answer them. Empty: Qt's dialogs and the shell's quit.
    using FolderPicker = std::function<QString(const QString& title)>;
    using FilePicker = std::function<QString()>;
    static void setPickersForTests(FolderPicker folder, FilePicker file);
    static void setQuitForTests(std::function<void(int)> quit);

    // Cards built at once; the rest follow in later turns, below what the first screen shows.
    static constexpr int kFirstCards = 8;
    static constexpr int kCardBatch = 16;

    QWidget* body() const { return _body; }
    int rebuilds() const { return _rebuilds; }
    void rebuild();

    QCoro::Task<> _reload();
    QCoro::Task<> _backupNow();
    QCoro::Task<> _pickAndRestore();
    QCoro::Task<> _restore(QString path);
    QCoro::Task<> _delete(DeviceBackupInfo info);
    QCoro::Task<> _export(DeviceBackupInfo info, QWidget* button);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _changed();
    void _back();
    void _chooseFolder();
    QWidget* _waitingCard(QWidget* parent);
    QWidget* _backupCard(const DeviceBackupInfo& info, QWidget* parent);
    // Cards from `from` on, a batch per turn of the event loop, while the build is still current.
    void _addCards(int from, int generation);
    // The cards follow the list: a backup's card stays while its file is as it was, new ones are
    // made, and all of them take the service's busy state.
    void _patchCards();
    // Every card's buttons follow `busy`.
    void _restateCards(bool busy);
    // What the part above the cards and the one below them were built from.
    QString _frameState() const;
    QCoro::Task<bool> _ask(QString objectName, QString title, QString body, QString no, QString yes, bool dismissible);

    DeviceBackupService& _service;
    QList<DeviceBackupInfo> _backups;
    bool _pending = false;
    QString _folder;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QWidget* _column = nullptr;
    int _rebuilds = 0;
    int _generation = 0;
    class QVBoxLayout* _cards = nullptr;
    // Kept across rebuilds, with the backups their cards show, in the same order.
    QWidget* _cardsBox = nullptr;
    QWidget* _tail = nullptr;
    QList<QWidget*> _cardWidgets;
    QList<DeviceBackupInfo> _cardInfos;
    bool _cardsPending = false;
    // The state every card's buttons have, while all have the same.
    std::optional<bool> _cardsBusy;
    QString _builtFrame;
    QCheckBox* _booksBox = nullptr;
    QCheckBox* _autoBox = nullptr;
};

// Pushes the screen as a full page on the navigator of `context`; completes when it is closed.
QCoro::Task<QVariant> showBackupRestore(QWidget* context);

} // namespace zelvora
