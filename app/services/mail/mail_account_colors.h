#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <utility>

namespace zelvora {

// A stable colour of ten per mail account, kept in the preferences and, as a second copy that
// wins at load, in the workspace's mail_template_meta row "acct_colors".
class MailAccountColors : public QObject {
    Q_OBJECT
  public:
    static MailAccountColors& instance();
    static const QList<QColor>& palette();

    // Fills the assignment once per process; never fails.
    QCoro::Task<> load();
    // Keeps the accounts given, in that order, and gives new ones the lowest free indexes.
    void assign(const QStringList& accountIds);
    // The account's colour; an account not seen yet is given one (and saved later).
    QColor of(const QString& accountId);

    bool loaded() const { return _loaded; }
    // The assignment in its order, for tests and the dialogs.
    QList<std::pair<QString, int>> assignment() const { return _assignment; }
    // A new process's state.
    void resetForTests();

    int _nextFree() const;
    QCoro::Task<> _save();
    QCoro::Task<> _savePrefs();
    QCoro::Task<bool> _readShared();

    static constexpr const char* kPrefKey = "mail_acct_colors_v1";
    static constexpr const char* kRowKey = "acct_colors";

  signals:
    void changed();

  private:
    MailAccountColors() = default;
    int _indexOf(const QString& id) const;
    QString _json() const;
    void _startSave();

    QList<std::pair<QString, int>> _assignment;
    bool _loaded = false;
};

inline MailAccountColors& mailAccountColors() { return MailAccountColors::instance(); }

} // namespace zelvora
