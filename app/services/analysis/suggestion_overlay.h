#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace zelvora {

// Which paragraphs of the live library have suggestions: open ones with the text of the newest
// open suggestion, and decided ones. Filled on first use, emptied and filled again at every
// workspace switch, and reloaded by those who changed suggestions.
class SuggestionOverlay : public QObject {
    Q_OBJECT
  public:
    const QHash<qint64, QString>& openIndex() {
        _ensure();
        return _open;
    }
    const QSet<qint64>& decided() {
        _ensure();
        return _decided;
    }
    bool has(qint64 paragraphId) {
        _ensure();
        return _open.contains(paragraphId) || _decided.contains(paragraphId);
    }

    // Rebuilds both from the session database and notifies when either changed. A reload asked
    // for while one runs returns at once and one more follows the running one. Errors are
    // swallowed and leave both as they were.
    void reload();
    // Another workspace is open: nothing of the old one stays, and the new one is read at the
    // next use; notifies when something was let go.
    void resetForWorkspace();

  Q_SIGNALS:
    void changed();

  private:
    void _reloadOnce();
    void _ensure() {
        if (!_loaded && !_busy) reload();
    }

    QHash<qint64, QString> _open;
    QSet<qint64> _decided;
    bool _busy = false;
    bool _rerun = false;
    bool _loaded = false;
};

SuggestionOverlay& suggestionOverlay();

} // namespace zelvora
