#pragma once

#include "services/reading/daily_reading_service.h"

#include <QAbstractButton>
#include <functional>

class QCheckBox;

namespace zelvora {

// One daily reading as a card. Large (with `big` for today's cards) or compact: one line with a
// mark-read box when `onMarkRead` is given, else a chevron. A click opens the reading.
class DailyReadingCard : public QAbstractButton {
    Q_OBJECT
  public:
    DailyReadingCard(DailyReading reading, bool big, bool compact, std::function<void()> onMarkRead = {},
                     QWidget* parent = nullptr);

    const DailyReading& reading() const { return _reading; }
    // The compact line's title: the reading's title and, unless it already ends with it, the number.
    static QString compactTitle(const DailyReading& reading);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void _buildCompact();
    void _buildLarge();

    DailyReading _reading;
    bool _big;
    bool _compact;
    std::function<void()> _onMarkRead;
};

} // namespace zelvora
