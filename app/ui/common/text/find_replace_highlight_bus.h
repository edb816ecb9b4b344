#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

namespace zelvora {

struct FindReplaceHighlight {
    QSet<qint64> ids;
    QString text;
    bool operator==(const FindReplaceHighlight&) const = default;
};

// What the memo strip asks find-and-replace views to highlight: ids and a text, or nothing.
class FindReplaceHighlightBus : public QObject {
    Q_OBJECT
  public:
    const std::optional<FindReplaceHighlight>& value() const { return _value; }
    // Notifies only when the value changes.
    void setValue(std::optional<FindReplaceHighlight> value);

  Q_SIGNALS:
    void changed();

  private:
    std::optional<FindReplaceHighlight> _value;
};

FindReplaceHighlightBus& findReplaceHighlightBus();

} // namespace zelvora
