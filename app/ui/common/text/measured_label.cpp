#include "ui/common/text/measured_label.h"

#include <QEvent>
#include <QHash>
#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace zelvora {

struct MeasuredLabelSizes {
    QSize hint{-1, -1};
    QSize minimum{-1, -1};
    // (width, height), newest last: a card asks at its column's width and a few others.
    std::array<std::pair<int, int>, 4> hfw{};
    int hfwCount = 0;
};

namespace {

// Bounded: a long session over many books and journals meets many texts.
constexpr int kMaxEntries = 20000;

QHash<QString, std::shared_ptr<MeasuredLabelSizes>>& table() {
    static QHash<QString, std::shared_ptr<MeasuredLabelSizes>> t;
    return t;
}

} // namespace

void MeasuredLabel::changeEvent(QEvent* event) {
    // A style sheet's font arrives as a font change too.
    if (event->type() == QEvent::FontChange) _fontKey.clear();
    QLabel::changeEvent(event);
}

MeasuredLabelSizes* MeasuredLabel::_sizes() const {
    ensurePolished();
    if (!pixmap().isNull() || movie() || !picture().isNull()) return nullptr;
    const QMargins m = contentsMargins();
    const int numbers[] = {int(textFormat()), int(wordWrap()), int(textInteractionFlags()), int(alignment()), margin(),
                           indent(), frameWidth(), m.left(), m.top(), m.right(), m.bottom(), minimumWidth(),
                           minimumHeight(), maximumWidth(), maximumHeight(), int(buddy() != nullptr)};
    // QFont::key() formats every attribute: asked once per font, not at every size question.
    if (_fontKey.isEmpty()) _fontKey = font().key();
    QString key;
    key.reserve(text().size() + _fontKey.size() + 2 * int(std::size(numbers)) + 1);
    for (const int n : numbers) key += QChar(char16_t(unsigned(n) >> 16)), key += QChar(char16_t(unsigned(n) & 0xFFFF));
    key += _fontKey;
    key += QChar(0);
    key += text();
    if (_entry && key == _key) return _entry.get();
    auto& t = table();
    auto it = t.find(key);
    if (it == t.end()) {
        if (t.size() >= kMaxEntries) t.clear();
        it = t.insert(key, std::make_shared<MeasuredLabelSizes>());
    }
    _key = key;
    // Shared: a label that outlives a clear of the table keeps its entry.
    _entry = *it;
    return _entry.get();
}

QSize MeasuredLabel::sizeHint() const {
    MeasuredLabelSizes* s = _sizes();
    if (!s) return QLabel::sizeHint();
    if (!s->hint.isValid()) s->hint = QLabel::sizeHint();
    return s->hint;
}

QSize MeasuredLabel::minimumSizeHint() const {
    MeasuredLabelSizes* s = _sizes();
    if (!s) return QLabel::minimumSizeHint();
    if (!s->minimum.isValid()) s->minimum = QLabel::minimumSizeHint();
    return s->minimum;
}

int MeasuredLabel::heightForWidth(int width) const {
    MeasuredLabelSizes* s = _sizes();
    if (!s) return QLabel::heightForWidth(width);
    for (int i = 0; i < s->hfwCount; ++i)
        if (s->hfw[size_t(i)].first == width) return s->hfw[size_t(i)].second;
    const int h = QLabel::heightForWidth(width);
    if (s->hfwCount < int(s->hfw.size())) {
        s->hfw[size_t(s->hfwCount++)] = {width, h};
    } else {
        std::move(s->hfw.begin() + 1, s->hfw.end(), s->hfw.begin());
        s->hfw.back() = {width, h};
    }
    return h;
}

} // namespace zelvora
