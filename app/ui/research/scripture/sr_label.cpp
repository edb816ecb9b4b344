#include "ui/research/scripture/sr_label.h"

#include <QHash>
#include <iterator>
#include <array>
#include <memory>

namespace zelvora {

struct SrLabelSizes {
    QSize hint{-1, -1};
    QSize minimum{-1, -1};
    // (width, height), newest last: a row asks at its cell's width and a few others.
    std::array<std::pair<int, int>, 4> hfw{};
    int hfwCount = 0;
};

namespace {

// Bounded: a long session over many books meets many texts.
constexpr int kMaxEntries = 20000;

QHash<QString, std::shared_ptr<SrLabelSizes>>& table() {
    static QHash<QString, std::shared_ptr<SrLabelSizes>> t;
    return t;
}

} // namespace

SrLabelSizes& SrLabel::_sizes() const {
    ensurePolished();
    const QMargins m = contentsMargins();
    const int numbers[] = {int(textFormat()), int(wordWrap()), int(textInteractionFlags()), int(alignment()), margin(),
                           indent(), frameWidth(), m.left(), m.top(), m.right(), m.bottom(), minimumWidth(),
                           minimumHeight(), maximumWidth(), maximumHeight()};
    const QString fontKey = font().key();
    QString key;
    key.reserve(text().size() + fontKey.size() + 2 * int(std::size(numbers)) + 1);
    for (const int n : numbers) key += QChar(char16_t(unsigned(n) >> 16)), key += QChar(char16_t(unsigned(n) & 0xFFFF));
    key += fontKey;
    key += QChar(0);
    key += text();
    if (_entry && key == _key) return *_entry;
    auto& t = table();
    auto it = t.find(key);
    if (it == t.end()) {
        if (t.size() >= kMaxEntries) t.clear();
        it = t.insert(key, std::make_shared<SrLabelSizes>());
    }
    _key = key;
    // Shared: a label that outlives a clear of the table keeps its entry.
    _entry = *it;
    return *_entry;
}

void SrLabel::setInk(const QColor& ink) {
    // Set on the label, the colour stays when a theme sets the palette of the screen around it.
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ink);
    pal.setColor(QPalette::Text, ink);
    setPalette(pal);
}

QSize SrLabel::sizeHint() const {
    SrLabelSizes& s = _sizes();
    if (!s.hint.isValid()) s.hint = QLabel::sizeHint();
    return s.hint;
}

QSize SrLabel::minimumSizeHint() const {
    SrLabelSizes& s = _sizes();
    if (!s.minimum.isValid()) s.minimum = QLabel::minimumSizeHint();
    return s.minimum;
}

int SrLabel::heightForWidth(int width) const {
    SrLabelSizes& s = _sizes();
    for (int i = 0; i < s.hfwCount; ++i)
        if (s.hfw[i].first == width) return s.hfw[i].second;
    const int h = QLabel::heightForWidth(width);
    if (s.hfwCount < int(s.hfw.size())) {
        s.hfw[s.hfwCount++] = {width, h};
    } else {
        std::move(s.hfw.begin() + 1, s.hfw.end(), s.hfw.begin());
        s.hfw.back() = {width, h};
    }
    return h;
}

} // namespace zelvora
