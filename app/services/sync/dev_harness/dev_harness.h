#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// Lets a test or a developer steer a running developer build through command files in a private
// folder. Only builds made with ZELVORA_DEV_HARNESS link it into the program.
class DevHarness {
  public:
    using Json = nlohmann::ordered_json;
    // Gives "off" when the folder cannot be put into sync, else nothing.
    using Designate = std::function<QCoro::Task<std::optional<QString>>(QString folderId, QString title)>;
    using Bump = std::function<void()>;
    using Sync = std::function<QCoro::Task<>()>;

    static inline const QString kMagic = QStringLiteral("QRV-DEV-HARNESS-v1");
    static inline const char* kFolderVariable = "ZELVORA_DEV_HARNESS_DIR";

    // Writes a fresh token into the folder and hands the sync service's tick its poll; does
    // nothing when the folder is not a private one of this user.
    static bool install();
    static QString token() { return _token; }

    // The folder that ZELVORA_DEV_HARNESS_DIR names when it belongs to this user with mode 0700.
    static std::optional<QString> _dir();
    static QString commandPath(const QString& dir);
    static QString progressPath(const QString& dir);
    static QString statePath(const QString& dir);
    static QString tokenPath(const QString& dir);

    // One look for a command file and, when there is one, the whole batch.
    static QCoro::Task<> poll(Designate onDesignate, Bump onBump, Sync onSync);
    static Json snapshot(AppDatabase& db);
    static bool busy() { return _busy; }

    // Addressing, on the session database.
    static std::optional<QString> _folder(const QString& path);
    static QString _need(const QString& path);
    static std::optional<qint64> _bookId(const QString& title);
    static std::optional<QString> _fileId(const QString& folderPath, const QString& name);
    static qint64 _paraId(const QString& book, const QString& ref);
    static QString _bodyKo(qint64 paragraphId);
    static QList<QVariantMap> _q(const QString& sql, const QVariantList& args = {});
    static void _x(const QString& sql, const QVariantList& args = {});

    // An argument in its text form: absent and null give "", a number its shortest form.
    static QString argText(const Json& op, const char* key);

    // At most this many rows of one read-only query are kept.
    static constexpr int kSqlRowCap = 1000;
    // Runs one read-only statement on a read-only connection to the workspace file.
    static Json readOnlyQuery(const QString& dbPath, const QString& query);

    // Level-6 gzip of `bytes`; empty when zlib refuses.
    static QByteArray gzip(const QByteArray& bytes);
    // The content of a gzip stream when it ends within `cap` bytes; empty on any fault.
    static QByteArray gunzip(const QByteArray& packed, qsizetype cap);

  private:
    static QCoro::Task<std::optional<QString>> _run(Json op, Designate onDesignate, Sync onSync);
    static QCoro::Task<std::optional<QString>> _runLibrary(const QString& name, const Json& op, Designate& onDesignate,
                                                           bool& handled);
    static QCoro::Task<std::optional<QString>> _runServices(QString name, Json op, bool* handled);
    static std::optional<QString> _runParagraph(const QString& name, const Json& op, bool& handled);
    static void _writePrivate(const QString& path, const QByteArray& bytes);

    static inline bool _busy = false;
    static inline Json _extra = Json::object();
    static inline QString _token;
};

} // namespace zelvora
