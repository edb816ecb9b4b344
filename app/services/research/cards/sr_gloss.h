#pragma once

#include "services/glossary/lexicon/lexicon_db.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zelvora {

enum class SrGlossState { ok, mismatch, missing, noGlossary };

QString srGlossStateText(SrGlossState state);

// One entry line of a rule glossary.
struct SrGlossHit {
    QString kind;      // "glossary" or "proper"
    QString glossary;  // the domain glossary that holds the line
    QString term;
    QStringList values;
    QString line;
    QString first() const { return values.isEmpty() ? QString() : values.first(); }
};

struct SrGlossResult {
    SrGlossState state = SrGlossState::noGlossary;
    std::optional<SrGlossHit> hit;
};

// Tells the callers of `SrGloss::ensureLex` that the one lexicon start-up has ended.
class SrLexStart : public QObject {
    Q_OBJECT
  public:
    bool running = false;
    bool finished = false;
  Q_SIGNALS:
    void done();
};

// The process-wide index of the rule glossaries that research cards are checked against. Rebuilt
// only when the interface language or the glossary revision moved; every pair is answered from the
// memo after its first check.
class SrGloss {
  public:
    static SrGlossResult check(const QString& en, const QString& ko);
    static QStringList kinds();
    static QString defaultKind(const QString& en);
    static QSet<QString> allValues();
    static QString norm(const QString& text);
    static QStringList namesFor(const QString& kind);
    static QCoro::Task<> ensureLex();
    // Forgets that the one lexicon start-up ran, once a start that runs now has ended.
    static QCoro::Task<> forgetLexStartForTests();
    static std::optional<QList<LexFile>> lexFilesFor(const QString& name);

    // Renderings agree when equal after every whitespace (Unicode spaces, U+FEFF) is removed.
    static QString _vnorm(const QString& text);

  private:
    struct Memo {
        // The load key: interface language and glossary revision.
        QString loadedLang;
        int loadedRevision = 0;
        bool loaded = false;
        // Keyed by normalised term, in insertion order.
        QHash<QString, qsizetype> index;
        QList<std::pair<QString, SrGlossHit>> map;
        // Keyed by the pair itself: a text key joined by U+0001 would let a term holding U+0001
        // answer for another pair.
        QHash<QPair<QString, QString>, SrGlossResult> memo;
        QStringList have;
    };
    static Memo& _state();
    static void _ensure();
    static const QHash<char32_t, char32_t>& _fold();
    static SrLexStart& _lexStart();
};

} // namespace zelvora
