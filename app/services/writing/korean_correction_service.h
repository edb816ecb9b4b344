#pragma once

#include "services/glossary/user_term_dict.h"

#include <QList>
#include <QSet>
#include <QString>

namespace zelvora {

// One correction found in a writing: an entry's texts and how often its source occurs.
struct CorrectionHit {
    QString from;
    QString to;
    QString category;
    QString note;
    int count = 0;

    bool operator==(const CorrectionHit&) const = default;
};

// The correction lists of the writing editor and the scan over a writing's text.
class KoreanCorrectionService {
  public:
    static QString builtinAssetPath() { return QStringLiteral("assets/glossary/builtin_rewrite_dict.csv"); }
    static QString sourceRewrite() { return QStringLiteral("rewrite"); }
    static QString sourceUserTerm() { return QStringLiteral("userterm"); }
    static QString excludedCategory() { return QStringLiteral("제외"); }
    static QString userCategory() { return QStringLiteral("사용자추가"); }

    // The built-in table's text, and its rows as parsed (all three categories), read once.
    static QString builtinRewriteText();
    static const QList<RewriteEntry>& builtinRewriteDict();

    // The list a run uses: for "userterm" the entries of `dictId` in `lang`; for "rewrite" the
    // built-in rows in use followed by the user's entries when `lang` is "ko", else only the user's.
    static QList<RewriteEntry> loadEntries(const QString& source, const QString& lang, const QString& dictId);

    // "from→to", the key a kept hit is remembered by.
    static QString hitKey(const QString& from, const QString& to);
    // Hits in list order; entries with an empty source, a rendering equal to their source, or a
    // kept key give none.
    static QList<CorrectionHit> scan(const QList<RewriteEntry>& entries, const QString& text, const QSet<QString>& kept);
    // What converting writes: the rendering, or nothing for one that ends with "생략".
    static QString replacementFor(const QString& to);
    static bool isDeletion(const QString& to) { return to.trimmed().endsWith(QStringLiteral("생략")); }

    // Stores the pair among the user's Korean rewrite entries: an entry with the same source keeps
    // its place and note and takes the rendering and the user's category; else one is appended.
    static void registerRewritePair(const QString& from, const QString& to);
};

} // namespace zelvora
