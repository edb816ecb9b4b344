#include "ui/research/replay/replay_buffers.h"

#include <QFontMetricsF>
#include <QHash>
#include <QThread>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace zelvora {

QRgb _ca(QRgb rgb, double opacity) {
    const double o = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    return (rgb & 0x00FFFFFFu) | (QRgb(std::lround(o * 255)) << 24);
}

_BbVBuf::_BbVBuf(int capacity)
    : positions(size_t(std::max(capacity, 0)) * 2), colours(size_t(std::max(capacity, 0))) {}

void _BbVBuf::seg(QRgb c1, QRgb c2, double x1, double y1, double x2, double y2, double w1, double w2) {
    if (capacity() - count < 6) return;
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && std::isfinite(w1) &&
          std::isfinite(w2)))
        return;
    if (x1 < -50000 || x2 < -50000) return;
    const double m = std::max(w1, w2) + 2;
    if ((x1 < -m && x2 < -m) || (y1 < -m && y2 < -m) || (x1 > width + m && x2 > width + m) ||
        (y1 > height + m && y2 > height + m))
        return;
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::hypot(dx, dy);
    if (len < 0.05) return;
    const double nx = -dy / len, ny = dx / len;
    const double v[6][2] = {{x1 + w1 * nx, y1 + w1 * ny}, {x1 - w1 * nx, y1 - w1 * ny}, {x2 + w2 * nx, y2 + w2 * ny},
                            {x1 - w1 * nx, y1 - w1 * ny}, {x2 - w2 * nx, y2 - w2 * ny}, {x2 + w2 * nx, y2 + w2 * ny}};
    const QRgb c[6] = {c1, c1, c2, c1, c2, c2};
    for (int i = 0; i < 6; ++i) {
        positions[size_t(count + i) * 2] = float(v[i][0]);
        positions[size_t(count + i) * 2 + 1] = float(v[i][1]);
        colours[size_t(count + i)] = c[i];
    }
    count += 6;
}

namespace {
constexpr int kBbCrewMax = 4;

// A few threads kept for the life of the process that draw stripes of one call together, the
// caller among them: a frame hands them work without a queue, a task object or any allocation.
class BbCrew {
  public:
    explicit BbCrew(int helpers) : _size(1 + helpers) {
        for (int k = 1; k <= helpers; ++k) std::thread([this, k] { _loop(k); }).detach();
    }
    int size() const { return _size; }
    // job(k) for k in 0..parts-1, job(0) on the calling thread; returns when every one is done.
    template <class Job> void run(int parts, Job& job) {
        parts = std::clamp(parts, 1, _size);
        {
            std::lock_guard<std::mutex> lock(_m);
            _call = [](void* j, int k) { (*static_cast<Job*>(j))(k); };
            _job = &job;
            _parts = parts;
            _pending = parts - 1;
            ++_round;
        }
        _go.notify_all();
        job(0);
        std::unique_lock<std::mutex> lock(_m);
        _done.wait(lock, [this] { return _pending == 0; });
    }

  private:
    void _loop(int k) {
        quint64 seen = 0;
        std::unique_lock<std::mutex> lock(_m);
        for (;;) {
            _go.wait(lock, [&] { return _round != seen; });
            seen = _round;
            if (k >= _parts) continue;
            void (*call)(void*, int) = _call;
            void* job = _job;
            lock.unlock();
            call(job, k);
            lock.lock();
            if (--_pending == 0) _done.notify_one();
        }
    }

    const int _size;
    std::mutex _m;
    std::condition_variable _go, _done;
    quint64 _round = 0;
    int _parts = 0;
    int _pending = 0;
    void (*_call)(void*, int) = nullptr;
    void* _job = nullptr;
};

// Made at first use and never destroyed: its threads wait on it until the process ends.
BbCrew& bbCrew() {
    static BbCrew* crew = new BbCrew(std::clamp(QThread::idealThreadCount(), 1, kBbCrewMax) - 1);
    return *crew;
}

// The bands are drawn into a layer of their own and the layer is composited once with the
// painter's mode: the same picture as one band after another for the additive and the normal
// modes, at the cost of one image draw. The layer stays clear between draws.
QImage& bbLayer(QSize size) {
    thread_local QImage layer;
    if (layer.size() != size) {
        layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(0);
    }
    return layer;
}

struct BbPm {
    float r, g, b, a;
};
BbPm bbPremul(QRgb c) {
    const float a = float(qAlpha(c)) / 255.0f;
    return {float(qRed(c)) * a, float(qGreen(c)) * a, float(qBlue(c)) * a, float(qAlpha(c))};
}

// A premultiplied colour laid whole on the pixel, added (per byte, saturating) or laid over it.
inline void bbPutWhole(QRgb& dst, QRgb src, bool plus) {
    const QRgb d = dst;
    if (plus) {
        const QRgb lo = (d & 0x00FF00FFu) + (src & 0x00FF00FFu);
        const QRgb hi = ((d >> 8) & 0x00FF00FFu) + ((src >> 8) & 0x00FF00FFu);
        const QRgb loSat = (lo | (0x01000100u - ((lo >> 8) & 0x00010001u))) & 0x00FF00FFu;
        const QRgb hiSat = (hi | (0x01000100u - ((hi >> 8) & 0x00010001u))) & 0x00FF00FFu;
        dst = loSat | hiSat << 8;
        return;
    }
    const QRgb k = 255 - (src >> 24);
    const QRgb drb = ((d & 0x00FF00FFu) * k + 0x00800080u) >> 8 & 0x00FF00FFu;
    const QRgb dag = (((d >> 8) & 0x00FF00FFu) * k + 0x00800080u) >> 8 & 0x00FF00FFu;
    dst = src + (drb | dag << 8);
}

// The same colour first scaled by a coverage of 0..256.
inline void bbPut(QRgb& dst, QRgb c, int cov, bool plus) {
    const QRgb rb = ((c & 0x00FF00FFu) * QRgb(cov) >> 8) & 0x00FF00FFu;
    const QRgb ag = (((c >> 8) & 0x00FF00FFu) * QRgb(cov) >> 8) & 0x00FF00FFu;
    const QRgb src = rb | ag << 8;
    if (src) bbPutWhole(dst, src, plus);
}

// One band from (x1, y1) to (x2, y2), antialiased across and at its ends, its colour and width
// running along it. Walked along its longer axis: each step visits only the pixels the band's
// width reaches there. A band of one colour and width takes its colour once; steps far enough
// from both ends skip the end fade, and pixels wholly inside skip the coverage.
// Only rows y0 up to y1 (exclusive) are written, so stripes of the layer can be drawn apart.
void bbBand(QImage& img, QRect& touched, int y0, int y1r, float x1, float y1, float x2, float y2, float w1, float w2,
            QRgb c1, QRgb c2, bool plus) {
    const bool alongX = std::abs(x2 - x1) >= std::abs(y2 - y1);
    // Swapped so that the walk runs over x: the same code serves both axes.
    if (!alongX) std::swap(x1, y1), std::swap(x2, y2);
    const float dx = x2 - x1, dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len >= 0.01f)) return;
    const float ux = dx / len, uy = dy / len, aux = std::abs(ux), auy = std::abs(uy);
    const BbPm p1 = bbPremul(c1), p2 = bbPremul(c2);
    const int major = alongX ? img.width() : img.height(), minor = alongX ? img.height() : img.width();
    const float wmax = std::max(w1, w2) + 1.0f;
    const int lo = alongX ? 0 : y0, hi = alongX ? major : y1r;
    const int nlo = alongX ? y0 : 0, nhi = alongX ? y1r : minor;
    int m0 = std::max(lo, int(std::floor(std::min(x1, x2) - wmax)));
    int m1 = std::min(hi - 1, int(std::ceil(std::max(x1, x2) + wmax)));
    if (m0 > m1) return;
    const float slope = dy / dx;
    // A band walked along x crosses a stripe of rows in part of its length: only the steps that
    // reach the stripe are walked.
    if (alongX) {
        const float reachN = (wmax + 0.5f) / aux + 1.0f;
        if (slope == 0) {
            if (y1 < float(nlo) - reachN || y1 > float(nhi) + reachN) return;
        } else {
            const float mA = x1 + (float(nlo) - reachN - y1) / slope, mB = x1 + (float(nhi) + reachN - y1) / slope;
            m0 = std::max(m0, int(std::floor(std::min(mA, mB))));
            m1 = std::min(m1, int(std::ceil(std::max(mA, mB))));
            if (m0 > m1) return;
        }
    }
    QRgb* bits = reinterpret_cast<QRgb*>(img.bits());
    const qsizetype stride = img.bytesPerLine() / 4;
    auto colourAt = [&p1, &p2](float t) {
        auto ch = [t](float a, float b) { return QRgb(std::clamp(int(a + (b - a) * t + 0.5f), 0, 255)); };
        return ch(p1.a, p2.a) << 24 | ch(p1.r, p2.r) << 16 | ch(p1.g, p2.g) << 8 | ch(p1.b, p2.b);
    };
    const bool oneColour = c1 == c2, oneWidth = w1 == w2;
    const QRgb cOne = oneColour ? colourAt(0) : 0;
    if (oneColour && !cOne) return;
    int n0 = minor, n1 = -1;
    for (int m = m0; m <= m1; ++m) {
        const float cm = float(m) + 0.5f;
        const float cn = y1 + (cm - x1) * slope;
        const float t = std::clamp(((cm - x1) * ux + (cn - y1) * uy) / len, 0.0f, 1.0f);
        const float w = oneWidth ? w1 : w1 + (w2 - w1) * t;
        const float half = (w + 0.5f) / aux;
        const int a0 = std::max(nlo, int(std::floor(cn - half))), a1 = std::min(nhi - 1, int(std::ceil(cn + half)));
        if (a0 > a1) continue;
        const QRgb c = oneColour ? cOne : colourAt(t);
        if (!c) continue;
        const float ww = 2 * w;
        // Pixels of this step whose centres lie along the band by at least half a pixel from
        // both ends need no end fade. The step's centre lies `centre` along, its pixels within
        // `reach` of it: most steps are clear of both ends without a look at each pixel.
        const float alongAt0 = (cm - x1) * ux + (float(a0) + 0.5f - y1) * uy;
        const float centre = (cm - x1) * ux + (cn - y1) * uy;
        const float reach = (half + 1.0f) * auy;
        bool inner = centre - reach >= 0.5f && centre + reach <= len - 0.5f;
        if (!inner) {
            const float alongAt1 = alongAt0 + float(a1 - a0) * uy;
            inner = std::min(alongAt0, alongAt1) >= 0.5f && std::max(alongAt0, alongAt1) <= len - 0.5f;
        }
        QRgb* row = alongX ? bits + m : bits + m * stride;
        const qsizetype step = alongX ? stride : 1;
        float along = alongAt0;
        float off = float(a0) + 0.5f - cn;
        for (int n = a0; n <= a1; ++n, along += uy, off += 1) {
            const float d = std::abs(off) * aux;
            float cov = std::min(std::min(w + 0.5f - d, ww), 1.0f);
            if (cov <= 0) continue;
            if (!inner) {
                cov *= std::clamp(along + 0.5f, 0.0f, 1.0f) * std::clamp(len - along + 0.5f, 0.0f, 1.0f);
                if (cov <= 0) continue;
            }
            const int k = int(cov * 256.0f);
            if (k >= 256)
                bbPutWhole(row[n * step], c, plus);
            else
                bbPut(row[n * step], c, k, plus);
        }
        n0 = std::min(n0, a0), n1 = std::max(n1, a1);
    }
    if (n1 < n0) return;
    touched |= alongX ? QRect(QPoint(m0, n0), QPoint(m1, n1)) : QRect(QPoint(n0, m0), QPoint(n1, m1));
}
} // namespace

void _BbVBuf::draw(QPainter& p) const {
    if (count <= 0) return;
    const QRect win = p.window();
    const int w = std::min(win.width(), width < 1e8 ? int(std::ceil(width)) : win.width());
    const int h = std::min(win.height(), height < 1e8 ? int(std::ceil(height)) : win.height());
    if (w <= 0 || h <= 0) return;
    QImage& layer = bbLayer(QSize(w, h));
    const bool plus = p.compositionMode() == QPainter::CompositionMode_Plus;
    struct Stripe {
        int y0, y1;
        QRect touched;
    };
    // Many bands are drawn in stripes of rows, the calling thread taking the first; the call
    // returns when all are done.
    BbCrew& crew = bbCrew();
    const int parts = count >= 6 * 800 ? crew.size() : 1;
    std::array<Stripe, kBbCrewMax> stripes;
    for (int k = 0; k < parts; ++k) stripes[size_t(k)] = {h * k / parts, h * (k + 1) / parts, {}};
    auto run = [&](Stripe& st) {
        const float* v = positions.data();
        for (int i = 0; i + 6 <= count; i += 6) {
            const float* q = v + size_t(i) * 2;
            // Vertices 0 and 1 are the first end's corners, 2 and 4 the second's.
            const float ax = (q[0] + q[2]) / 2, ay = (q[1] + q[3]) / 2, bx = (q[4] + q[8]) / 2, by = (q[5] + q[9]) / 2;
            const float w1 = std::hypot(q[0] - q[2], q[1] - q[3]) / 2, w2 = std::hypot(q[4] - q[8], q[5] - q[9]) / 2;
            const float top = std::min(ay, by) - std::max(w1, w2) - 2, bottom = std::max(ay, by) + std::max(w1, w2) + 2;
            if (bottom < float(st.y0) || top > float(st.y1)) continue;
            bbBand(layer, st.touched, st.y0, st.y1, ax, ay, bx, by, w1, w2, colours[size_t(i)], colours[size_t(i) + 2], plus);
        }
    };
    if (parts == 1) {
        run(stripes[0]);
    } else {
        auto job = [&](int k) { run(stripes[size_t(k)]); };
        crew.run(parts, job);
    }
    QRect touched;
    for (int k = 0; k < parts; ++k) touched |= stripes[size_t(k)].touched;
    if (touched.isEmpty()) return;
    p.drawImage(touched.topLeft(), layer, touched);
    for (int y = touched.top(); y <= touched.bottom(); ++y)
        std::memset(layer.scanLine(y) + size_t(touched.left()) * 4, 0, size_t(touched.width()) * 4);
}

_BbABuf::_BbABuf(int capacity)
    : transforms(size_t(std::max(capacity, 0)) * 4), rects(size_t(std::max(capacity, 0)) * 4),
      colours(size_t(std::max(capacity, 0))) {}

void _BbABuf::add(int sprite, QRgb colour, double x, double y, double size, double rotation) {
    if (count >= capacity()) return;
    if (!(size >= 0.2) || !std::isfinite(size) || qAlpha(colour) == 0) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (x < -1.5 * size || y < -1.5 * size || x > width + 1.5 * size || y > height + 1.5 * size) return;
    const double sc = size / 63;
    float* t = transforms.data() + size_t(count) * 4;
    if (rotation != 0 && std::isfinite(rotation)) {
        const double cs = std::cos(rotation) * sc, sn = std::sin(rotation) * sc;
        t[0] = float(cs), t[1] = float(sn), t[2] = float(x - 64 * cs + 64 * sn), t[3] = float(y - 64 * sn - 64 * cs);
    } else {
        t[0] = float(sc), t[1] = 0, t[2] = float(x - 64 * sc), t[3] = float(y - 64 * sc);
    }
    const int s = std::max(sprite, 0);
    const int col = s % 16, row = s / 16;
    float* r = rects.data() + size_t(count) * 4;
    r[0] = float(128 * col), r[1] = float(128 * row), r[2] = float(128 * col + 128), r[3] = float(128 * row + 128);
    colours[size_t(count)] = colour;
    ++count;
}

namespace {
// The atlas cell tinted with one RGB (alpha kept), made once per cell and colour.
const QPixmap& bbTinted(const QImage& atlas, const QRectF& cell, QRgb rgb) {
    static QHash<quint64, QPixmap> kept;
    static const QImage* keptFor = nullptr;
    if (keptFor != &atlas || kept.size() > 1024) kept.clear(), keptFor = &atlas;
    const quint64 key = quint64(rgb & 0xFFFFFFu) | quint64(int(cell.left()) / 128) << 24 | quint64(int(cell.top()) / 128) << 40;
    auto it = kept.constFind(key);
    if (it != kept.cend()) return *it;
    QImage img = atlas.copy(cell.toRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tp(&img);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(img.rect(), QColor::fromRgb(rgb & 0xFFFFFFu));
    }
    return *kept.insert(key, QPixmap::fromImage(img));
}
} // namespace

void _BbABuf::draw(QPainter& p, const QImage& atlas) const {
    if (count <= 0) return;
    // One call per cell and colour: fragments of one pixmap share a call. The groups and their
    // lists are kept from draw to draw with their room, so a frame allocates nothing here once
    // it has met its colours.
    std::vector<Group>& groups = _groups;
    for (Group& g : groups) g.frags.clear();
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        const float* t = transforms.data() + size_t(i) * 4;
        const float* r = rects.data() + size_t(i) * 4;
        const QRgb c = colours[size_t(i)];
        const QRectF cell(QPointF(r[0], r[1]), QPointF(r[2], r[3]));
        const quint64 key = quint64(c & 0xFFFFFFu) | quint64(int(r[0]) / 128) << 24 | quint64(int(r[1]) / 128) << 40;
        // Open addressing over a table twice the groups' count at most.
        size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 52) & (_slots.size() - 1);
        while (_slots[slot].second != 0 && _slots[slot].first != key) slot = (slot + 1) & (_slots.size() - 1);
        if (_slots[slot].second == 0) {
            if (used * 2 >= _slots.size()) continue; // past the table's room: a frame of thousands of colours
            if (used == groups.size()) groups.push_back({});
            groups[used].cell = cell, groups[used].rgb = c & 0xFFFFFFu, groups[used].key = key;
            _slots[slot] = {key, int(++used)};
        }
        auto gi = groups.begin() + (_slots[slot].second - 1);
        const double sc = std::hypot(t[0], t[1]);
        const double rot = std::atan2(t[1], t[0]) * 180 / M_PI;
        // Where the cell's centre lands.
        const double x = t[2] + 64 * t[0] - 64 * t[1], y = t[3] + 64 * t[1] + 64 * t[0];
        gi->frags.append(QPainter::PixmapFragment::create(QPointF(x, y), QRectF(0, 0, cell.width(), cell.height()), sc,
                                                          sc, rot, qAlpha(c) / 255.0));
    }
    for (size_t g = 0; g < used; ++g) {
        const Group& group = groups[g];
        p.drawPixmapFragments(group.frags.constData(), int(group.frags.size()), bbTinted(atlas, group.cell, group.rgb));
    }
    // Only the slots taken are cleared.
    for (size_t g = 0; g < used; ++g) {
        size_t slot = size_t((groups[g].key * 0x9E3779B97F4A7C15ull) >> 52) & (_slots.size() - 1);
        while (_slots[slot].first != groups[g].key) slot = (slot + 1) & (_slots.size() - 1);
        _slots[slot].second = 0;
    }
}

void _BbBuf::ensure(int n) {
    if (n <= dotRoom()) return;
    const size_t m = size_t(n) + 16;
    x.assign(m, 0), y.assign(m, 0), age.assign(m, 0), size.assign(m, 0), alpha.assign(m, 0);
    next.assign(m, -1), candidates.assign(m, -1);
}

std::vector<qint32>& _BbBuf::grid(int cells) {
    const size_t c = size_t(std::max(cells, 0));
    if (_grid.size() < c) _grid.assign(c, -1);
    std::fill(_grid.begin(), _grid.begin() + qsizetype(c), -1);
    return _grid;
}

namespace {
// One letter, white, its laid-out box centred in its cell.
void bbLetter(QPainter& p, int cell, const QString& letter, const QFont& font, bool rtl) {
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(letter);
    // Line height 1.0: the box is one font size high and the glyph keeps its ascent's share of it.
    const double h = font.pixelSize();
    const double base = h * fm.ascent() / std::max(1.0, fm.ascent() + fm.descent());
    const int col = cell % 16, row = cell / 16;
    const double left = 128.0 * col + 64 - w / 2, top = 128.0 * row + 64 - h / 2;
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(left, top + base), letter);
}
} // namespace

QChar _bbArabicLetter(int i) {
    static const char16_t arabic[kBbArabicCells] = {u'ب', u'ه', u'ا', u'ء', u'ل', u'ن', u'ع', u'ق', u'د',
                                                    u'س', u'م', u'ر', u'ي', u'ح', u'ك', u'ف', u'ت', u'ج'};
    return QChar(arabic[std::clamp(i, 0, kBbArabicCells - 1)]);
}

QChar _bbLatinLetter(int i) {
    i = std::clamp(i, 0, kBbLatinCells - 1);
    return QChar(i < 26 ? u'A' + i : u'a' + (i - 26));
}

const QImage& _bbSprites() {
    static const QImage atlas = [] {
        QImage img(2048, 640, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QRadialGradient g(QPointF(64, 64), 62);
        const std::pair<double, int> stops[] = {{0, 0xFF}, {0.1, 0xF2}, {0.24, 0x8C}, {0.48, 0x2E}, {0.75, 0x0A}, {1, 0}};
        for (const auto& [at, a] : stops) g.setColorAt(at, QColor(255, 255, 255, a));
        p.setBrush(g);
        p.drawEllipse(QPointF(64, 64), 62, 62);

        // Cell 1, the glint: two needles across and a small glow at the crossing.
        const QColor clear(255, 255, 255, 0);
        QLinearGradient across(QPointF(128 + 60, 0), QPointF(128 + 68, 0));
        across.setColorAt(0, clear), across.setColorAt(0.5, Qt::white), across.setColorAt(1, clear);
        p.setBrush(across);
        p.drawEllipse(QRectF(128 + 64 - 3.4, 2, 6.8, 124));
        QLinearGradient down(QPointF(0, 60), QPointF(0, 68));
        down.setColorAt(0, clear), down.setColorAt(0.5, Qt::white), down.setColorAt(1, clear);
        p.setBrush(down);
        p.drawEllipse(QRectF(128 + 2, 64 - 3.4, 124, 6.8));
        QRadialGradient spot(QPointF(128 + 64, 64), 20);
        spot.setColorAt(0, Qt::white), spot.setColorAt(1, clear);
        p.setBrush(spot);
        p.drawEllipse(QPointF(128 + 64, 64), 20, 20);

        QFont af;
        af.setPixelSize(76);
        af.setWeight(QFont::Bold);
        for (int i = 0; i < kBbArabicCells; ++i) bbLetter(p, 2 + i, QString(_bbArabicLetter(i)), af, true);
        QFont lf;
        lf.setFamilies({QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Noto Serif"),
                        QStringLiteral("serif")});
        lf.setStyleHint(QFont::Serif);
        lf.setPixelSize(80);
        lf.setWeight(QFont::Bold);
        for (int i = 0; i < kBbLatinCells; ++i)
            bbLetter(p, 20 + i, QString(_bbLatinLetter(i)), lf, false);
        return img;
    }();
    return atlas;
}

} // namespace zelvora
