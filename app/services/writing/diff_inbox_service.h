#pragma once

#include <QObject>
#include <QStringList>

namespace zelvora {

// Texts collected for two documents to be compared, in memory only (empty at every start).
// `revision` and `openRequests` rise by one with every accepted text.
class DiffInboxService : public QObject {
    Q_OBJECT
  public:
    static DiffInboxService& instance();

    void addToDoc1(const QString& text) { _add(_doc1, text); }
    void addToDoc2(const QString& text) { _add(_doc2, text); }
    QStringList doc1() const { return _doc1; }
    QStringList doc2() const { return _doc2; }
    int revision() const { return _revision; }
    // The counter a comparison view listens to for "open now".
    int openRequests() const { return _openRequests; }

  Q_SIGNALS:
    void revisionChanged(int revision);
    void openRequested(int count);

  private:
    DiffInboxService() = default;
    void _add(QStringList& list, const QString& text);

    QStringList _doc1;
    QStringList _doc2;
    int _revision = 0;
    int _openRequests = 0;
};

inline DiffInboxService& diffInbox() {
    return DiffInboxService::instance();
}

} // namespace zelvora
