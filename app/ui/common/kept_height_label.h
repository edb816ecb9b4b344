#pragma once

#include <QLabel>
#include <array>
#include <utility>

namespace zelvora {

// A wrapped label that remembers its height at the last few widths while its text, font and
// frame stay as they were. A layout asks every label of a long column for its height at each
// change of the column, and more than once a pass (as its least height, which Qt keeps nowhere):
// the label lays its text out only when something it depends on changed.
class KeptHeightLabel : public QLabel {
  public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        const Look look{text(), font().key(), wordWrap(), margin(), indent(), contentsMargins(), alignment(), textFormat(),
                        pixmap().cacheKey()};
        if (!(look == _look)) {
            _look = look;
            _count = 0;
        }
        for (int i = 0; i < _count; ++i)
            if (_kept[size_t(i)].first == width) return _kept[size_t(i)].second;
        const int height = QLabel::heightForWidth(width);
        // The newest first; the oldest falls off.
        for (int i = std::min(_count, int(_kept.size()) - 1); i > 0; --i) _kept[size_t(i)] = _kept[size_t(i - 1)];
        _kept[0] = {width, height};
        _count = std::min(_count + 1, int(_kept.size()));
        return height;
    }

  private:
    struct Look {
        QString text;
        QString font;
        bool wrap = false;
        int margin = 0;
        int indent = -1;
        QMargins frame;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::AutoText;
        qint64 pixmap = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    mutable Look _look;
    mutable std::array<std::pair<int, int>, 4> _kept{};
    mutable int _count = 0;
};

} // namespace zelvora
