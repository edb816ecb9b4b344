/*
 * Gathers rewrite entries from the built-in table and the user's own lists, then counts how often
 * each one's source text occurs in a document. The built-in table is loaded and parsed once per
 * run, while user entries are loaded on each call. Scanning only reports hits and changes no text;
 * registering a pair writes it to the user's list.
 */
#include "services/writing/korean_correction_service.h"

#include "platform/asset_bundle.h"
#include "services/writing/writing_text_search.h"
#include "util/debug_log.h"

#include <QHash>
#include <exception>
#include <vector>

namespace zelvora {

QString KoreanCorrectionService::builtinRewriteText() {
    // Runs once per process, so a failed load is also kept: the text stays empty until the next
    // start.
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
        // User terms stand alone: neither the built-in nor the user rewrite entries are mixed in.
        if (source == sourceUserTerm()) return loadUserTermEntries(dictId, lang);
        if (lang == QLatin1String("ko")) {
            for (const RewriteEntry& e : builtinRewriteDict())
                if (e.category != excludedCategory()) out << e;
        }
        // Added after the built-in entries, so if this raises, those already collected are still
        // returned. The excluded category is filtered from the built-in entries only.
        out << loadUserRewriteEntries(lang);
    } catch (const std::exception& e) {
        debugLog("WEP", QStringLiteral("correction list unread: error=%1").arg(QString::fromUtf8(e.what())));
    }
    return out;
}

QString KoreanCorrectionService::hitKey(const QString& from, const QString& to) {
    // Joins the pair with a right arrow. Keys in the kept set must have this exact form, or scan
    // will not skip the pair.
    return from + QChar(0x2192) + to;
}

namespace {

// Where each character stands in the text: an entry is then checked only where its first
// character is, instead of a search over the whole text for each of a thousand entries.
class CharIndex {
  public:
    explicit CharIndex(const QString& text) : _text(text) {
        for (qsizetype i = 0; i < text.size(); ++i) _at[text.at(i).unicode()].push_back(int(i));
    }
    // Non-overlapping occurrences, left to right, as a plain search counts them.
    int count(const QString& needle) const {
        // The needle must not be empty, as its first character is read here; scan skips entries
        // with an empty source.
        const auto found = _at.constFind(needle.at(0).unicode());
        if (found == _at.constEnd()) return 0;
        const QStringView text(_text);
        const QStringView want(needle);
        int n = 0;
        qsizetype next = 0;
        for (int at : *found) {
            // Skips starts inside the previous match: "aa" in "aaaaa" matches at 0 and 2, skips 1
            // and 3, and gives 2.
            if (at < next) continue;
            // Positions ascend, so once the needle runs past the end no later one can fit. The
            // check also keeps sliced within bounds.
            if (at + want.size() > text.size()) break;
            if (text.sliced(at, want.size()) == want) {
                ++n;
                next = at + want.size();
            }
        }
        return n;
    }

  private:
    // A reference, not a copy: the text must outlive the index and stay unchanged, or the stored
    // positions no longer fit.
    const QString& _text;
    QHash<char16_t, std::vector<int>> _at;
};

} // namespace

QList<CorrectionHit> KoreanCorrectionService::scan(const QList<RewriteEntry>& entries, const QString& text,
                                                   const QSet<QString>& kept) {
    QList<CorrectionHit> hits;
    const CharIndex index(text);
    // Hits follow the order of the entries, not of the text. Each entry is counted on its own, so
    // "a" and "ab" both count the same place.
    for (const RewriteEntry& e : entries) {
        if (e.from.isEmpty() || e.to == e.from) continue;
        if (!kept.isEmpty() && kept.contains(hitKey(e.from, e.to))) continue;
        const int n = index.count(e.from);
        if (n > 0) hits << CorrectionHit{e.from, e.to, e.category, e.note, n};
    }
    return hits;
}

QString KoreanCorrectionService::replacementFor(const QString& to) {
    return isDeletion(to) ? QString() : to;
}

void KoreanCorrectionService::registerRewritePair(const QString& from, const QString& to) {
    // Errors are not caught here, unlike in loadEntries, so a failed load ends the call before the
    // save can replace the stored list.
    QList<RewriteEntry> list = loadUserRewriteEntries(QStringLiteral("ko"));
    bool replaced = false;
    for (RewriteEntry& e : list) {
        if (e.from == from) {
            // Overwrites the first entry with this source in place, keeping its position and note
            // but resetting its category to the user's.
            e = RewriteEntry{from, to, userCategory(), e.note};
            replaced = true;
            break;
        }
    }
    if (!replaced) list << RewriteEntry{from, to, userCategory(), QString()};
    saveUserRewriteEntries(list);
}

} // namespace zelvora
