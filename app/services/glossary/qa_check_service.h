#pragma once

#include <QString>
#include <QStringList>

namespace zelvora {

// Which domain glossaries hold the rules of the research glossary check, and the one place a
// confirmed rule line is written. "proper" rules (names and their transliteration) and every other
// kind go to different glossaries.
class QaCheckService {
  public:
    // Created when the workspace switch first touches it; it holds no data.
    static QaCheckService& instance();

    static QStringList ruleNames(const QString& kind);
    // The rule line of the term: the last one for "proper", the first for other kinds; -1 if none.
    static int ruleIndex(const QStringList& lines, const QString& kind, const QString& term);
    static QString ruleTarget(const QString& kind, const QString& term);
    // The glossary written to, or the empty text when no rule glossary exists for the kind.
    static QString saveRule(const QString& kind, const QString& term, const QString& line);

  private:
    QaCheckService() = default;
};

} // namespace zelvora
