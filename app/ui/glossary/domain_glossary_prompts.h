#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace zelvora {

struct DomainChoice {
    QString title;
    QString subtitle;
    QString value;
};

// The small questions of the domain glossary dialog, each an overlay over the window of `from`;
// nothing comes back when one is dismissed or its window goes away.
class DomainGlossaryPrompts {
  public:
    // The typed text, untrimmed, on "commonOk" or Enter.
    static QCoro::Task<std::optional<QString>> askName(QWidget* from, QString title, QString initial);
    static QCoro::Task<std::optional<QString>> choose(QWidget* from, QString title, QList<DomainChoice> choices);
    // The picked language code for a glossary now targeting `current`.
    static QCoro::Task<std::optional<QString>> pickTargetLanguage(QWidget* from, QString title, QString current);
    // Codes of the locale table whose native name, English name or code holds the trimmed search text.
    static QStringList matchingLanguages(const QString& search);
};

} // namespace zelvora
