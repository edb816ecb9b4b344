#include "services/writing/korean_correction_service.h"

#include "platform/asset_bundle.h"
#include "services/writing/writing_text_search.h"
#include "util/debug_log.h"

#include <exception>

namespace zelvora {

QString KoreanCorrectionService::builtinRewriteText() {
    static const QString text = [] {
        try {
            return AssetBundle::loadText(builtinAssetPath());
        } catch (const std::exception& e) {
            debugLog("WEP", QStringLiteral("rewrite table missing: error=%1").arg(QString::fromUtf8(e.what())));
            return QString();
        }
    }();
    return text;
}

const QList<RewriteEntry>& KoreanCorrectionService::builtinRewriteDict() {
    static const QList<RewriteEntry> rows = parseRewriteDict(builtinRewriteText());
    return rows;
}

QList<RewriteEntry> KoreanCorrectionService::loadEntries(const QString& source, const QString& lang, const QString& dictId) {
    QList<RewriteEntry> out;
    try {
        if (source == sourceUserTerm()) return loadUserTermEntries(dictId, lang);
        if (lang == QLatin1String("ko")) {
            for (const RewriteEntry& e : builtinRewriteDict())
                if (e.category != excludedCategory()) out << e;
        }
        out << loadUserRewriteEntries(lang);
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("correction list unread: error=%1").arg(QString::fromUtf8(e.what())));
    }
    return out;
}

QString KoreanCorrectionService::hitKey(const QString& from, const QString& to) {
    return from + QChar(0x2192) + to;
}

QList<CorrectionHit> KoreanCorrectionService::scan(const QList<RewriteEntry>& entries, const QString& text,
                                                   const QSet<QString>& kept) {
    QList<CorrectionHit> hits;
    for (const RewriteEntry& e : entries) {
        if (e.from.isEmpty() || e.to == e.from) continue;
        if (!kept.isEmpty() && kept.contains(hitKey(e.from, e.to))) continue;
        const int n = WritingTextSearch::count(text, e.from);
        if (n > 0) hits << CorrectionHit{e.from, e.to, e.category, e.note, n};
    }
    return hits;
}

QString KoreanCorrectionService::replacementFor(const QString& to) {
    return isDeletion(to) ? QString() : to;
}

void KoreanCorrectionService::registerRewritePair(const QString& from, const QString& to) {
    QList<RewriteEntry> list = loadUserRewriteEntries(QStringLiteral("ko"));
    bool replaced = false;
    for (RewriteEntry& e : list) {
        if (e.from == from) {
            e = RewriteEntry{from, to, userCategory(), e.note};
            replaced = true;
            break;
        }
    }
    if (!replaced) list << RewriteEntry{from, to, userCategory(), QString()};
    saveUserRewriteEntries(list);
}

} // namespace zelvora
