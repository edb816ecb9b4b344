#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace zelvora {

// Which paragraphs of the live library have suggestions: open ones with the text of the newest
// open suggestion, and decided ones. Empty until the first reload; reloaded only by those who
// changed suggestions, never cleared.
class SuggestionOverlay : public QObject {
    Q_OBJECT
  public:
    const QHash<qint64, QString>& openIndex() const { return _open; }
    const QSet<qint64>& decided() const { return _decided; }
    bool has(qint64 paragraphId) const {
        return _open.contains(paragraphId) || _decided.contains(paragraphId);
    }

    // Rebuilds both from the session database and notifies when either changed. A reload asked
    // for while one runs returns at once and one more follows the running one. Errors are
    // swallowed and leave both as they were.
    void reload();

  Q_SIGNALS:
    void changed();

  private:
    void _reloadOnce();

    QHash<qint64, QString> _open;
    QSet<qint64> _decided;
    bool _busy = false;
    bool _rerun = false;
};

SuggestionOverlay& suggestionOverlay();

} // namespace zelvora
