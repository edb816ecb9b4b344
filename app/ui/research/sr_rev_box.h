#pragma once

#include "services/analysis/revision_overlay.h"
#include "ui/common/kept_picture.h"
#include "ui/common/text/composing_highlight_controller.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>
#include <utility>

class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace zelvora {

// The row a research card's box shows: the paragraph's open proposal, else its latest accepted
// one. Unlike the overlay's own choice it never falls back to a rejected, kept or reverted row.
std::optional<RevRow> srRevShown(qint64 paragraphId);

// Marks in a text field what its text adds to a reference text, after every keystroke. While an
// input method composes, only the composition is drawn: marks would jump under the syllable.
class RevBlueController : public ComposingHighlightController {
  public:
    RevBlueController(QTextEdit* field, QString reference, QObject* parent = nullptr);

    QString reference() const { return _reference; }
    bool composing() const { return _composing; }
    // The marked runs now, as (start, length) in the field's text.
    const QList<std::pair<int, int>>& marks() const { return _marks; }
    void remark();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QTextEdit> _field;
    QString _reference;
    bool _composing = false;
    QList<std::pair<int, int>> _marks;
};

// The strip at a research card's foot: the paragraph's proposal with the words it adds marked,
// and the decisions on it. It keeps nothing of its own but "Later", which lasts as long as it.
class SrRevBox : public QFrame {
    Q_OBJECT
  public:
    SrRevBox(qint64 paragraphId, double fontSize, std::function<void()> onChange, QWidget* parent = nullptr);
    ~SrRevBox() override;

    // The proposal's runs against the reference: same plain, added marked, removed dropped.
    static QList<DiffSpan> _blue(const QString& reference, const QString& proposal);

    qint64 paragraphId() const { return _pid; }
    bool busy() const { return _busy; }
    bool editing() const { return _editing; }
    bool hidden() const { return _hidden; }
    QString current() const { return _cur; }
    // What the proposal's additions are marked against, for the row shown now.
    QString reference() const;
    RevBlueController* editController() const { return _ctl; }
    QTextEdit* editField() const { return _field; }

  Q_SIGNALS:
    // After each read of the current text, and after each action has ended.
    void loaded();
    void actionEnded();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPushButton* _btn(const QString& id, const QString& label, const QColor& colour, std::function<void()> onPress);
    // Busy around the action, then the reloads and the page's callback; a failure skips those.
    QCoro::Task<> _run(std::function<QCoro::Task<>()> action);
    QCoro::Task<> _loadCur();
    void _ch();
    void _rebuild();
    void _start(std::function<QCoro::Task<>()> action, bool endEditing = false);
    void _edit(const RevRow& row);
    static QCoro::Task<> _press(QPointer<SrRevBox> self, std::function<QCoro::Task<>()> action, bool endEditing);

    qint64 _pid;
    double _size;
    std::function<void()> _onChange;
    bool _busy = false;
    bool _editing = false;
    bool _hidden = false;
    QString _cur;
    RevBlueController* _ctl = nullptr;
    QPointer<QTextEdit> _field;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    // The outline and ground the box draws; none while it shows nothing.
    std::optional<std::pair<QColor, QColor>> _look;
    KeptPicture<std::pair<QRgb, QRgb>> _kept;
    quint64 _loads = 0;
};

} // namespace zelvora
