#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include "ui/research/board/views/rs_stack.h"

#include <QWidget>

namespace zelvora {

class RsYearProbe;

// The year markers mounted now; its owner outlives every marker it hands out or, when it goes
// first, the markers simply stop reporting to it.
class RsProbeRegistry : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    const QSet<RsYearProbe*>& members() const { return _members; }
    qsizetype size() const { return _members.size(); }

  private:
    friend class RsYearProbe;
    QSet<RsYearProbe*> _members;
};

// Wraps one card so the card can be found on screen by its column and year label: it adds no
// space, draws nothing and takes no input of its own, and it is in the registry for exactly as
// long as it exists.
class RsYearProbe : public RsStack {
    Q_OBJECT
  public:
    RsYearProbe(RsProbeRegistry* registry, QString column, QString label, QWidget* child, QWidget* parent = nullptr);
    ~RsYearProbe() override;

    const QString& column() const { return _column; }
    const QString& label() const { return _label; }
    QWidget* child() const { return _child; }

  private:
    QPointer<RsProbeRegistry> _registry;
    QString _column;
    QString _label;
    QWidget* _child;
};

} // namespace zelvora
