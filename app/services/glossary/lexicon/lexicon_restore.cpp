// Restoring an in-app lexicon database from an external copy, and the domain glossaries that an
// export of a database goes into.
#include "services/glossary/lexicon/lexicon_db.h"

#include "services/glossary/lexicon/lex_file_ops.h"
#include "services/glossary/lexicon/lex_text.h"
#include "services/settings/app_settings.h"
#include "util/debug_log.h"
#include "util/kill_point.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

// A version from a file becomes part of a file name: keep it to one harmless component.
QString versionPart(const QString& v) {
    // Hyphens and underscores stay and the rest outside ASCII letters and digits becomes an
    // underscore, so "1.2-b" gives "1_2-b". A separator in the version thus cannot lead into
    // another folder.
    QString out;
    for (const QChar c : v)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-') || c == QLatin1Char('_') ? c : QLatin1Char('_');
    return out;
}

QCoro::Task<QString> copyOnWorker(QString from, QString to) {
    QFuture<QString> job = QtConcurrent::run([from, to] { return lexfile::copyDatabase(from, to); });
    co_return co_await job;
}

// Damage, triggers, views or a schema that calls costly functions on every write: such a file
// never replaces an in-app database.
std::optional<QString> unsoundReason(const QString& path) {
    // No fault means nullopt. Otherwise the user gets one of two messages, one for triggers and
    // views and one for the remaining kinds, while the detail of the latter goes to the log only.
    const std::optional<lexfile::SchemaFault> fault = lexfile::schemaFault(path);
    if (!fault) return std::nullopt;
    switch (fault->kind) {
    case lexfile::SchemaFault::Kind::trigger:
    case lexfile::SchemaFault::Kind::view: return lexMsg(QStringLiteral("lexRestoreTriggers"));
    case lexfile::SchemaFault::Kind::call:
        debugLog("LEX", QStringLiteral("restore refused: path=%1 schemaCall=%2").arg(path, fault->detail));
        return lexMsg(QStringLiteral("lexRestoreDamaged"));
    case lexfile::SchemaFault::Kind::damaged:
    case lexfile::SchemaFault::Kind::check: break;
    }
    debugLog("LEX", QStringLiteral("restore refused: path=%1 error=%2").arg(path, fault->detail));
    return lexMsg(QStringLiteral("lexRestoreDamaged"));
}

} // namespace

// Finds the in-app database that the file at path may replace, matched by uuid. It must first read
// as a lexicon and pass unsoundReason. On failure the reason goes into why, which may be null.
std::optional<LexFile> LexiconDb::restoreTargetFor(const QString& path, QString* why) const {
    const std::optional<LexFile> incoming = _read(path);
    if (!incoming) {
        if (why) *why = lexMsg(QStringLiteral("lexExNotLexicon"));
        return std::nullopt;
    }
    if (const auto bad = unsoundReason(path)) {
        if (why) *why = *bad;
        return std::nullopt;
    }
    std::optional<LexFile> target;
    for (const LexFile& f : _files)
        if (f.uuid == incoming->uuid) target = f;
    if (!target && why) *why = lexMsg(QStringLiteral("lexRestoreNoMatch"), {incoming->uuid});
    return target;
}

// Replaces an in-app database with the file at path. Unlike the ERR: methods, it returns nullopt
// on success and a message on failure. The current database is copied aside first, and the new one
// is accepted only after it has been read back with the same uuid.
QCoro::Task<std::optional<QString>> LexiconDb::restoreFromExternal(QString path) {
    try {
        if (!_dirPath) {
            auto start = init();
            co_await std::move(start);
        }
        QString why;
        const std::optional<LexFile> target = restoreTargetFor(path, &why);
        // Each way in which restoreTargetFor finds nothing also fills why, so this return always
        // carries a message.
        if (!target) co_return why;
        const QString uuid = target->uuid;
        const QString bakDir = QDir(_dir()).filePath(QStringLiteral("_bak_restore"));
        if (!QDir().mkpath(bakDir)) co_return lexMsg(QStringLiteral("lexRestoreCopyFailed"), {bakDir});
        // The safety copy is named after the database and its version: x.qrvl at version 7 becomes
        // x.qrvl.7 in _bak_restore.
        const QString safety = QDir(bakDir).filePath(QFileInfo(target->path).fileName() + QLatin1Char('.') + versionPart(target->version));
        auto keep = copyOnWorker(target->path, safety);
        const QString kept = co_await std::move(keep);
        // Without a safety copy there would be nothing to put back, so the swap is not started.
        if (!kept.isEmpty()) co_return lexMsg(QStringLiteral("lexRestoreCopyFailed"), {kept});
        killPoint("lexrestore.kept");

        auto swap = copyOnWorker(path, target->path);
        const QString swapped = co_await std::move(swap);
        if (!swapped.isEmpty()) co_return lexMsg(QStringLiteral("lexRestoreCopyFailed"), {swapped});

        // A copy that reports success is not enough: the file must still read as a lexicon and
        // have the uuid that the hub knows it by.
        std::optional<LexFile> back = _read(target->path);
        if (!back || back->uuid != uuid) {
            // The in-app database must stay usable: the one it replaced goes back.
            auto undo = copyOnWorker(safety, target->path);
            const QString undone = co_await std::move(undo);
            debugLog("LEX", QStringLiteral("restore did not read back: path=%1 putBack=%2").arg(target->path, undone.isEmpty() ? QStringLiteral("ok") : undone));
            back = _read(target->path);
            // If putting it back failed too, the message names the safety copy, which is then
            // where the former database can be found.
            if (!undone.isEmpty()) co_return lexMsg(QStringLiteral("lexRestoreLost"), {safety});
            co_return lexMsg(QStringLiteral("lexRestoreUnreadable"));
        }
        // Going backwards keeps removeAt from shifting entries not yet visited. The entry is
        // replaced because its version and glossaries may differ after the restore.
        for (qsizetype i = _files.size() - 1; i >= 0; --i)
            if (_files[i].uuid == uuid) _files.removeAt(i);
        _files.append(*back);
        _stateOf(*back);
        _saveHub();
        Q_EMIT changed();
        co_return std::nullopt;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
}

// Picks the glossaries of a file whose target language is lang. A language suffix in the name
// decides; without a usable one the settings are asked.
QStringList LexiconDb::targetGlossariesFor(const LexFile& file, const QString& lang) {
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]+)?$"));
    const AppSettings& settings = appSettings();
    QStringList out;
    for (auto it = file.glossaries.constBegin(); it != file.glossaries.constEnd(); ++it) {
        const QString& name = it.key();
        const qsizetype at = name.lastIndexOf(QLatin1Char('@'));
        QString target;
        // Text is needed on both sides of the last @, and the part after it must look like a
        // language code. "Names@pt-BR" yields pt-BR, while "@en", "Names@" and "Names@support" go
        // to the settings.
        if (at >= 1 && at < name.size() - 1 && code.match(name.mid(at + 1)).hasMatch()) target = name.mid(at + 1);
        else target = settings.domainGlossaryTgt(name);
        if (_sameLang(target, lang)) out << name;
    }
    return out;
}

} // namespace zelvora
