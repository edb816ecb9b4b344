#pragma once

#include "services/agenda/minutes_decision.h"
#include "services/agenda/minutes_store.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <utility>

class QHBoxLayout;

namespace zelvora {

// What the editor lends the bar: the document, its title, its two texts and its inserts.
struct MinutesBarInputs {
    QString docId;
    std::function<QString()> titleOf;
    std::function<void(const QString&)> insertText;
    std::function<void(const QString& prefix, const QString& label, const QString& color, const QStringList& tags)> insertStyled;
    std::function<bool()> isEnglish;
    // Commits pending edits first: (Korean plain text, English plain text).
    std::function<std::pair<QString, QString>()> texts;
    std::function<QCoro::Task<>()> translateToEn;
};

// The strip of minutes tools above a minutes text. Keeps nothing of its own: the details live in
// the document's minutes entry, the decisions and signatures in its text.
class MinutesBar : public QWidget {
    Q_OBJECT
  public:
    using Json = MinutesStore::Json;

    static inline const QColor kTeal = QColor(0x1D, 0x60, 0x73);
    static inline const QColor kGreen = QColor(0x1B, 0x7A, 0x3E);
    static inline const QColor kDoneGreen = QColor(0x2E, 0x7D, 0x5B);

    struct Item {
        QString glyph;
        QString caption;
        std::function<void()> action;
        QColor color = kTeal;
        bool filled = false;
    };

    explicit MinutesBar(MinutesBarInputs inputs, QWidget* parent = nullptr);
    ~MinutesBar() override;

    const MinutesBarInputs& inputs() const { return _in; }
    void build();
    QList<Item> _items();
    Json _m() const;
    bool _enLabels() const;
    static QString _t(const char* ko, const char* en);
    // (present, members) over the institutions taking part, blank names left out.
    std::pair<int, int> attendanceCount() const;
    MinutesDecision::Suggestion decisionSuggestion() const;

    QCoro::Task<> _editInfo();
    QCoro::Task<> _insertAttendees();
    QCoro::Task<> _decision();
    void _sign();
    void _toggleDone();
    QCoro::Task<> _print();
    void _ch();
    void dispose();
    // The file the last print wrote, in "Exports".
    QString lastPdf() const { return _lastPdf; }

  Q_SIGNALS:
    // A tool that waits has finished.
    void toolEnded(const QString& tool);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    MinutesBarInputs _in;
    QHBoxLayout* _row = nullptr;
    QMetaObject::Connection _listener;
    bool _stale = false;
    QString _lastPdf;
};

using MinutesBarState = MinutesBar;

} // namespace zelvora
