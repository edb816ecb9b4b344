#pragma once

#include "services/glossary/lexicon/lexicon_writer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace zelvora {

// The rule record of one glossary and term, every field trimmed text.
struct LexRule {
    QString src, ruleValue, idiomValue, altValue, method, cls, explain, soundValue, soundNote, soundExplain;
};

// A candidate entry of lx_new awaiting a decision.
struct LexNewRow {
    QString id, glossary, term, value, category;
    std::optional<double> confidence;
    QString confLabel;
    qint64 n = 0;
    QString srcs, observedKo;
    QList<QPair<QString, QString>> examples;  // (en, ko)
    QString note, variantOf;
    // The label as written, else the percentage, else "-".
    QString confText() const;
    NewRow forWriter() const { return NewRow{id, glossary, term, value, note}; }
};

// The newest rule document of a database; shared by all cards because it reflects the last load.
struct LexRuleDoc {
    QString dbPath;
    std::optional<QString> id, name, note;
};

// Everything one read of a lexicon database gives the editor.
struct LexEditorLoad {
    QMap<QString, QString> info;
    QList<LexEntryRow> rows;
    std::optional<QString> error;  // set when db_info or lx_entry could not be read
    // Each rule once, as read; the two indexes point into it (lexed::addRule).
    QList<LexRule> rules;
    QHash<QString, qsizetype> ruleAtKey;   // by ruleKey(glossary, term): the last read
    QHash<QString, qsizetype> ruleAtTerm;  // by term alone: the first read, for any glossary
    LexRuleDoc ruleDoc;
    QList<LexNewRow> newRows;
    bool hasNewTable = false;
};

struct LexFilter {
    std::optional<QString> glossary;
    QString query;
    bool showDeleted = false;
    bool sortRecent = false;
};

struct LexFiltered {
    QList<int> view;  // indexes into the rows
    QMap<QString, int> counts;
};

struct LexNewFilter {
    std::optional<QString> category;
    double minConf = 0;
    QString query;
};

// One line of a spelling explanation as it is drawn.
struct ExplainLine {
    enum Kind { Gap, Heading, SubHeading, Body };
    Kind kind = Body;
    QString text;
    bool indented = false;
    bool operator==(const ExplainLine&) const = default;
};

struct ExplainModel {
    QList<QPair<QString, QString>> table;  // (rule, mapping)
    QList<ExplainLine> lines;
};

struct SoundExplainModel {
    QList<QPair<QString, QString>> table;  // (source sound, Hangul sound)
    QStringList bullets;
    // Sound rows and bullets in text order: -1 for the table's place, else the bullet's index.
    QList<int> order;
};

namespace lexed {

inline const QString kTranslitGlossary = QStringLiteral("타비르 음차 규칙");

// Reads the file read-only; a missing db_info or lx_entry sets `error` and leaves the rest empty.
LexEditorLoad load(const QString& path);

LexFiltered recompute(const QList<LexEntryRow>& rows, const LexFilter& filter);
QStringList glossaries(const QList<LexEntryRow>& rows, const QMap<QString, QString>& info);
QString title(const QMap<QString, QString>& info, const QString& dbPath, bool korean);
int liveCount(const QList<LexEntryRow>& rows);

std::optional<LexRule> ruleFor(const LexEditorLoad& load, const QString& glossary, const QString& term);
QString ruleKey(const QString& glossary, const QString& term);
// Keeps a rule read from the file: it stands for its glossary and term, and for its term in any
// glossary when it is the first of that term.
void addRule(LexEditorLoad& load, const QString& glossary, const QString& term, LexRule rule);

// Value readers of lx_new.
QVariant jsonOr(const QVariant& v);
// Lists and maps deeper than this are left as their JSON text.
inline constexpr int kFlatDepth = 16;
QString flat(const QVariant& v, int depth = 0);
QList<QPair<QString, QString>> parseExamples(const QVariant& v);
QPair<std::optional<double>, QString> parseConf(const QVariant& v);

QString valueOf(const LexNewRow& row, const QMap<QString, QString>& edits);
QList<int> newView(const QList<LexNewRow>& rows, const LexNewFilter& filter, const QMap<QString, QString>& edits);
QString previewLines(const QList<LexNewRow>& rows, const QMap<QString, QString>& edits);
std::optional<LexRule> newRule(const LexEditorLoad& load, const LexNewRow& row);

QString cleanExplain(const QString& text);
QString batchimText(const QString& source, const QString& target);
ExplainModel explainModel(const QString& text);
SoundExplainModel soundExplainModel(const QString& text);

// Writes the rule document into `tempDir` under its bare name with ".pdf"; the path, or none when
// the row is missing or its data is not a PDF.
std::optional<QString> writeRulePdf(const LexRuleDoc& doc, const QString& tempDir);

} // namespace lexed

} // namespace zelvora
