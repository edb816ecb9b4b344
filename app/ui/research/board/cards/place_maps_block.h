#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace zelvora {

// A place name handed to a map block from outside (the card editor's focus), or none.
class RsPlaceFocus : public QObject {
    Q_OBJECT
  public:
    const std::optional<QString>& value() const { return _value; }
    void setValue(std::optional<QString> value) {
        if (value == _value) return;
        _value = std::move(value);
        emit changed();
    }
  Q_SIGNALS:
    void changed();

  private:
    std::optional<QString> _value;
};

// The map block of a card's places: a header with the count, the selected place on the tile map
// with its pin and, for two places or more, a side list to step through them. Nothing (null) when
// no place has coordinates. Every move goes through `select` with the target clamped.
QWidget* rsPlaceMapsBlock(const QStringList& places, const QStringList& links, std::function<void(int)> select,
                          int selected, QWidget* parent = nullptr);

// The stateful map block: keeps the selected entry, looks the places without coordinates up one
// after another and follows the focus value.
class RsPlaceMaps : public QWidget {
    Q_OBJECT
  public:
    RsPlaceMaps(QStringList places, QStringList links, std::shared_ptr<RsPlaceFocus> focusPlace, QString key,
                QWidget* parent = nullptr);
    ~RsPlaceMaps() override;

    const QStringList places;
    const QStringList links;
    const QString key;
    int index() const { return _index; }
    // The block shown now (null while no place has coordinates).
    QWidget* block() const { return _block; }

  private:
    void _rebuild();
    void _onFocus();
    QCoro::Task<> _fill();

    std::shared_ptr<RsPlaceFocus> _focus;
    QVBoxLayout* _layout = nullptr;
    QWidget* _block = nullptr;
    int _index = 0;
};

} // namespace zelvora
