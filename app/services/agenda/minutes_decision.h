#pragma once

#include "services/agenda/minutes_store.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zelvora {

// The number a new decision line of a minutes text is offered, and the tags offered with it.
// Widget-free, so the minutes bar asks and a benchmark can time it over a long text.
class MinutesDecision {
  public:
    using Json = MinutesStore::Json;

    struct Inputs {
        QString docId;
        // The document's minutes entry and every entry of the store.
        Json entry = Json::object();
        Json meta = Json::object();
        QString title;
        QString koText;
        QString enText;
        QStringList storedTags;
        // English labels: "T.E." and the translated tags instead of "성력" and the Korean ones.
        bool english = false;
        // Stands in for a meeting without a date.
        QDateTime now;
    };

    struct Suggestion {
        QString number;
        QString year;
        QString meetingNo;
        // The meeting number was counted, not found: the dialog says so.
        bool automatic = false;
        QStringList tags;
    };

    static Suggestion suggest(const Inputs& in);
    // The largest sequence number of a decision of that year and meeting in `text`, plus one.
    static qint64 nextSequence(const QString& text, const QString& year, const QString& meetingNo);
    // "결정사항 <number>:" or the translated "Decision <number>:".
    static QString label(const QString& number, bool english);
};

} // namespace zelvora
