#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

// Carries thirteen AI and translation preferences between devices through the synced table
// sync_prefs, one row per preference holding its encoding {"t": type letter, "v": value}. The four
// credentials never reach the database: their rows hold the encoding with the value replaced by
// its fingerprint, own-group pages carry the real value read from the credential store, and the
// apply hands an incoming one to the credential store (see SyncStore's row secrets).
class QrvPrefsBridge {
  public:
    static const QStringList& keys();

    static QCoro::Task<> install(std::shared_ptr<AppDatabase> db);
    // Writes every set preference whose row differs. Rows written.
    static QCoro::Task<int> push(std::shared_ptr<AppDatabase> db);
    // Writes every row that differs from the current value; reloads the settings when any was
    // written. A row that cannot be decoded or has the wrong type is skipped with a log line.
    static QCoro::Task<int> pull(std::shared_ptr<AppDatabase> db);
    // Remembers the database; the first call starts a push 800 ms after the last settings change.
    static void watch(std::shared_ptr<AppDatabase> db);
    // Whether this device owns the group; false until the sync service sets it.
    static bool isOwner();
    static void setOwnerTest(std::function<bool()> test);

    // {"t":…,"v":…} of a preference value; none for an unset one.
    static std::optional<QString> _enc(const std::optional<QVariant>& value, Preferences::Type type);
    static QMap<QString, QString> _rows(AppDatabase& db);

    // The row form of a credential: the encoding of its value with the value replaced by its
    // fingerprint. Whatever is not an encoding of a text gives "".
    static QString fingerprintForm(const QString& encoding);
    // The real encoding of a credential row for an own-group page; none when the credential store
    // cannot tell (the receiver then keeps what it has).
    static std::optional<QString> credentialEncoding(const QString& key);
    // Takes an incoming credential encoding into the credential store; "" or an undecodable one
    // changes nothing.
    static void takeCredential(const QString& key, const QString& encoding);

    static constexpr int kDebounceMs = 800;
};

} // namespace zelvora
