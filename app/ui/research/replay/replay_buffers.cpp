#include "ui/research/replay/replay_buffers.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QThread>
#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZELVORA_BB_AVX2 1
#endif

namespace zelvora {

QRgb _ca(QRgb rgb, double opacity) {
    const double o = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    return (rgb & 0x00FFFFFFu) | (QRgb(std::lround(o * 255)) << 24);
}

_BbVBuf::_BbVBuf(int capacity, bool soft)
    : positions(size_t(std::max(capacity, 0)) * 2), colours(size_t(std::max(capacity, 0))), soft(soft) {}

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
constexpr int kBbCrewMax = 8;

// A few threads kept for the life of the process that draw stripes of one call together, the
// caller among them: a frame hands them work without a queue, a task object or any allocation.
// Each takes the next stripe not yet taken, so a helper the system keeps waiting holds up only the
// stripe it has, and one that wakes after the last is taken does nothing.
class BbCrew {
  public:
    // The most tasks of a call whose tasks wait for earlier ones.
    static constexpr int kTasksAfter = 128;

    explicit BbCrew(int helpers) : _size(1 + helpers) {
        for (int k = 1; k <= helpers; ++k) std::thread([this] { _loop(); }).detach();
    }
    int size() const { return _size; }
    // job(s) for s in 0..count-1, shared with the helpers; returns when every one is done.
    template <class Job> void run(int count, Job& job) { _run(count, &job, [](void* j, int k) { (*static_cast<Job*>(j))(k); }, false); }
    // The same, task s starting only once tasks after(s).first..after(s).second, each before s,
    // are done: no round of the whole call stands between two tasks that share no rows, and a
    // thread whose next task waits takes a later one that is ready, so a helper the system keeps
    // waiting holds up only the tasks that need its own.
    template <class Job, class After> void run(int count, Job& job, After& after) {
        // More than it tracks run here one after another, which keeps their order.
        if (count > kTasksAfter) {
            for (int k = 0; k < count; ++k) job(k);
            return;
        }
        for (int k = 0; k < count; ++k) {
            const std::pair<int, int> first = after(k);
            _afterA[size_t(k)] = std::max(first.first, 0), _afterB[size_t(k)] = std::min(first.second, k - 1);
        }
        _run(count, &job, [](void* j, int k) { (*static_cast<Job*>(j))(k); }, true);
    }

  private:
    using Call = void (*)(void*, int);
    void _run(int count, void* job, Call call, bool tracked) {
        std::unique_lock<std::mutex> lock(_m);
        _call = call, _job = job, _tracked = tracked;
        if (tracked) std::fill_n(_taken.begin(), count, false), std::fill_n(_finished.begin(), count, false);
        _count = count;
        _next = 0;
        ++_round;
        lock.unlock();
        _go.notify_all();
        lock.lock();
        _work(lock);
        _done.wait(lock, [this] { return _busy == 0 && _next >= _count; });
        _job = nullptr, _call = nullptr, _tracked = false;
    }
    bool _ready(int s) const {
        for (int k = _afterA[size_t(s)]; k <= _afterB[size_t(s)]; ++k)
            if (!_finished[size_t(k)]) return false;
        return true;
    }
    // The first task not taken whose tasks before it are done, or -1 while there is none; _next
    // is kept at the first task not taken.
    int _take() {
        while (_next < _count && _taken[size_t(_next)]) ++_next;
        for (int s = _next; s < _count; ++s)
            if (!_taken[size_t(s)] && _ready(s)) {
                _taken[size_t(s)] = true;
                while (_next < _count && _taken[size_t(_next)]) ++_next;
                return s;
            }
        return -1;
    }
    // Takes stripes until none is left; called and left with the lock held.
    void _work(std::unique_lock<std::mutex>& lock) {
        while (_next < _count) {
            int s;
            const bool tracked = _tracked;
            if (tracked) {
                s = _take();
                if (s < 0) {
                    // Every task left waits for one in hand: one of them ends before this wakes.
                    ++_waiting;
                    _freed.wait(lock);
                    --_waiting;
                    continue;
                }
            } else {
                s = _next++;
            }
            ++_busy;
            Call call = _call;
            void* job = _job;
            lock.unlock();
            call(job, s);
            lock.lock();
            if (tracked) {
                _finished[size_t(s)] = true;
                if (_waiting > 0) _freed.notify_all();
            }
            if (--_busy == 0 && _next >= _count) _done.notify_all();
        }
    }
    void _loop() {
        quint64 seen = 0;
        std::unique_lock<std::mutex> lock(_m);
        for (;;) {
            _go.wait(lock, [&] { return _round != seen; });
            seen = _round;
            _work(lock);
        }
    }

    const int _size;
    std::mutex _m;
    std::condition_variable _go, _done, _freed;
    quint64 _round = 0;
    int _count = 0;
    int _next = 0;
    int _busy = 0;
    int _waiting = 0;
    bool _tracked = false;
    Call _call = nullptr;
    void* _job = nullptr;
    std::array<bool, kTasksAfter> _taken{}, _finished{};
    std::array<int, kTasksAfter> _afterA{}, _afterB{};
};

// Made at first use and never destroyed: its threads wait on it until the process ends.
BbCrew& bbCrew() {
    static BbCrew* crew = new BbCrew(std::clamp(QThread::idealThreadCount(), 1, kBbCrewMax) - 1);
    return *crew;
}

// The bands are drawn into a layer of their own and the layer is composited once with the
// painter's mode: the same picture as one band after another for the additive and the normal
// modes, at the cost of one image draw. The layer stays clear between draws.
QImage& bbLayer(QSize size, bool half = false) {
    thread_local QImage full, halved;
    QImage& layer = half ? halved : full;
    if (layer.size() != size) {
        layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        layer.fill(0);
    }
    return layer;
}

// A layer's pixels, taken once on the calling thread: asking the image for them detaches it,
// which writes to it, and the crew's threads would share that line.
struct BbPixels {
    QRgb* bits;
    qsizetype stride;
    int width, height;
};
BbPixels bbPixels(QImage& img) { return {reinterpret_cast<QRgb*>(img.bits()), img.bytesPerLine() / 4, img.width(), img.height()}; }

// floor and ceil of a float, without a library call. Callers clip the result to the picture; a
// value far outside it (or not a number, from a camera gone wrong) is pinned well inside int's
// range first, since converting it is undefined.
constexpr float kBbFar = 1e9f;
inline float bbPinned(float x) { return x > -kBbFar ? (x < kBbFar ? x : kBbFar) : -kBbFar; }
inline int bbFloor(float x) {
    x = bbPinned(x);
    const int i = int(x);
    return i - (float(i) > x);
}
// floor of a value known to lie well inside int's range, without the pinning.
inline int bbFloorNear(float x) {
    const int i = int(x);
    return i - (float(i) > x);
}
inline int bbCeil(float x) {
    x = bbPinned(x);
    const int i = int(x);
    return i + (float(i) < x);
}

struct BbPm {
    float r, g, b, a;
};
BbPm bbPremul(QRgb c) {
    const float a = float(qAlpha(c)) / 255.0f;
    return {float(qRed(c)) * a, float(qGreen(c)) * a, float(qBlue(c)) * a, float(qAlpha(c))};
}

// A premultiplied colour laid whole on the pixel, added (per byte, saturating) or laid over it.
template <bool plus> inline void bbPutWhole(QRgb& dst, QRgb src) {
    const QRgb d = dst;
    if constexpr (plus) {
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

// The same colour first scaled by a coverage of 0..256. Adding nothing leaves the pixel as it
// was, so the sum needs no test; laying nothing over it would darken it by a rounding.
template <bool plus> inline void bbPut(QRgb& dst, QRgb c, int cov) {
    const QRgb rb = ((c & 0x00FF00FFu) * QRgb(cov) >> 8) & 0x00FF00FFu;
    const QRgb ag = (((c >> 8) & 0x00FF00FFu) * QRgb(cov) >> 8) & 0x00FF00FFu;
    const QRgb src = rb | ag << 8;
    if constexpr (!plus)
        if (!src) return;
    bbPutWhole<plus>(dst, src);
}

// bbPut<true> of one colour over many pixels, the colour taken apart once: where the processor has
// byte lanes, the scaling and the saturating sum are done in them, giving the same bytes.
class BbAdder {
  public:
#if defined(__SSE2__)
    explicit BbAdder(QRgb c) : _wide(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), _mm_setzero_si128())) {}
    // A coverage of 0..256: each channel times it, in 256ths, fits 16 bits.
    void operator()(QRgb& dst, int cov) const {
        const __m128i k = _mm_shufflelo_epi16(_mm_cvtsi32_si128(cov), 0);
        const __m128i src = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(_wide, k), 8), _mm_setzero_si128());
        dst = QRgb(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(dst)), src)));
    }

  private:
    __m128i _wide;
#else
    explicit BbAdder(QRgb c) : _c(c) {}
    void operator()(QRgb& dst, int cov) const { bbPut<true>(dst, _c, cov); }

  private:
    QRgb _c;
#endif
};

// Whether shallow bands are walked a row at a time (see bbBandRows); off, they take the walk
// along their length that steep bands take.
std::atomic<bool> bbRowRuns{true};
// Whether a shallow band's rows clear of both its ends are found once a band rather than row by row.
std::atomic<bool> bbInnerRows{true};
// Whether every call draws in one stripe on the calling thread, for tests.
std::atomic<bool> bbOneStripe{false};
// Whether added bands, glows and the half layer's scaling take four pixels of a row at a time where
// the processor has byte lanes; off, one at a time.
std::atomic<bool> bbFourWide{true};

#if defined(__SSE2__)
// Four coverages of 0..256 (in 32-bit lanes), each scaling its pixel's colour (the channels widened
// to 16 bits, two pixels to a register: 0 and 1, 2 and 3) and added with saturation to the four
// pixels at `dst`: the bytes BbAdder gives each of them.
inline void bbAddFour(QRgb* dst, __m128i wide01, __m128i wide23, __m128i cov) {
    const __m128i k16 = _mm_packs_epi32(cov, cov);
    const __m128i k = _mm_unpacklo_epi16(k16, k16);
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(wide01, _mm_unpacklo_epi32(k, k)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(wide23, _mm_unpackhi_epi32(k, k)), 8);
    __m128i* at = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), _mm_packus_epi16(lo, hi)));
}
// One colour's channels widened for two pixels.
inline __m128i bbWide2(QRgb c) { return _mm_unpacklo_epi8(_mm_set1_epi32(int(c)), _mm_setzero_si128()); }
#endif

#if defined(ZELVORA_BB_AVX2)
// The build is for any x86-64, so the eight-pixel walks are compiled for AVX2 alone and taken
// where the processor has it, asked once; off, for tests that hold the two side by side, the
// four-pixel walks take everything.
bool bbCpuHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
std::atomic<bool> bbEightWide{true};
inline bool bbEight() { return bbEightWide.load(std::memory_order_relaxed) && bbCpuHasAvx2(); }

// bbAddFour for eight pixels: the colours widened as bbAddFour has them, pixels 0, 1 and 4, 5 in
// `wideA`, 2, 3 and 6, 7 in `wideB`; each 128-bit half does what bbAddFour does, so the same bytes.
__attribute__((target("avx2"))) inline void bbAddEight(QRgb* dst, __m256i wideA, __m256i wideB, __m256i cov) {
    const __m256i k16 = _mm256_packs_epi32(cov, cov);
    const __m256i k = _mm256_unpacklo_epi16(k16, k16);
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(wideA, _mm256_unpacklo_epi32(k, k)), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(wideB, _mm256_unpackhi_epi32(k, k)), 8);
    __m256i* at = reinterpret_cast<__m256i*>(dst);
    _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), _mm256_packus_epi16(lo, hi)));
}
#else
inline bool bbEight() { return false; }
#endif

#if defined(ZELVORA_BB_AVX2)
// What the four-pixel walk of a shallow band's row takes from the band, for the eight-pixel one.
struct BbRowLanes {
    // Each spread over eight lanes once a band, so that a row's walk reads them from memory.
    alignas(32) float x1[8], y1[8], slope[8], aux[8], ux[8], uy[8], invLen[8], w1[8], dW[8], lenHalf[8];
    // The colour's channels in the order of a pixel's bytes, blue, green, red, alpha, twice over.
    alignas(32) float first[8], diff[8];
    alignas(32) quint16 wideOne[16];
    float y1One, uyOne;
    bool oneColour, oneWidth;
};

// The colours at the places along of pixels i and i + 4 of eight, one in each half of a register,
// rounded as the four-pixel walk rounds them.
__attribute__((target("avx2"))) inline __m256i bbColourAt(__m256 t, int i, __m256 first, __m256 diff) {
    const __m256 tt = _mm256_permutevar8x32_ps(t, _mm256_setr_epi32(i, i, i, i, i + 4, i + 4, i + 4, i + 4));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_add_ps(first, _mm256_mul_ps(diff, tt)), _mm256_set1_ps(0.5f)));
}

// Row n of a shallow band from column m, eight pixels at a time while the eight lie in the row
// (`width`) and start at or before mb: each lane the four-pixel walk's lane, in the same floating
// point, so the same bytes. Answers the column where it stopped, where that walk goes on.
__attribute__((target("avx2"))) int bbRowEight(QRgb* row, int m, int mb, int width, int n, bool ends, const BbRowLanes& b) {
    if (!(m <= mb && m + 7 < width)) return m;
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7), halfPx = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps(), absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 vx1 = _mm256_load_ps(b.x1), vy1 = _mm256_load_ps(b.y1), vSlope = _mm256_load_ps(b.slope), vAux = _mm256_load_ps(b.aux);
    const __m256 vUx = _mm256_load_ps(b.ux), vUy = _mm256_load_ps(b.uy), vInvLen = _mm256_load_ps(b.invLen);
    const __m256 vW1 = _mm256_load_ps(b.w1), vDW = _mm256_load_ps(b.dW), vLenHalf = _mm256_load_ps(b.lenHalf);
    const __m256 nc = _mm256_set1_ps(float(n) + 0.5f), alongN = _mm256_set1_ps((float(n) + 0.5f - b.y1One) * b.uyOne);
    const __m256i laneIdx = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), last = _mm256_set1_epi32(mb);
    const __m256 first = _mm256_load_ps(b.first), diff = _mm256_load_ps(b.diff);
    const __m256i wideOne = _mm256_load_si256(reinterpret_cast<const __m256i*>(b.wideOne));
    const bool still = b.oneColour && b.oneWidth;
    for (; m <= mb && m + 7 < width; m += 8) {
        // Whole columns and halves: the sums are exact, as the four-pixel walk's are.
        const __m256 cm = _mm256_add_ps(_mm256_set1_ps(float(m) + 0.5f), lanes);
        const __m256 along = _mm256_sub_ps(cm, vx1);
        const __m256 cn = _mm256_add_ps(vy1, _mm256_mul_ps(along, vSlope));
        const __m256 d = _mm256_mul_ps(_mm256_and_ps(_mm256_sub_ps(nc, cn), absMask), vAux);
        __m256 t = zero, w = vW1;
        if (!still) {
            t = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(along, vUx), _mm256_mul_ps(_mm256_sub_ps(cn, vy1), vUy)), vInvLen);
            t = _mm256_min_ps(_mm256_max_ps(t, zero), one);
            if (!b.oneWidth) w = _mm256_add_ps(vW1, _mm256_mul_ps(vDW, t));
        }
        __m256 cov = _mm256_min_ps(_mm256_min_ps(_mm256_sub_ps(_mm256_add_ps(w, halfPx), d), _mm256_add_ps(w, w)), one);
        if (ends) {
            const __m256 at = _mm256_add_ps(_mm256_mul_ps(along, vUx), alongN);
            const __m256 fa = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(at, halfPx), zero), one);
            const __m256 fb = _mm256_min_ps(_mm256_max_ps(_mm256_sub_ps(vLenHalf, at), zero), one);
            cov = _mm256_mul_ps(cov, _mm256_mul_ps(fa, fb));
        }
        cov = _mm256_max_ps(cov, zero);
        __m256i k = _mm256_cvttps_epi32(_mm256_mul_ps(cov, _mm256_set1_ps(256.0f)));
        k = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_add_epi32(_mm256_set1_epi32(m), laneIdx), last), k);
        if (b.oneColour) {
            bbAddEight(row + m, wideOne, wideOne, k);
            continue;
        }
        bbAddEight(row + m, _mm256_packs_epi32(bbColourAt(t, 0, first, diff), bbColourAt(t, 1, first, diff)),
                   _mm256_packs_epi32(bbColourAt(t, 2, first, diff), bbColourAt(t, 3, first, diff)), k);
    }
    return m;
}
#endif

// A shallow band added a row at a time, so that its pixels are visited in the order they lie in
// memory rather than a row apart: along a row each quantity of the walk along x (the distance from
// the middle line, the width, the place along the band) changes by a fixed step, kept in 32.32 fixed
// point, and the colour is taken at the place along to a 65536th. The pixels within half a pixel of
// an end, a few a row, take the end fade in floating point as that walk does. Where the processor
// has byte lanes, the rest are taken four at a time in that walk's own floating point instead. Each
// pixel is within a level of what that walk draws; rows nlo up to nhi (exclusive), columns m0..m1.
void bbBandRows(const BbPixels& img, QRect& touched, int nlo, int nhi, int m0, int m1, float x1, float y1, float w1,
                float w2, float ux, float uy, float len, float slope, const BbPm& p1, const BbPm& p2, bool oneColour,
                bool oneWidth, QRgb cOne) {
    constexpr double kOne = 4294967296.0;
    const double aux = std::abs(double(ux));
    const double tk = (double(ux) + double(slope) * double(uy)) / double(len);
    // Past this from the middle line a pixel's centre takes nothing; a thousandth to spare.
    const double hmax = (double(std::max(w1, w2)) + 0.5) / aux + 1e-3;
    // The rows the middle line comes within hmax of over the columns walked.
    const double yA = double(y1) + (double(m0) + 0.5 - double(x1)) * double(slope);
    const double yB = double(y1) + (double(m1) + 0.5 - double(x1)) * double(slope);
    const int r0 = std::max(nlo, bbFloor(float(std::min(yA, yB) - hmax)));
    const int r1 = std::min(nhi - 1, bbCeil(float(std::max(yA, yB) + hmax)));
    if (r0 > r1) return;
    // Channels in 16.16, the colour at t being the first plus t of the difference.
    // The channels are never below 0, so rounding half up is rounding to the nearest.
    auto fx = [](float v) { return qint64(double(v) * 65536.0 + 0.5); };
    const qint64 P[4] = {fx(p1.a), fx(p1.r), fx(p1.g), fx(p1.b)};
    const qint64 D[4] = {fx(p2.a) - P[0], fx(p2.r) - P[1], fx(p2.g) - P[2], fx(p2.b) - P[3]};
    auto colourOf = [&](qint64 t16) {
        QRgb out = 0;
        for (int k = 0; k < 4; ++k) {
            const qint64 v = (P[k] + ((D[k] * t16) >> 16) + 32768) >> 16;
            out = out << 8 | QRgb(std::clamp<qint64>(v, 0, 255));
        }
        return out;
    };
    const qint64 W1 = qint64(double(w1) * kOne), DW = qint64((double(w2) - double(w1)) * kOne);
    const qint64 kHalf = qint64(kOne / 2), kFull = qint64(kOne);
    const qint64 dOff = qint64(-double(slope) * aux * kOne), dT = qint64(tk * kOne);
    const double invSlope = slope != 0 ? 1.0 / double(slope) : 0.0, invUx = 1.0 / double(ux);
    QRgb* const bits = img.bits;
    int n0 = nhi, n1 = -1, c0 = m1 + 1, c1 = -1;
    // One pixel as the walk along x takes it, for the pixels near an end.
    auto exact = [&](QRgb& px, int m, int n) {
        const float cm = float(m) + 0.5f;
        const float cn = y1 + (cm - x1) * slope;
        const float t = oneColour && oneWidth ? 0.0f : std::clamp(((cm - x1) * ux + (cn - y1) * uy) / len, 0.0f, 1.0f);
        const float w = oneWidth ? w1 : w1 + (w2 - w1) * t;
        const float d = std::abs(float(n) + 0.5f - cn) * float(aux);
        float cov = std::min(std::min(w + 0.5f - d, 2 * w), 1.0f);
        const float along = (cm - x1) * ux + (float(n) + 0.5f - y1) * uy;
        cov *= std::clamp(along + 0.5f, 0.0f, 1.0f) * std::clamp(len - along + 0.5f, 0.0f, 1.0f);
        if (!(cov > 0)) return;
        const QRgb c = oneColour ? cOne : colourOf(qint64(double(t) * 65536.0 + 0.5));
        const BbAdder add(c);
        add(px, int(cov * 256.0f));
    };
    [[maybe_unused]] const BbAdder addOne(cOne);
#if defined(__SSE2__)
    // The colour's channels in the order of a pixel's bytes: blue, green, red, alpha.
    const __m128 first = _mm_setr_ps(p1.b, p1.g, p1.r, p1.a);
    const __m128 diff = _mm_setr_ps(p2.b - p1.b, p2.g - p1.g, p2.r - p1.r, p2.a - p1.a);
    const bool four = bbFourWide.load(std::memory_order_relaxed);
    const __m128 lanes = _mm_setr_ps(0, 1, 2, 3), halfPx = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vx1 = _mm_set1_ps(x1), vy1 = _mm_set1_ps(y1), vSlope = _mm_set1_ps(slope), vAux = _mm_set1_ps(float(aux));
    const __m128 vUx = _mm_set1_ps(ux), vUy = _mm_set1_ps(uy), vInvLen = _mm_set1_ps(1.0f / len);
    const __m128 vW1 = _mm_set1_ps(w1), vDW = _mm_set1_ps(w2 - w1), vLenHalf = _mm_set1_ps(len + 0.5f);
    const __m128i laneIdx = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i wideOne = bbWide2(cOne);
#endif
#if defined(ZELVORA_BB_AVX2)
    const bool eight = four && bbEight();
    BbRowLanes rowLanes;
    if (eight) {
        auto spread = [](float v, float* out) { std::fill_n(out, 8, v); };
        spread(x1, rowLanes.x1), spread(y1, rowLanes.y1), spread(slope, rowLanes.slope), spread(float(aux), rowLanes.aux);
        spread(ux, rowLanes.ux), spread(uy, rowLanes.uy), spread(1.0f / len, rowLanes.invLen), spread(w1, rowLanes.w1);
        spread(w2 - w1, rowLanes.dW), spread(len + 0.5f, rowLanes.lenHalf);
        _mm_store_ps(rowLanes.first, first), _mm_store_ps(rowLanes.first + 4, first);
        _mm_store_ps(rowLanes.diff, diff), _mm_store_ps(rowLanes.diff + 4, diff);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowLanes.wideOne), wideOne);
        _mm_store_si128(reinterpret_cast<__m128i*>(rowLanes.wideOne + 8), wideOne);
        rowLanes.y1One = y1, rowLanes.uyOne = uy, rowLanes.oneColour = oneColour, rowLanes.oneWidth = oneWidth;
    }
#endif
    // The rows every pixel of which lies half a pixel and more inside both ends, which take no end
    // fade: a row's pixels lie within a column of where the middle line is within hmax of it, so
    // their places along lie within `spread` of nr / uy, nr being the row's centre less y1; the
    // margin covers the rounding of the floats that take the places along.
    int innerA = 0, innerB = -1;
    if (bbInnerRows.load(std::memory_order_relaxed) && std::abs(slope) > 1e-9f && std::abs(uy) > 1e-6f) {
        const double dux = std::abs(double(ux)), duy = double(uy);
        const double far = std::max(std::abs(double(m0) + 0.5 - double(x1)), std::abs(double(m1) + 0.5 - double(x1))) +
                           std::max(std::abs(double(r0) + 0.5 - double(y1)), std::abs(double(r1) + 0.5 - double(y1))) + double(len);
        const double margin = 1e-3 + 1e-5 * far;
        const double spread = hmax * dux * dux / std::abs(duy) + dux * (1 + margin);
        const double lo = 0.5 + margin + spread, hi = double(len) - 0.5 - margin - spread;
        if (lo <= hi) {
            const double a = (duy > 0 ? lo : hi) * duy + double(y1) - 0.5, b = (duy > 0 ? hi : lo) * duy + double(y1) - 0.5;
            innerA = int(std::ceil(std::clamp(a, double(r0) - 1, double(r1) + 1)));
            innerB = int(std::floor(std::clamp(b, double(r0) - 1, double(r1) + 1)));
        }
    }
    for (int n = r0; n <= r1; ++n) {
        const double nr = double(n) + 0.5 - double(y1);
        int ma = m0, mb = m1;
        if (std::abs(slope) > 1e-9f) {
            const double eA = (nr - hmax) * invSlope, eB = (nr + hmax) * invSlope;
            ma = std::max(m0, bbFloor(float(std::min(eA, eB) + double(x1) - 0.5)));
            mb = std::min(m1, bbCeil(float(std::max(eA, eB) + double(x1) - 0.5)));
        }
        if (ma > mb) continue;
        QRgb* row = bits + qsizetype(n) * img.stride;
#if defined(__SSE2__)
        // Four pixels at a time, each as the walk along x takes it, while the four lie in the row:
        // the pixels near an end take its fade in the same lanes; the last few of the picture's row,
        // one at a time.
        if (four) {
            // The fade leaves the whole row as it is where it is one at the row's first and last
            // pixels, taken as the lanes take it: the place along runs one way along the row.
            const float alongNOne = (float(n) + 0.5f - y1) * uy;
            auto faded = [&](int m) {
                const float at = (float(m) + 0.5f - x1) * ux + alongNOne;
                return std::min(std::max(at + 0.5f, 0.0f), 1.0f) * std::min(std::max((len + 0.5f) - at, 0.0f), 1.0f) != 1.0f;
            };
            const bool ends = (n < innerA || n > innerB) && (faded(ma) || faded(mb));
            const __m128 nc = _mm_set1_ps(float(n) + 0.5f);
            const __m128 alongN = _mm_set1_ps(alongNOne);
            int m = ma;
#if defined(ZELVORA_BB_AVX2)
            // A row of four pixels or fewer takes one step of four.
            if (eight && mb - m >= 4) m = bbRowEight(row, m, mb, img.width, n, ends, rowLanes);
#endif
            for (; m <= mb && m + 3 < img.width; m += 4) {
                const __m128 cm = _mm_add_ps(_mm_set1_ps(float(m) + 0.5f), lanes);
                const __m128 along = _mm_sub_ps(cm, vx1);
                const __m128 cn = _mm_add_ps(vy1, _mm_mul_ps(along, vSlope));
                const __m128 d = _mm_mul_ps(_mm_and_ps(_mm_sub_ps(nc, cn), absMask), vAux);
                __m128 t = _mm_setzero_ps(), w = vW1;
                if (!(oneColour && oneWidth)) {
                    t = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(along, vUx), _mm_mul_ps(_mm_sub_ps(cn, vy1), vUy)), vInvLen);
                    t = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), one);
                    if (!oneWidth) w = _mm_add_ps(vW1, _mm_mul_ps(vDW, t));
                }
                __m128 cov = _mm_min_ps(_mm_min_ps(_mm_sub_ps(_mm_add_ps(w, halfPx), d), _mm_add_ps(w, w)), one);
                if (ends) {
                    const __m128 at = _mm_add_ps(_mm_mul_ps(along, vUx), alongN);
                    const __m128 fa = _mm_min_ps(_mm_max_ps(_mm_add_ps(at, halfPx), _mm_setzero_ps()), one);
                    const __m128 fb = _mm_min_ps(_mm_max_ps(_mm_sub_ps(vLenHalf, at), _mm_setzero_ps()), one);
                    cov = _mm_mul_ps(cov, _mm_mul_ps(fa, fb));
                }
                cov = _mm_max_ps(cov, _mm_setzero_ps());
                __m128i k = _mm_cvttps_epi32(_mm_mul_ps(cov, _mm_set1_ps(256.0f)));
                k = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(m), laneIdx), _mm_set1_epi32(mb)), k);
                if (oneColour) {
                    bbAddFour(row + m, wideOne, wideOne, k);
                    continue;
                }
                auto colour = [&](__m128 tt) { return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(first, _mm_mul_ps(diff, tt)), halfPx)); };
                const __m128i q0 = colour(_mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0))), q1 = colour(_mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1)));
                const __m128i q2 = colour(_mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 2, 2, 2))), q3 = colour(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 3, 3)));
                bbAddFour(row + m, _mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3), k);
            }
            for (; m <= mb; ++m) exact(row[m], m, n);
            n0 = std::min(n0, n), n1 = n;
            c0 = std::min(c0, ma), c1 = std::max(c1, mb);
            continue;
        }
#endif
        // The columns whose pixel of this row lies at least half a pixel inside both ends, a
        // thousandth to spare for the rounding of the walk along x.
        const double sA = (0.5 + 1e-3 - nr * double(uy)) * invUx, sB = (double(len) - 0.5 - 1e-3 - nr * double(uy)) * invUx;
        int ia = std::max(ma, bbCeil(float(std::min(sA, sB) + double(x1) - 0.5)));
        int ib = std::min(mb, bbFloor(float(std::max(sA, sB) + double(x1) - 0.5)));
        // None inside: every pixel of the row takes the fade, each once. A band shorter than a
        // pixel has no inside at all.
        if (ia > ib || len < 1.0f + 4e-3f) ia = mb + 1, ib = mb;
        for (int m = ma; m < ia; ++m) exact(row[m], m, n);
        if (ia <= ib) {
            const double e = double(ia) + 0.5 - double(x1);
            qint64 off = qint64((nr - e * double(slope)) * aux * kOne);
            qint64 t = qint64(e * tk * kOne);
            for (int m = ia; m <= ib; ++m, off += dOff, t += dT) {
                const qint64 t16 = oneColour && oneWidth ? 0 : std::clamp<qint64>(t >> 16, 0, 65536);
                const qint64 w = oneWidth ? W1 : W1 + ((DW >> 16) * t16);
                const qint64 cov = std::min(std::min(w + kHalf - (off < 0 ? -off : off), 2 * w), kFull);
                if (cov <= 0) continue;
                const int c256 = int(cov >> 24);
                if (oneColour) addOne(row[m], c256);
                else {
#if defined(__SSE2__)
                    // The colour at t in float lanes, rounded as the walk along x rounds it.
                    const __m128 ct = _mm_add_ps(_mm_add_ps(first, _mm_mul_ps(diff, _mm_set1_ps(float(t16) * (1.0f / 65536)))), _mm_set1_ps(0.5f));
                    const __m128i wide = _mm_packs_epi32(_mm_cvttps_epi32(ct), _mm_setzero_si128());
                    const __m128i k = _mm_shufflelo_epi16(_mm_cvtsi32_si128(c256), 0);
                    const __m128i src = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(wide, k), 8), _mm_setzero_si128());
                    row[m] = QRgb(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(row[m])), src)));
#else
                    const BbAdder add(colourOf(t16));
                    add(row[m], c256);
#endif
                }
            }
        }
        for (int m = ib + 1; m <= mb; ++m) exact(row[m], m, n);
        n0 = std::min(n0, n), n1 = n;
        c0 = std::min(c0, ma), c1 = std::max(c1, mb);
    }
    if (n1 >= n0) touched |= QRect(QPoint(c0, n0), QPoint(c1, n1));
}

#if defined(__SSE2__)
// A steep band added a row at a time, four pixels of a row at once: each pixel's coverage is the
// one the walk along the band (in bbBand) gives it, in the same floating point, and so is each
// row's colour; only the end fade's place along is taken from the row's first pixel by multiples of
// the step instead of a sum of them. Rows m0..m1 of the image, the band's coordinates swapped (x
// down the rows, y across them) as that walk has them.
void bbBandAcross(const BbPixels& img, QRect& touched, int m0, int m1, float x1, float y1, float w1, float w2, float ux,
                  float uy, float aux, float auy, float len, float slope, const BbPm& p1, const BbPm& p2, bool oneColour) {
    const bool oneWidth = w1 == w2;
    const int minor = img.width;
    const float invLen = 1.0f / len, invAux = 1.0f / aux;
    const bool runs = !(oneColour && oneWidth);
    const float halfOne = (w1 + 0.5f) * invAux;
    const __m128 first = _mm_setr_ps(p1.b, p1.g, p1.r, p1.a);
    const __m128 diff = _mm_setr_ps(p2.b - p1.b, p2.g - p1.g, p2.r - p1.r, p2.a - p1.a);
    const __m128 lanes = _mm_setr_ps(0, 1, 2, 3), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 lenHalf = _mm_set1_ps(len + 0.5f), aux4 = _mm_set1_ps(aux), absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 steps = _mm_mul_ps(lanes, _mm_set1_ps(uy));
    const __m128i laneIdx = _mm_setr_epi32(0, 1, 2, 3);
    auto colourAt = [&](float t) {
        const __m128 ct = _mm_add_ps(_mm_add_ps(first, _mm_mul_ps(diff, _mm_set1_ps(t))), half);
        const __m128i v = _mm_cvttps_epi32(ct);
        return QRgb(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128())));
    };
    const QRgb cOne = oneColour ? colourAt(0) : 0;
    if (oneColour && !cOne) return;
    __m128i wide = bbWide2(cOne);
    int n0 = minor, n1 = -1;
    // The rows whose every pixel lies at least half a pixel inside both ends at the band's widest,
    // a thousandth to spare for the rounding of the walk: they need no look at the ends.
    int innerA = m1 + 1, innerB = m0 - 1;
    {
        const double g = double(ux) + double(slope) * double(uy);
        const double reachMax = (double(std::max(w1, w2)) + 0.5) / double(aux) + 1.0;
        const double lo = 0.5 + reachMax * double(auy) + 1e-3, hi = double(len) - lo;
        if (std::abs(g) > 1e-6 && hi > lo) {
            const double mA = double(x1) - 0.5 + lo / g, mB = double(x1) - 0.5 + hi / g;
            // Held to the rows walked before they become ints.
            const double a = std::ceil(std::min(mA, mB)), b = std::floor(std::max(mA, mB));
            if (a <= double(m1) && b >= double(m0)) innerA = std::max(m0, int(std::max(a, double(m0)))), innerB = std::min(m1, int(std::min(b, double(m1))));
        }
    }
    const __m128 vx1 = _mm_set1_ps(x1), vy1 = _mm_set1_ps(y1), vSlope = _mm_set1_ps(slope), vUx = _mm_set1_ps(ux), vUy = _mm_set1_ps(uy);
    const __m128 vInvLen = _mm_set1_ps(invLen), vW1 = _mm_set1_ps(w1), vDW = _mm_set1_ps(w2 - w1), vInvAux = _mm_set1_ps(invAux);
    const __m128 vHalfOne = _mm_set1_ps(halfOne), far = _mm_set1_ps(kBbFar), nearFar = _mm_set1_ps(-kBbFar);
    const __m128i vOne = _mm_set1_epi32(1);
    // bbFloor and bbCeil of four values at once, each pinned first as they pin it.
    auto floor4 = [&](__m128 x) {
        x = _mm_min_ps(_mm_max_ps(x, nearFar), far);
        const __m128i i = _mm_cvttps_epi32(x);
        return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x)));
    };
    auto ceil4 = [&](__m128 x) {
        x = _mm_min_ps(_mm_max_ps(x, nearFar), far);
        const __m128i i = _mm_cvttps_epi32(x);
        return _mm_sub_epi32(i, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), x)));
    };
    // Four rows' place across, place along, width and reach at a time, in the floating point the
    // walk a row at a time takes, so the same values.
    for (int g = m0; g <= m1; g += 4) {
        alignas(16) float cns[4], ts[4], ws[4], hws[4];
        alignas(16) int a0s[4], a1s[4];
        {
            const __m128 cm = _mm_add_ps(_mm_set1_ps(float(g) + 0.5f), lanes);
            const __m128 dm = _mm_sub_ps(cm, vx1);
            const __m128 cn = _mm_add_ps(vy1, _mm_mul_ps(dm, vSlope));
            __m128 t = _mm_setzero_ps();
            if (runs) t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(dm, vUx), _mm_mul_ps(_mm_sub_ps(cn, vy1), vUy)), vInvLen), _mm_setzero_ps()), one);
            const __m128 w = oneWidth ? vW1 : _mm_add_ps(vW1, _mm_mul_ps(vDW, t));
            const __m128 hw = oneWidth ? vHalfOne : _mm_mul_ps(_mm_add_ps(w, half), vInvAux);
            const __m128i a0 = _mm_add_epi32(floor4(_mm_sub_ps(_mm_sub_ps(cn, hw), half)), vOne);
            const __m128i a1 = _mm_sub_epi32(ceil4(_mm_sub_ps(_mm_add_ps(cn, hw), half)), vOne);
            _mm_store_ps(cns, cn), _mm_store_ps(ts, t), _mm_store_ps(ws, w), _mm_store_ps(hws, hw);
            _mm_store_si128(reinterpret_cast<__m128i*>(a0s), a0), _mm_store_si128(reinterpret_cast<__m128i*>(a1s), a1);
        }
    for (int m = g; m <= std::min(g + 3, m1); ++m) {
        const int i = m - g;
        const float cm = float(m) + 0.5f;
        const float cn = cns[i], t = ts[i], w = ws[i], hw = hws[i];
        const int a0 = std::max(0, a0s[i]), a1 = std::min(minor - 1, a1s[i]);
        if (a0 > a1) continue;
        if (!oneColour) {
            const QRgb c = colourAt(t);
            if (!c) continue;
            wide = bbWide2(c);
        }
        float alongAt0 = 0;
        bool inner = m >= innerA && m <= innerB;
        if (!inner) {
            alongAt0 = (cm - x1) * ux + (float(a0) + 0.5f - y1) * uy;
            const float centre = (cm - x1) * ux + (cn - y1) * uy;
            const float reach = (hw + 1.0f) * auy;
            inner = centre - reach >= 0.5f && centre + reach <= len - 0.5f;
        }
        if (!inner) {
            const float alongAt1 = alongAt0 + float(a1 - a0) * uy;
            inner = std::min(alongAt0, alongAt1) >= 0.5f && std::max(alongAt0, alongAt1) <= len - 0.5f;
        }
        const __m128 wHalf = _mm_set1_ps(w + 0.5f), ww = _mm_set1_ps(2 * w);
        QRgb* row = img.bits + qsizetype(m) * img.stride;
        const float off0 = float(a0) + 0.5f - cn;
        int n = a0;
        // Blocks of four while they lie within the row; lanes past the band's last pixel add 0.
        for (; n <= a1 && n + 3 < minor; n += 4) {
            const __m128 off = _mm_add_ps(_mm_set1_ps(off0 + float(n - a0)), lanes);
            const __m128 d = _mm_mul_ps(_mm_and_ps(off, absMask), aux4);
            __m128 cov = _mm_min_ps(_mm_min_ps(_mm_sub_ps(wHalf, d), ww), one);
            if (!inner) {
                const __m128 along = _mm_add_ps(_mm_set1_ps(alongAt0 + float(n - a0) * uy), steps);
                const __m128 fa = _mm_min_ps(_mm_max_ps(_mm_add_ps(along, half), _mm_setzero_ps()), one);
                const __m128 fb = _mm_min_ps(_mm_max_ps(_mm_sub_ps(lenHalf, along), _mm_setzero_ps()), one);
                cov = _mm_mul_ps(cov, _mm_mul_ps(fa, fb));
            }
            cov = _mm_max_ps(cov, _mm_setzero_ps());
            __m128i k = _mm_cvttps_epi32(_mm_mul_ps(cov, _mm_set1_ps(256.0f)));
            const __m128i past = _mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(n), laneIdx), _mm_set1_epi32(a1));
            k = _mm_andnot_si128(past, k);
            bbAddFour(row + n, wide, wide, k);
        }
        // The last few pixels of the image's row, one at a time.
        for (; n <= a1; ++n) {
            const float d = std::abs(off0 + float(n - a0)) * aux;
            float cov = std::min(std::min(w + 0.5f - d, 2 * w), 1.0f);
            if (!inner) {
                const float along = alongAt0 + float(n - a0) * uy;
                cov *= std::clamp(along + 0.5f, 0.0f, 1.0f) * std::clamp(len - along + 0.5f, 0.0f, 1.0f);
            }
            const __m128i k = _mm_shufflelo_epi16(_mm_cvtsi32_si128(int(std::max(cov, 0.0f) * 256.0f)), 0);
            const __m128i src = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(wide, k), 8), _mm_setzero_si128());
            row[n] = QRgb(_mm_cvtsi128_si32(_mm_adds_epu8(_mm_cvtsi32_si128(int(row[n])), src)));
        }
        n0 = std::min(n0, a0), n1 = std::max(n1, a1);
    }
    }
    if (n1 < n0) return;
    touched |= QRect(QPoint(n0, m0), QPoint(n1, m1));
}
#endif

#if defined(__SSE2__)
// bbFloor and bbCeil of four values, each pinned first as they pin it.
inline __m128i bbFloor4(__m128 x) {
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kBbFar)), _mm_set1_ps(kBbFar));
    const __m128i i = _mm_cvttps_epi32(x);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x)));
}
inline __m128i bbCeil4(__m128 x) {
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kBbFar)), _mm_set1_ps(kBbFar));
    const __m128i i = _mm_cvttps_epi32(x);
    return _mm_sub_epi32(i, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(i), x)));
}

// Four pixels with one premultiplied colour (its channels widened, two pixels to a register) laid
// over them at coverages of 0..256, where `on`: the bytes bbPut<false> gives each. A pixel the
// colour scales to nothing keeps its bytes, as there.
inline __m128i bbOverFour(__m128i dst, __m128i wide, __m128i cov, __m128i on) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k16 = _mm_packs_epi32(cov, cov);
    const __m128i k = _mm_unpacklo_epi16(k16, k16);
    const __m128i s01 = _mm_srli_epi16(_mm_mullo_epi16(wide, _mm_unpacklo_epi32(k, k)), 8);
    const __m128i s23 = _mm_srli_epi16(_mm_mullo_epi16(wide, _mm_unpackhi_epi32(k, k)), 8);
    // What each pixel keeps of what lies beneath: 255 less the laid colour's alpha, rounded.
    auto kept = [&](__m128i d, __m128i s) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, inv), _mm_set1_epi16(128)), 8);
    };
    const __m128i src = _mm_packus_epi16(s01, s23);
    const __m128i under = _mm_packus_epi16(kept(_mm_unpacklo_epi8(dst, zero), s01), kept(_mm_unpackhi_epi8(dst, zero), s23));
    const __m128i out = _mm_add_epi32(src, under);
    const __m128i lay = _mm_andnot_si128(_mm_cmpeq_epi32(src, zero), on);
    return _mm_or_si128(_mm_and_si128(lay, out), _mm_andnot_si128(lay, dst));
}

// A band of one colour laid over, four steps of bbBand's walk at a time: each step's place, reach
// and end test, and each pixel's coverage, in that walk's own floating point lane by lane, the
// places across and along summed pixel by pixel as it sums them, so the same bytes. A band walked
// along x has the four steps' pixels of a row side by side; a steep one has them a row apart.
void bbOverSteps(const BbPixels& img, QRect& touched, bool alongX, int nlo, int nhi, int m0, int m1, float x1, float y1,
                 float w1, float w2, float ux, float uy, float aux, float auy, float len, float slope, QRgb c) {
    const bool oneWidth = w1 == w2;
    const float invLen = 1.0f / len, invAux = 1.0f / aux;
    const float halfOne = (w1 + 0.5f) * invAux;
    const __m128 lanes = _mm_setr_ps(0, 1, 2, 3), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 vx1 = _mm_set1_ps(x1), vy1 = _mm_set1_ps(y1), vSlope = _mm_set1_ps(slope), vUx = _mm_set1_ps(ux), vUy = _mm_set1_ps(uy);
    const __m128 vInvLen = _mm_set1_ps(invLen), vW1 = _mm_set1_ps(w1), vDW = _mm_set1_ps(w2 - w1), vInvAux = _mm_set1_ps(invAux);
    const __m128 vHalfOne = _mm_set1_ps(halfOne), vAux = _mm_set1_ps(aux), vAuy = _mm_set1_ps(auy), vLen = _mm_set1_ps(len);
    const __m128i wide = bbWide2(c), vOne = _mm_set1_epi32(1);
    QRgb* const bits = img.bits;
    const qsizetype stride = img.stride;
    int n0 = nhi, n1 = -1;
    // SSE2 has no min or max of ints: the larger or smaller of each pair by a compare.
    auto maxInt = [](__m128i a, __m128i b) {
        const __m128i gt = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(gt, a), _mm_andnot_si128(gt, b));
    };
    auto minInt = [](__m128i a, __m128i b) {
        const __m128i lt = _mm_cmplt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(lt, a), _mm_andnot_si128(lt, b));
    };
    auto pick = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
    const __m128i vNlo = _mm_set1_epi32(nlo), vNhiLast = _mm_set1_epi32(nhi - 1), vM1 = _mm_set1_epi32(m1);
    const __m128i laneIdx = _mm_setr_epi32(0, 1, 2, 3);
    const __m128 inLo = _mm_set1_ps(0.5f), inHi = _mm_set1_ps(len - 0.5f), two = _mm_set1_ps(2.0f);
    // The lanes of a group past the walk's last step read and write a pixel of their own.
    QRgb spare[4] = {0, 0, 0, 0};
    for (int g = m0; g <= m1; g += 4) {
        const int count = std::min(4, m1 - g + 1);
        const __m128 cm = _mm_add_ps(_mm_set1_ps(float(g) + 0.5f), lanes);
        const __m128 dm = _mm_sub_ps(cm, vx1);
        const __m128 cn = _mm_add_ps(vy1, _mm_mul_ps(dm, vSlope));
        const __m128 centre = _mm_add_ps(_mm_mul_ps(dm, vUx), _mm_mul_ps(_mm_sub_ps(cn, vy1), vUy));
        __m128 w = vW1, hw = vHalfOne;
        if (!oneWidth) {
            const __m128 t = _mm_min_ps(_mm_max_ps(_mm_mul_ps(centre, vInvLen), zero), one);
            w = _mm_add_ps(vW1, _mm_mul_ps(vDW, t));
            hw = _mm_mul_ps(_mm_add_ps(w, half), vInvAux);
        }
        const __m128 reach = _mm_mul_ps(_mm_add_ps(hw, one), vAuy);
        const __m128i a0 = maxInt(vNlo, _mm_add_epi32(bbFloor4(_mm_sub_ps(_mm_sub_ps(cn, hw), half)), vOne));
        const __m128i a1 = minInt(vNhiLast, _mm_sub_epi32(bbCeil4(_mm_sub_ps(_mm_add_ps(cn, hw), half)), vOne));
        // A step past the walk's end or reaching no pixel takes none.
        const __m128i valid = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi32(a0, a1), _mm_cmpgt_epi32(_mm_add_epi32(_mm_set1_epi32(g), laneIdx), vM1)),
                                               _mm_set1_epi32(-1));
        const __m128 firstAt = _mm_add_ps(_mm_cvtepi32_ps(a0), half);
        const __m128 alongAt0 = _mm_add_ps(_mm_mul_ps(dm, vUx), _mm_mul_ps(_mm_sub_ps(firstAt, vy1), vUy));
        const __m128 alongAt1 = _mm_add_ps(alongAt0, _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(a1, a0)), vUy));
        // Clear of both ends by the step's centre and reach, or by its first and last pixels.
        const __m128 innerByCentre = _mm_and_ps(_mm_cmpge_ps(_mm_sub_ps(centre, reach), inLo), _mm_cmple_ps(_mm_add_ps(centre, reach), inHi));
        const __m128 innerByPixels = _mm_and_ps(_mm_cmpge_ps(_mm_min_ps(alongAt0, alongAt1), inLo), _mm_cmple_ps(_mm_max_ps(alongAt0, alongAt1), inHi));
        const __m128 faded = _mm_andnot_ps(_mm_or_ps(innerByCentre, innerByPixels), _mm_castsi128_ps(valid));
        alignas(16) int a0s[4], a1s[4], valids[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(a0s), a0), _mm_store_si128(reinterpret_cast<__m128i*>(a1s), a1);
        _mm_store_si128(reinterpret_cast<__m128i*>(valids), valid);
        int nA = nhi, nB = -1;
        for (int i = 0; i < 4; ++i)
            if (valids[i]) nA = std::min(nA, a0s[i]), nB = std::max(nB, a1s[i]);
        if (nB < nA) continue;
        n0 = std::min(n0, nA), n1 = std::max(n1, nB);
        const bool anyEnds = _mm_movemask_ps(faded) != 0;
        // Each step's places across and along from its first pixel; a lane with no step never starts.
        __m128 off = _mm_sub_ps(firstAt, cn), along = alongAt0;
        const __m128 wHalf = _mm_add_ps(w, half), ww = _mm_mul_ps(two, w);
        const __m128i before = _mm_or_si128(_mm_and_si128(valid, _mm_sub_epi32(a0, vOne)), _mm_andnot_si128(valid, _mm_set1_epi32(nhi)));
        const __m128i last = a1;
        QRgb* px[4];
        for (int i = 0; i < count; ++i) px[i] = alongX ? bits + qsizetype(g + i) : bits + qsizetype(g + i) * stride;
        const qsizetype across = alongX ? stride : 1;
        auto lanePx = [&](int i, qsizetype o) { return i < count ? px[i] + o : &spare[i]; };
        for (int n = nA; n <= nB; ++n) {
            const __m128i at = _mm_set1_epi32(n);
            const __m128i started = _mm_cmpgt_epi32(at, before);
            const __m128 d = _mm_mul_ps(_mm_and_ps(off, absMask), vAux);
            __m128 cov = _mm_min_ps(_mm_min_ps(_mm_sub_ps(wHalf, d), ww), one);
            if (anyEnds) {
                const __m128 fa = _mm_min_ps(_mm_max_ps(_mm_add_ps(along, half), zero), one);
                const __m128 fb = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_sub_ps(vLen, along), half), zero), one);
                cov = pick(faded, _mm_mul_ps(cov, _mm_mul_ps(fa, fb)), cov);
            }
            const __m128i on = _mm_andnot_si128(_mm_cmpgt_epi32(at, last), _mm_and_si128(started, _mm_castps_si128(_mm_cmpgt_ps(cov, zero))));
            if (_mm_movemask_epi8(on)) {
                const __m128i k = _mm_cvttps_epi32(_mm_mul_ps(cov, _mm_set1_ps(256.0f)));
                const qsizetype o = qsizetype(n) * across;
                if (alongX && count == 4) {
                    __m128i* row = reinterpret_cast<__m128i*>(px[0] + o);
                    _mm_storeu_si128(row, bbOverFour(_mm_loadu_si128(row), wide, k, on));
                } else {
                    QRgb* const q0 = lanePx(0, o), *const q1 = lanePx(1, o), *const q2 = lanePx(2, o), *const q3 = lanePx(3, o);
                    const __m128i four = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(*q0)), _mm_cvtsi32_si128(int(*q1))),
                                                            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(*q2)), _mm_cvtsi32_si128(int(*q3))));
                    const __m128i out = bbOverFour(four, wide, k, on);
                    *q0 = QRgb(_mm_cvtsi128_si32(out));
                    *q1 = QRgb(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, _MM_SHUFFLE(1, 1, 1, 1))));
                    *q2 = QRgb(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, _MM_SHUFFLE(2, 2, 2, 2))));
                    *q3 = QRgb(_mm_cvtsi128_si32(_mm_shuffle_epi32(out, _MM_SHUFFLE(3, 3, 3, 3))));
                }
            }
            // Each step sums its places from its first pixel on, one pixel at a time.
            off = _mm_add_ps(off, _mm_and_ps(_mm_castsi128_ps(started), one));
            along = _mm_add_ps(along, _mm_and_ps(_mm_castsi128_ps(started), vUy));
        }
    }
    if (n1 < n0) return;
    touched |= alongX ? QRect(QPoint(m0, n0), QPoint(m1, n1)) : QRect(QPoint(n0, m0), QPoint(n1, m1));
}
#endif

// One band from (x1, y1) to (x2, y2), antialiased across and at its ends, its colour and width
// running along it. Walked along its longer axis: each step visits only the pixels the band's
// width reaches there. A band of one colour and width takes its colour once; steps far enough
// from both ends skip the end fade, and pixels wholly inside skip the coverage.
// Only rows y0 up to y1 (exclusive) are written, so stripes of the layer can be drawn apart.
template <bool plus>
void bbBand(const BbPixels& img, QRect& touched, int y0, int y1r, float x1, float y1, float x2, float y2, float w1, float w2,
            QRgb c1, QRgb c2) {
    const bool alongX = std::abs(x2 - x1) >= std::abs(y2 - y1);
    // Swapped so that the walk runs over x: the same code serves both axes.
    if (!alongX) std::swap(x1, y1), std::swap(x2, y2);
    const float dx = x2 - x1, dy = y2 - y1;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!(len >= 0.01f)) return;
    const float ux = dx / len, uy = dy / len, aux = std::abs(ux), auy = std::abs(uy);
    const BbPm p1 = bbPremul(c1), p2 = bbPremul(c2);
    const int major = alongX ? img.width : img.height, minor = alongX ? img.height : img.width;
    const float wmax = std::max(w1, w2) + 1.0f;
    const int lo = alongX ? 0 : y0, hi = alongX ? major : y1r;
    const int nlo = alongX ? y0 : 0, nhi = alongX ? y1r : minor;
    int m0 = std::max(lo, bbFloor(std::min(x1, x2) - wmax));
    int m1 = std::min(hi - 1, bbCeil(std::max(x1, x2) + wmax));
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
            m0 = std::max(m0, bbFloor(std::min(mA, mB)));
            m1 = std::min(m1, bbCeil(std::max(mA, mB)));
            if (m0 > m1) return;
        }
    }
    if constexpr (plus)
        // Widths past a million pixels, which no frame has, would not fit the fixed point.
        if (alongX && wmax < 1e6f && bbRowRuns.load(std::memory_order_relaxed)) {
            const bool oneColour = c1 == c2;
            const QRgb cOne = oneColour ? QRgb(std::clamp(int(p1.a + 0.5f), 0, 255)) << 24 |
                                              QRgb(std::clamp(int(p1.r + 0.5f), 0, 255)) << 16 |
                                              QRgb(std::clamp(int(p1.g + 0.5f), 0, 255)) << 8 |
                                              QRgb(std::clamp(int(p1.b + 0.5f), 0, 255))
                                        : 0;
            if (oneColour && !cOne) return;
            bbBandRows(img, touched, nlo, nhi, m0, m1, x1, y1, w1, w2, ux, uy, len, slope, p1, p2, oneColour, w1 == w2, cOne);
            return;
        }
#if defined(__SSE2__)
    if constexpr (plus)
        if (!alongX && bbFourWide.load(std::memory_order_relaxed)) {
            bbBandAcross(img, touched, m0, m1, x1, y1, w1, w2, ux, uy, aux, auy, len, slope, p1, p2, c1 == c2);
            return;
        }
#endif
    QRgb* bits = img.bits;
    const qsizetype stride = img.stride;
    auto colourAt = [&p1, &p2](float t) {
        auto ch = [t](float a, float b) { return QRgb(std::clamp(int(a + (b - a) * t + 0.5f), 0, 255)); };
        return ch(p1.a, p2.a) << 24 | ch(p1.r, p2.r) << 16 | ch(p1.g, p2.g) << 8 | ch(p1.b, p2.b);
    };
    const bool oneColour = c1 == c2, oneWidth = w1 == w2;
    const QRgb cOne = oneColour ? colourAt(0) : 0;
    if (oneColour && !cOne) return;
#if defined(__SSE2__)
    if constexpr (!plus)
        if (oneColour && bbFourWide.load(std::memory_order_relaxed)) {
            bbOverSteps(img, touched, alongX, nlo, nhi, m0, m1, x1, y1, w1, w2, ux, uy, aux, auy, len, slope, cOne);
            return;
        }
#endif
    int n0 = minor, n1 = -1;
    // Divisions hoisted out of the steps: a step's own would wait on them.
    const float invLen = 1.0f / len, invAux = 1.0f / aux;
    const bool runs = !(oneColour && oneWidth);
    const float halfOne = (w1 + 0.5f) * invAux;
    for (int m = m0; m <= m1; ++m) {
        const float cm = float(m) + 0.5f;
        const float cn = y1 + (cm - x1) * slope;
        const float t = runs ? std::clamp(((cm - x1) * ux + (cn - y1) * uy) * invLen, 0.0f, 1.0f) : 0.0f;
        const float w = oneWidth ? w1 : w1 + (w2 - w1) * t;
        const float half = oneWidth ? halfOne : (w + 0.5f) * invAux;
        // Only pixels whose centres lie within `half` of the band's middle line are covered: the
        // ones beyond would add nothing.
        const int a0 = std::max(nlo, bbFloor(cn - half - 0.5f) + 1), a1 = std::min(nhi - 1, bbCeil(cn + half - 0.5f) - 1);
        if (a0 > a1) continue;
        const QRgb c = oneColour ? cOne : colourAt(t);
        if (!c) continue;
        const float ww = 2 * w;
        [[maybe_unused]] const BbAdder add(c);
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
            if (!inner) cov *= std::clamp(along + 0.5f, 0.0f, 1.0f) * std::clamp(len - along + 0.5f, 0.0f, 1.0f);
            // A coverage of 256 scales the colour by one exactly; what a pixel misses adds 0.
            if constexpr (plus) {
                add(row[n * step], int(std::max(cov, 0.0f) * 256.0f));
            } else {
                if (cov <= 0) continue;
                bbPut<false>(row[n * step], c, int(cov * 256.0f));
            }
        }
        n0 = std::min(n0, a0), n1 = std::max(n1, a1);
    }
    if (n1 < n0) return;
    touched |= alongX ? QRect(QPoint(m0, n0), QPoint(m1, n1)) : QRect(QPoint(n0, m0), QPoint(n1, m1));
}
} // namespace

void _bbBandRowsForTests(bool on) { bbRowRuns.store(on); }
void _bbFourWideForTests(bool on) { bbFourWide.store(on); }
void _bbOneStripeForTests(bool on) { bbOneStripe.store(on); }
void _bbInnerRowsForTests(bool on) { bbInnerRows.store(on); }
#if defined(ZELVORA_BB_AVX2)
void _bbEightWideForTests(bool on) { bbEightWide.store(on); }
bool _bbEightWideHere() { return bbCpuHasAvx2(); }
#else
void _bbEightWideForTests(bool) {}
bool _bbEightWideHere() { return false; }
#endif

void _BbVBuf::draw(QPainter& p) const { _bbFlush(p, this, nullptr, nullptr, nullptr); }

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
// The atlas's alpha, a byte a pixel (the atlas is white, so its alpha is its whole picture), and
// the glow cell's alpha by squared distance from its centre, as a bilinear sample of the cell gives
// it. Made once per atlas.
constexpr int kBbGlowSteps = 2048;
// Of a cell, the part that is not clear widened by the texel a bilinear sample reaches: a screen
// pixel that maps outside it takes nothing from the cell.
struct BbCellBox {
    float u0 = 0, u1 = 128, v0 = 0, v1 = 128;
};
struct BbMask {
    qint64 key = 0;
    int w = 0, h = 0;
    std::vector<uchar> alpha;
    std::array<quint16, kBbGlowSteps> glow{};
    // The same steps a word each, for the eight-pixel walk's gathers.
    std::array<qint32, kBbGlowSteps> glowWords{};
    // The glow table's steps up to the last that is not clear.
    int glowReach = kBbGlowSteps;
    int cols = 0;
    std::vector<BbCellBox> boxes;
};

const BbMask& bbMask(const QImage& atlas) {
    thread_local BbMask m;
    if (m.key == atlas.cacheKey() && m.w == atlas.width()) return m;
    const QImage a = atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m.key = atlas.cacheKey(), m.w = a.width(), m.h = a.height();
    // Three bytes to spare past the last: a gather of a word reads them with a texel.
    m.alpha.assign(size_t(m.w) * size_t(m.h) + 3, 0);
    for (int y = 0; y < m.h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        for (int x = 0; x < m.w; ++x) m.alpha[size_t(y) * size_t(m.w) + size_t(x)] = uchar(qAlpha(line[x]));
    }
    auto at = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x > 127 || y > 127 || x >= m.w || y >= m.h) return 0;
        return m.alpha[size_t(y) * size_t(m.w) + size_t(x)];
    };
    for (int i = 0; i < kBbGlowSteps; ++i) {
        // Along the cell's middle row, out from its centre; a pixel centre lies at i + 0.5.
        const double r = 64 * std::sqrt((i + 0.5) / kBbGlowSteps);
        const double fx = 64 + r - 0.5;
        const int x0 = int(std::floor(fx));
        const double wx = fx - x0;
        const double v = ((at(x0, 63) + at(x0, 64)) * (1 - wx) + (at(x0 + 1, 63) + at(x0 + 1, 64)) * wx) / 2;
        const int a8 = int(std::lround(v));
        m.glow[size_t(i)] = quint16(a8 + (a8 >> 7));
    }
    std::copy(m.glow.begin(), m.glow.end(), m.glowWords.begin());
    m.glowReach = kBbGlowSteps;
    while (m.glowReach > 0 && m.glow[size_t(m.glowReach - 1)] == 0) --m.glowReach;
    m.cols = m.w / 128;
    const int rows = m.h / 128;
    m.boxes.assign(size_t(m.cols) * size_t(std::max(rows, 0)), BbCellBox{});
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < m.cols; ++cx) {
            int x0 = 128, x1 = -1, y0 = 128, y1 = -1;
            for (int y = 0; y < 128; ++y) {
                const uchar* line = m.alpha.data() + size_t(128 * cy + y) * size_t(m.w) + size_t(128 * cx);
                for (int x = 0; x < 128; ++x)
                    if (line[x]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = y;
            }
            BbCellBox& b = m.boxes[size_t(cy) * size_t(m.cols) + size_t(cx)];
            if (x1 < 0) b = {0, 0, 0, 0};
            else b = {float(std::max(x0 - 1, 0)), float(std::min(x1 + 2, 128)), float(std::max(y0 - 1, 0)), float(std::min(y1 + 2, 128))};
        }
    return m;
}

// The steps k, within [kLo, kHi], at which f0 + s * k may lie in [lo, hi); the span is left
// empty when there are none.
inline void bbWithin(float f0, float s, float lo, float hi, float& kLo, float& kHi) {
    if (s > 0) kLo = std::max(kLo, (lo - f0) / s), kHi = std::min(kHi, (hi - f0) / s);
    else if (s < 0) kLo = std::max(kLo, (hi - f0) / s), kHi = std::min(kHi, (lo - f0) / s);
    else if (!(f0 >= lo && f0 < hi)) kLo = 1, kHi = -1;
}

struct BbSpriteAt {
    float cx, cy, t0, t1;
    int cellX, cellY;
    bool glow;
};

BbSpriteAt bbSpriteAt(const float* t, const float* r) {
    const int cellX = int(r[0]), cellY = int(r[1]);
    return {t[2] + 64 * t[0] - 64 * t[1], t[3] + 64 * t[1] + 64 * t[0], t[0], t[1], cellX, cellY, cellX == 0 && cellY == 0};
}

// Half the height a sprite reaches on the screen from its centre.
float bbSpriteReach(const BbSpriteAt& s) { return 64 * (std::abs(s.t0) + std::abs(s.t1)) + 1; }

#if defined(ZELVORA_BB_AVX2)
// A glow's row added from column x, eight pixels at a time while the eight end at or before xb: each
// half of a register the four-pixel walk's four, from the same distances and steps of the table,
// so the same bytes. Answers the column where it stopped, where that walk goes on.
__attribute__((target("avx2"))) int bbGlowEight(QRgb* row, int x, int xb, float cx, float dy2, float k, const qint32* table, QRgb pc) {
    if (x + 7 > xb) return x;
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 0, 1, 2, 3), vk = _mm256_set1_ps(k), steps = _mm256_set1_ps(float(kBbGlowSteps));
    const __m256 vdy2 = _mm256_set1_ps(dy2);
    const __m256i wide = _mm256_broadcastsi128_si256(bbWide2(pc));
    for (; x + 7 <= xb; x += 8) {
        // Each four from its own first column, as the four-pixel walk takes them.
        const __m256 from = _mm256_set_m128(_mm_set1_ps(float(x + 4) + 0.5f - cx), _mm_set1_ps(float(x) + 0.5f - cx));
        const __m256 dx = _mm256_add_ps(from, lanes);
        const __m256 u = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), vdy2), vk);
        const __m256i in = _mm256_castps_si256(_mm256_cmp_ps(u, steps, _CMP_LT_OQ));
        const __m256i at = _mm256_and_si256(_mm256_cvttps_epi32(_mm256_and_ps(u, _mm256_castsi256_ps(in))), in);
        const __m256i cov = _mm256_and_si256(_mm256_i32gather_epi32(table, at, 4), in);
        bbAddEight(row + x, wide, wide, cov);
    }
    return x;
}
#endif

#if defined(ZELVORA_BB_AVX2)
// The atlas's bytes at eight places of a cell: a word gathered from each, its lowest byte kept.
__attribute__((target("avx2"))) inline __m256i bbTexels(const int* base, __m256i iu, __m256i iv, __m256i cellX, __m256i cellY, __m256i stride) {
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_add_epi32(iv, cellY), stride), _mm256_add_epi32(iu, cellX));
    return _mm256_and_si256(_mm256_i32gather_epi32(base, at, 1), _mm256_set1_epi32(0xFF));
}

// A letter's row added from column x, eight pixels at a time while the eight end at or before xb:
// each pixel at the place in the cell the walk along the row gives it (u and v are walked on), its
// texels gathered and weighed as the four-pixel walk takes them, so the same bytes. Answers the
// column where it stopped, where that walk goes on.
__attribute__((target("avx2"))) int bbLetterEight(QRgb* row, int x, int xb, float& u, float& v, float a, float b, const BbCellBox& box,
                                                  const uchar* src, int mw, int cx0, int cy0, bool smooth, QRgb pc, bool& any) {
    if (x + 7 > xb) return x;
    const __m256 boxU0 = _mm256_set1_ps(box.u0), boxU1 = _mm256_set1_ps(box.u1), boxV0 = _mm256_set1_ps(box.v0), boxV1 = _mm256_set1_ps(box.v1);
    const __m256 half = _mm256_set1_ps(0.5f), ones = _mm256_set1_ps(1.0f), k256 = _mm256_set1_ps(256.0f), last = _mm256_set1_ps(127.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256i wide = _mm256_broadcastsi128_si256(bbWide2(pc));
    const __m256i stride = _mm256_set1_epi32(mw), cellX = _mm256_set1_epi32(cx0), cellY = _mm256_set1_epi32(cy0);
    const int* base = reinterpret_cast<const int*>(src);
    for (; x + 7 <= xb; x += 8) {
        alignas(32) float us[8], vs[8];
        for (int i = 0; i < 8; ++i) us[i] = u, vs[i] = v, u += a, v -= b;
        const __m256 U = _mm256_load_ps(us), V = _mm256_load_ps(vs);
        const __m256 in = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(U, boxU0, _CMP_GE_OQ), _mm256_cmp_ps(U, boxU1, _CMP_LT_OQ)),
                                        _mm256_and_ps(_mm256_cmp_ps(V, boxV0, _CMP_GE_OQ), _mm256_cmp_ps(V, boxV1, _CMP_LT_OQ)));
        if (!_mm256_movemask_ps(in)) continue;
        any = true;
        __m256i cov;
        if (smooth) {
            // Lanes outside the box take the cell's corner, which they do not add.
            const __m256 FU = _mm256_and_ps(_mm256_sub_ps(U, half), in), FV = _mm256_and_ps(_mm256_sub_ps(V, half), in);
            const __m256 TU = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(FU)), TV = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(FV));
            const __m256 IU = _mm256_sub_ps(TU, _mm256_and_ps(_mm256_cmp_ps(TU, FU, _CMP_GT_OQ), ones));
            const __m256 IV = _mm256_sub_ps(TV, _mm256_and_ps(_mm256_cmp_ps(TV, FV, _CMP_GT_OQ), ones));
            const __m256 WU = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(FU, IU), k256)));
            const __m256 WV = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(FV, IV), k256)));
            const __m256i u0 = _mm256_cvttps_epi32(_mm256_max_ps(IU, zero)), u1 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(IU, ones), last));
            const __m256i v0 = _mm256_cvttps_epi32(_mm256_max_ps(IV, zero)), v1 = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_add_ps(IV, ones), last));
            const __m256 t00 = _mm256_cvtepi32_ps(bbTexels(base, u0, v0, cellX, cellY, stride));
            const __m256 t01 = _mm256_cvtepi32_ps(bbTexels(base, u1, v0, cellX, cellY, stride));
            const __m256 t10 = _mm256_cvtepi32_ps(bbTexels(base, u0, v1, cellX, cellY, stride));
            const __m256 t11 = _mm256_cvtepi32_ps(bbTexels(base, u1, v1, cellX, cellY, stride));
            const __m256 RU = _mm256_sub_ps(k256, WU), RV = _mm256_sub_ps(k256, WV);
            const __m256 top = _mm256_add_ps(_mm256_mul_ps(t00, RU), _mm256_mul_ps(t01, WU));
            const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(t10, RU), _mm256_mul_ps(t11, WU));
            cov = _mm256_srli_epi32(_mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(top, RV), _mm256_mul_ps(bottom, WV))), 16);
        } else {
            const __m256i iu = _mm256_cvttps_epi32(_mm256_and_ps(U, in)), iv = _mm256_cvttps_epi32(_mm256_and_ps(V, in));
            cov = bbTexels(base, iu, iv, cellX, cellY, stride);
        }
        cov = _mm256_and_si256(_mm256_add_epi32(cov, _mm256_srli_epi32(cov, 7)), _mm256_castps_si256(in));
        bbAddEight(row + x, wide, wide, cov);
    }
    return x;
}
#endif

// One sprite: its cell scaled and turned about its centre, tinted by its colour, rows y0 up to y1.
// The glow is round, so it takes its alpha from its distance alone; the other cells are sampled
// from the atlas, bilinear when `smooth`, else at the nearest pixel, as the painter's hint asks.
template <bool plus>
void bbSprite(const BbPixels& img, QRect& touched, int y0, int y1, const BbSpriteAt& s, QRgb colour, const BbMask& mask,
              bool smooth) {
    const QRgb pc = qPremultiply(colour);
    [[maybe_unused]] const BbAdder add(pc);
    if (!pc) return;
    const float sc2 = s.t0 * s.t0 + s.t1 * s.t1;
    if (!(sc2 > 0)) return;
    const float reach = bbSpriteReach(s);
    const int w = img.width;
    const int r0 = std::max(y0, bbFloor(s.cy - reach)), r1 = std::min(y1 - 1, bbCeil(s.cy + reach));
    const int c0 = std::max(0, bbFloor(s.cx - reach)), c1 = std::min(w - 1, bbCeil(s.cx + reach));
    if (r0 > r1 || c0 > c1) return;
    QRgb* bits = img.bits;
    const qsizetype stride = img.stride;
    int n0 = c1 + 1, n1 = -1, m0 = r1 + 1, m1 = -1;
    if (s.glow) {
        // The cell's edge, 64 of its pixels from the centre, is where the table ends; past its
        // last step that is not clear nothing is drawn.
        const float R2 = 4096 * sc2, k = float(kBbGlowSteps) / R2;
        const float lit = R2 * float(mask.glowReach) / float(kBbGlowSteps);
#if defined(__SSE2__)
        const bool four = bbFourWide.load(std::memory_order_relaxed);
        [[maybe_unused]] const bool eight = four && bbEight();
        const __m128 lanes = _mm_setr_ps(0, 1, 2, 3), vk = _mm_set1_ps(k), steps = _mm_set1_ps(float(kBbGlowSteps));
        const __m128i wide = bbWide2(pc);
#endif
        for (int y = r0; y <= r1; ++y) {
            const float dy = float(y) + 0.5f - s.cy, dy2 = dy * dy;
            if (dy2 >= lit) continue;
            // The pixels whose centres lie within `half` of the centre's column, a hundredth of a
            // pixel to spare for the rounding of the table's index.
            const float half = std::sqrt(lit - dy2) + 0.01f;
            const int xa = std::max(c0, bbFloor(s.cx - half - 0.5f) + 1), xb = std::min(c1, bbCeil(s.cx + half - 0.5f) - 1);
            if (xa > xb) continue;
            QRgb* row = bits + y * stride;
            bool any = plus;
            int x = xa;
#if defined(__SSE2__)
            // Added four pixels at a time: the same distances, the same steps of the table.
#if defined(ZELVORA_BB_AVX2)
            if (plus && eight) x = bbGlowEight(row, x, xb, s.cx, dy2, k, mask.glowWords.data(), pc);
#endif
            if (plus && four)
                for (; x + 3 <= xb; x += 4) {
                    const __m128 dx = _mm_add_ps(_mm_set1_ps(float(x) + 0.5f - s.cx), lanes);
                    const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_set1_ps(dy2)), vk);
                    const __m128i in = _mm_castps_si128(_mm_cmplt_ps(u, steps));
                    const __m128i at = _mm_and_si128(_mm_cvttps_epi32(_mm_and_ps(u, _mm_castsi128_ps(in))), in);
                    const __m128i cov = _mm_and_si128(_mm_setr_epi32(mask.glow[size_t(_mm_extract_epi16(at, 0))], mask.glow[size_t(_mm_extract_epi16(at, 2))],
                                                                     mask.glow[size_t(_mm_extract_epi16(at, 4))], mask.glow[size_t(_mm_extract_epi16(at, 6))]),
                                                      in);
                    bbAddFour(row + x, wide, wide, cov);
                }
#endif
            for (; x <= xb; ++x) {
                const float dx = float(x) + 0.5f - s.cx;
                const float u = (dx * dx + dy2) * k;
                if (!(u < float(kBbGlowSteps))) continue;
                const int cov = mask.glow[size_t(u)];
                if constexpr (plus) {
                    add(row[x], cov);
                } else if (cov) {
                    bbPut<false>(row[x], pc, cov), any = true;
                }
            }
            if (any) n0 = std::min(n0, xa), n1 = std::max(n1, xb), m0 = std::min(m0, y), m1 = y;
        }
    } else {
        // From a screen pixel's centre back into the cell: the inverse of a turn and a scale.
        const float a = s.t0 / sc2, b = s.t1 / sc2;
        const uchar* src = mask.alpha.data();
        const int mw = mask.w;
        const int cx0 = s.cellX, cy0 = s.cellY;
        if (cx0 < 0 || cy0 < 0 || cx0 + 128 > mask.w || cy0 + 128 > mask.h) return;
        BbCellBox box;
        if (cx0 % 128 == 0 && cy0 % 128 == 0) {
            const size_t cell = size_t(cy0 / 128) * size_t(mask.cols) + size_t(cx0 / 128);
            if (cell < mask.boxes.size()) box = mask.boxes[cell];
        }
        if (!(box.u0 < box.u1 && box.v0 < box.v1)) return;
#if defined(__SSE2__)
        const bool fourLetters = bbFourWide.load(std::memory_order_relaxed);
        [[maybe_unused]] const bool eightLetters = fourLetters && bbEight();
        const __m128 boxU0 = _mm_set1_ps(box.u0), boxU1 = _mm_set1_ps(box.u1), boxV0 = _mm_set1_ps(box.v0), boxV1 = _mm_set1_ps(box.v1);
        const __m128 half = _mm_set1_ps(0.5f), ones = _mm_set1_ps(1.0f), k256 = _mm_set1_ps(256.0f), last = _mm_set1_ps(127.0f);
        const __m128i wide = bbWide2(pc);
#endif
        for (int y = r0; y <= r1; ++y) {
            const float dy = float(y) + 0.5f - s.cy;
            QRgb* row = bits + y * stride;
            bool any = false;
            float dx = float(c0) + 0.5f - s.cx;
            float u = 64 + a * dx + b * dy, v = 64 - b * dx + a * dy;
            // Only the pixels whose centres may map into the box are sampled, a pixel to spare at
            // each side; the rest are stepped over as the walk along the row steps them.
            float kLo = 0, kHi = float(c1 - c0);
            bbWithin(u, a, box.u0, box.u1, kLo, kHi);
            bbWithin(v, -b, box.v0, box.v1, kLo, kHi);
            if (!(kLo <= kHi)) continue;
            const int xa = c0 + std::max(0, bbFloor(kLo) - 1), xb = std::min(c1, c0 + bbCeil(kHi) + 1);
            for (int x = c0; x < xa; ++x) u += a, v -= b;
            int x = xa;
#if defined(__SSE2__)
            // Added four pixels at a time: each takes the place in the cell the walk along the row
            // gives it, its texels and weights as that walk takes them and their sums in floats,
            // exact for whole numbers below 2^24, so the same bytes.
#if defined(ZELVORA_BB_AVX2)
            if (plus && eightLetters) x = bbLetterEight(row, x, xb, u, v, a, b, box, src, mw, cx0, cy0, smooth, pc, any);
#endif
            if (plus && fourLetters)
                for (; x + 3 <= xb; x += 4) {
                    alignas(16) float us[4], vs[4];
                    for (int i = 0; i < 4; ++i) us[i] = u, vs[i] = v, u += a, v -= b;
                    const __m128 U = _mm_load_ps(us), V = _mm_load_ps(vs);
                    const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(U, boxU0), _mm_cmplt_ps(U, boxU1)),
                                                 _mm_and_ps(_mm_cmpge_ps(V, boxV0), _mm_cmplt_ps(V, boxV1)));
                    if (!_mm_movemask_ps(in)) continue;
                    any = true;
                    alignas(16) int t00[4], t01[4], t10[4], t11[4];
                    __m128i cov;
                    if (smooth) {
                        // Lanes outside the box take the cell's corner, which they do not add.
                        const __m128 FU = _mm_and_ps(_mm_sub_ps(U, half), in), FV = _mm_and_ps(_mm_sub_ps(V, half), in);
                        auto floorOf = [&](__m128 f) {
                            const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(f));
                            return _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, f), ones));
                        };
                        const __m128 IU = floorOf(FU), IV = floorOf(FV);
                        const __m128 WU = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(FU, IU), k256)));
                        const __m128 WV = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(FV, IV), k256)));
                        alignas(16) int u0[4], u1[4], v0[4], v1[4];
                        _mm_store_si128(reinterpret_cast<__m128i*>(u0), _mm_cvttps_epi32(_mm_max_ps(IU, _mm_setzero_ps())));
                        _mm_store_si128(reinterpret_cast<__m128i*>(u1), _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(IU, ones), last)));
                        _mm_store_si128(reinterpret_cast<__m128i*>(v0), _mm_cvttps_epi32(_mm_max_ps(IV, _mm_setzero_ps())));
                        _mm_store_si128(reinterpret_cast<__m128i*>(v1), _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(IV, ones), last)));
                        for (int i = 0; i < 4; ++i) {
                            const uchar* l0 = src + size_t(cy0 + v0[i]) * size_t(mw) + size_t(cx0);
                            const uchar* l1 = src + size_t(cy0 + v1[i]) * size_t(mw) + size_t(cx0);
                            t00[i] = l0[u0[i]], t01[i] = l0[u1[i]], t10[i] = l1[u0[i]], t11[i] = l1[u1[i]];
                        }
                        auto texels = [](const int* t) { return _mm_cvtepi32_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(t))); };
                        const __m128 RU = _mm_sub_ps(k256, WU), RV = _mm_sub_ps(k256, WV);
                        const __m128 top = _mm_add_ps(_mm_mul_ps(texels(t00), RU), _mm_mul_ps(texels(t01), WU));
                        const __m128 bottom = _mm_add_ps(_mm_mul_ps(texels(t10), RU), _mm_mul_ps(texels(t11), WU));
                        cov = _mm_srli_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(top, RV), _mm_mul_ps(bottom, WV))), 16);
                    } else {
                        alignas(16) int iu[4], iv[4];
                        _mm_store_si128(reinterpret_cast<__m128i*>(iu), _mm_cvttps_epi32(_mm_and_ps(U, in)));
                        _mm_store_si128(reinterpret_cast<__m128i*>(iv), _mm_cvttps_epi32(_mm_and_ps(V, in)));
                        for (int i = 0; i < 4; ++i) t00[i] = src[size_t(cy0 + iv[i]) * size_t(mw) + size_t(cx0 + iu[i])];
                        cov = _mm_load_si128(reinterpret_cast<const __m128i*>(t00));
                    }
                    cov = _mm_and_si128(_mm_add_epi32(cov, _mm_srli_epi32(cov, 7)), _mm_castps_si128(in));
                    bbAddFour(row + x, wide, wide, cov);
                }
#endif
            for (; x <= xb; ++x, u += a, v -= b) {
                if (!(u >= box.u0 && u < box.u1 && v >= box.v0 && v < box.v1)) continue;
                int cov;
                if (smooth) {
                    const float fu = u - 0.5f, fv = v - 0.5f;
                    // Within the cell, a pixel to spare: floors of values well inside int's range.
                    const int iu = bbFloorNear(fu), iv = bbFloorNear(fv);
                    const int wu = int((fu - float(iu)) * 256), wv = int((fv - float(iv)) * 256);
                    const int u0 = std::max(iu, 0), u1 = std::min(iu + 1, 127), v0 = std::max(iv, 0), v1 = std::min(iv + 1, 127);
                    const uchar* l0 = src + size_t(cy0 + v0) * size_t(mw) + size_t(cx0);
                    const uchar* l1 = src + size_t(cy0 + v1) * size_t(mw) + size_t(cx0);
                    const int top = l0[u0] * (256 - wu) + l0[u1] * wu, bottom = l1[u0] * (256 - wu) + l1[u1] * wu;
                    cov = (top * (256 - wv) + bottom * wv) >> 16;
                } else {
                    cov = src[size_t(cy0 + int(v)) * size_t(mw) + size_t(cx0 + int(u))];
                }
                if constexpr (!plus)
                    if (!cov) continue;
                if constexpr (plus) add(row[x], cov + (cov >> 7));
                else bbPut<false>(row[x], pc, cov + (cov >> 7));
                any = true;
            }
            if (any) n0 = std::min(n0, xa), n1 = std::max(n1, xb), m0 = std::min(m0, y), m1 = y;
        }
    }
    if (m1 >= m0) touched |= QRect(QPoint(n0, m0), QPoint(n1, m1));
}

// A band's two ends and half widths, from its six vertices: 0 and 1 are the first end's corners,
// 2 and 4 the second's.
struct BbBandAt {
    float ax, ay, bx, by, w1, w2;
};
BbBandAt bbBandAt(const float* q) {
    return {(q[0] + q[2]) / 2,
            (q[1] + q[3]) / 2,
            (q[4] + q[8]) / 2,
            (q[5] + q[9]) / 2,
            std::sqrt((q[0] - q[2]) * (q[0] - q[2]) + (q[1] - q[3]) * (q[1] - q[3])) / 2,
            std::sqrt((q[4] - q[8]) * (q[4] - q[8]) + (q[5] - q[9]) * (q[5] - q[9])) / 2};
}

// A band or a sprite of one call, and the rows it may reach.
struct BbBandItem {
    float top, bottom;
    BbBandAt q;
    QRgb c1, c2;
};
struct BbSpriteItem {
    float top, bottom;
    BbSpriteAt at;
    QRgb colour;
};
} // namespace

void _BbABuf::draw(QPainter& p, const QImage& atlas) const { _bbFlush(p, nullptr, nullptr, this, &atlas); }

namespace {
// A glow this many pixels or more from its centre to its edge is soft enough to draw at half
// resolution.
constexpr float kBbSoftGlow = 16;

#if defined(ZELVORA_BB_AVX2)
// Eight pixels of a full row at a time from the half rows a (nearer) and b, from an even column x
// while the eight end at or before c1 and their half columns lie inside the row: each 128-bit half
// takes the four pixels the four-pixel walk takes from its four half columns, so the same bytes.
// Answers the column where it stopped, where that walk goes on.
template <bool add>
__attribute__((target("avx2"))) int bbUpscaleEight(const QRgb* a, const QRgb* b, QRgb* out, int x, int c1, int hw) {
    const __m256i zero = _mm256_setzero_si256(), eight = _mm256_set1_epi16(8);
    for (; x + 7 <= c1 && x / 2 + 4 <= hw - 1; x += 8) {
        const int j = x / 2;
        const __m256i av = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(a + j + 1), reinterpret_cast<const __m128i*>(a + j - 1));
        const __m256i bv = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b + j + 1), reinterpret_cast<const __m128i*>(b + j - 1));
        const __m256i al = _mm256_unpacklo_epi8(av, zero), ah = _mm256_unpackhi_epi8(av, zero);
        const __m256i lo = _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(al, 1), al), _mm256_unpacklo_epi8(bv, zero));
        const __m256i hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(ah, 1), ah), _mm256_unpackhi_epi8(bv, zero));
        const __m256i n01 = _mm256_unpackhi_epi64(lo, lo), f01 = _mm256_unpacklo_epi64(lo, hi);
        const __m256i n23 = _mm256_unpacklo_epi64(hi, hi), f23 = _mm256_unpackhi_epi64(lo, hi);
        const __m256i o01 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(n01, 1), n01), f01), eight), 4);
        const __m256i o23 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(_mm256_slli_epi16(n23, 1), n23), f23), eight), 4);
        const __m256i px = _mm256_packus_epi16(o01, o23);
        __m256i* at = reinterpret_cast<__m256i*>(out + x);
        if constexpr (add) _mm256_storeu_si256(at, _mm256_adds_epu8(_mm256_loadu_si256(at), px));
        else _mm256_storeu_si256(at, px);
    }
    return x;
}
#endif

// The half-resolution layer laid on the clear full one, rows y0 up to y1, each pixel the bilinear
// sample a smooth scale by two gives (weights 9, 3, 3, 1 of 16), every channel at once.
template <bool add> void bbUpscale(const QImage& half, const BbPixels& full, const QRect& area, int y0, int y1) {
    const int hw = half.width(), hh = half.height();
    const int r0 = std::max(y0, area.top()), r1 = std::min(y1 - 1, area.bottom());
    const int c0 = std::max(0, area.left()), c1 = std::min(full.width - 1, area.right());
    if (r0 > r1 || c0 > c1) return;
    auto lanes = [](QRgb c, QRgb& rb, QRgb& ag) { rb = c & 0x00FF00FFu, ag = (c >> 8) & 0x00FF00FFu; };
    [[maybe_unused]] const bool four = bbFourWide.load(std::memory_order_relaxed);
    [[maybe_unused]] const bool eightWide = four && bbEight();
    for (int y = r0; y <= r1; ++y) {
        // The nearer half row takes 3 of 4, the other 1.
        const int near = std::min(y / 2, hh - 1);
        const int far = std::clamp(y % 2 ? y / 2 + 1 : y / 2 - 1, 0, hh - 1);
        const QRgb* a = reinterpret_cast<const QRgb*>(half.constScanLine(near));
        const QRgb* b = reinterpret_cast<const QRgb*>(half.constScanLine(far));
        QRgb* out = full.bits + y * full.stride;
        auto column = [&](int x, QRgb& rb, QRgb& ag) {
            QRgb arb, aag, brb, bag;
            lanes(a[x], arb, aag), lanes(b[x], brb, bag);
            rb = 3 * arb + brb, ag = 3 * aag + bag;
        };
        auto one = [&](int x) {
            const int nx = std::min(x / 2, hw - 1);
            const int fx = std::clamp(x % 2 ? x / 2 + 1 : x / 2 - 1, 0, hw - 1);
            if (!(a[nx] | b[nx] | a[fx] | b[fx])) return;
            QRgb nrb, nag, frb, fag;
            column(nx, nrb, nag), column(fx, frb, fag);
            const QRgb rb = ((3 * nrb + frb + 0x00080008u) >> 4) & 0x00FF00FFu;
            const QRgb ag = ((3 * nag + fag + 0x00080008u) >> 4) & 0x00FF00FFu;
            if constexpr (add) bbPutWhole<true>(out[x], rb | ag << 8);
            else out[x] = rb | ag << 8;
        };
        int x = c0;
#if defined(__SSE2__)
        // Four pixels at a time from the four half columns about them, in 16-bit lanes: the same
        // sums, so the same bytes. Where a neighbour column would be clamped, one at a time.
        if (four) {
            for (; x <= c1 && (x % 2 || x / 2 < 1); ++x) one(x);
#if defined(ZELVORA_BB_AVX2)
            if (eightWide) x = bbUpscaleEight<add>(a, b, out, x, c1, hw);
#endif
            const __m128i zero = _mm_setzero_si128(), eight = _mm_set1_epi16(8);
            for (; x + 3 <= c1 && x / 2 + 2 <= hw - 1; x += 4) {
                const int j = x / 2;
                const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j - 1));
                const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j - 1));
                auto vertical = [&](__m128i p, __m128i q) { return _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p, 1), p), q); };
                const __m128i lo = vertical(_mm_unpacklo_epi8(av, zero), _mm_unpacklo_epi8(bv, zero));
                const __m128i hi = vertical(_mm_unpackhi_epi8(av, zero), _mm_unpackhi_epi8(bv, zero));
                auto horizontal = [&](__m128i nearer, __m128i farther) {
                    const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(nearer, 1), nearer), farther);
                    return _mm_srli_epi16(_mm_add_epi16(sum, eight), 4);
                };
                const __m128i o01 = horizontal(_mm_unpackhi_epi64(lo, lo), _mm_unpacklo_epi64(lo, hi));
                const __m128i o23 = horizontal(_mm_unpacklo_epi64(hi, hi), _mm_unpackhi_epi64(lo, hi));
                const __m128i px = _mm_packus_epi16(o01, o23);
                __m128i* at = reinterpret_cast<__m128i*>(out + x);
                if constexpr (add) _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), px));
                else _mm_storeu_si128(at, px);
            }
        }
#endif
        for (; x <= c1; ++x) one(x);
    }
}

// The image a painter draws on when the items can be added straight into its pixels: adding in
// saturated bytes is associative, so the picture is the one the layer composited gives, without
// the layer's composite and clearing. Only for a plain image: no transform, clip or opacity.
QImage* bbPlainImage(QPainter& p, int w, int h) {
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster) return nullptr;
    QPaintDevice* d = p.device();
    if (!d || d->devType() != QInternal::Image || p.hasClipping() || p.opacity() != 1.0) return nullptr;
    if (p.deviceTransform().type() != QTransform::TxNone) return nullptr;
    auto* img = static_cast<QImage*>(d);
    const auto f = img->format();
    if (f != QImage::Format_ARGB32_Premultiplied && f != QImage::Format_RGB32) return nullptr;
    if (img->devicePixelRatio() != 1.0 || img->width() < w || img->height() < h) return nullptr;
    return img;
}
QImage* bbDirectTarget(QPainter& p, int w, int h) {
    return p.compositionMode() == QPainter::CompositionMode_Plus ? bbPlainImage(p, w, h) : nullptr;
}

void bbClear(QImage& layer, const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(layer.scanLine(y) + size_t(r.left()) * 4, 0, size_t(r.width()) * 4);
}
} // namespace

void _bbFlush(QPainter& p, const _BbVBuf* a, const _BbVBuf* b, const _BbABuf* sprites, const QImage* atlas) {
    const int bands = (a ? a->count : 0) + (b ? b->count : 0);
    const int spriteCount = sprites && atlas && !atlas->isNull() ? sprites->count : 0;
    if (bands <= 0 && spriteCount <= 0) return;
    const QRect win = p.window();
    double vw = 1e9, vh = 1e9;
    for (const _BbVBuf* v : {a, b})
        if (v && v->count > 0) vw = std::min(vw, v->width), vh = std::min(vh, v->height);
    if (spriteCount > 0) vw = std::min(vw, sprites->width), vh = std::min(vh, sprites->height);
    const int w = std::min(win.width(), vw < 1e8 ? int(std::ceil(vw)) : win.width());
    const int h = std::min(win.height(), vh < 1e8 ? int(std::ceil(vh)) : win.height());
    if (w <= 0 || h <= 0) return;
    const bool plus = p.compositionMode() == QPainter::CompositionMode_Plus;
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    const BbMask* mask = spriteCount > 0 ? &bbMask(*atlas) : nullptr;
    // Soft work goes to the half layer only when adding, where order does not change the sum.
    const bool halves = plus && w >= 8 && h >= 8;
    auto softBand = [&](const _BbVBuf* v) { return halves && v->soft; };
    auto softSprite = [&](const BbSpriteAt& at) { return halves && at.glow && 4096 * (at.t0 * at.t0 + at.t1 * at.t1) >= kBbSoftGlow * kBbSoftGlow; };
    // Each item's ends, width and the rows it may reach, taken once at the scale of its layer, in
    // the order drawn: every stripe passes over the items it does not reach on those rows alone.
    // Kept from call to call, they grow to the most items a call has had and no further.
    // Held by reference: the crew's threads must read the calling thread's lists, not their own.
    thread_local std::vector<BbBandItem> keptSoftBands, keptFullBands;
    thread_local std::vector<BbSpriteItem> keptSoftSprites, keptFullSprites;
    std::vector<BbBandItem>& softBands = keptSoftBands;
    std::vector<BbBandItem>& fullBands = keptFullBands;
    std::vector<BbSpriteItem>& softSprites = keptSoftSprites;
    std::vector<BbSpriteItem>& fullSprites = keptFullSprites;
    softBands.clear(), fullBands.clear(), softSprites.clear(), fullSprites.clear();
    for (const _BbVBuf* v : {a, b}) {
        if (!v) continue;
        const bool soft = softBand(v);
        const float k = soft ? 0.5f : 1.0f;
        const float* pos = v->positions.data();
        for (int i = 0; i + 6 <= v->count; i += 6) {
            const float* c = pos + size_t(i) * 2;
            BbBandAt q = bbBandAt(c);
            q.ax *= k, q.ay *= k, q.bx *= k, q.by *= k, q.w1 *= k, q.w2 *= k;
            const float m = std::max(q.w1, q.w2) + 2;
            // The corners bound the band, and so do its ends widened by its width.
            const float top = std::max(std::min({c[1], c[3], c[5], c[9]}) * k - 2, std::min(q.ay, q.by) - m);
            const float bottom = std::min(std::max({c[1], c[3], c[5], c[9]}) * k + 2, std::max(q.ay, q.by) + m);
            (soft ? softBands : fullBands).push_back({top, bottom, q, v->colours[size_t(i)], v->colours[size_t(i) + 2]});
        }
    }
    for (int i = 0; i < spriteCount; ++i) {
        BbSpriteAt at = bbSpriteAt(sprites->transforms.data() + size_t(i) * 4, sprites->rects.data() + size_t(i) * 4);
        const bool soft = softSprite(at);
        const float k = soft ? 0.5f : 1.0f;
        at.cx *= k, at.cy *= k, at.t0 *= k, at.t1 *= k;
        const float reach = bbSpriteReach(at);
        (soft ? softSprites : fullSprites).push_back({at.cy - reach, at.cy + reach, at, sprites->colours[size_t(i)]});
    }
    const bool anySoft = !softBands.empty() || !softSprites.empty();
    QImage* const direct = bbDirectTarget(p, w, h);
    QImage& layer = direct ? *direct : bbLayer(QSize(w, h));
    QImage* halfLayer = anySoft ? &bbLayer(QSize((w + 1) / 2, (h + 1) / 2), true) : nullptr;
    BbPixels fullPixels = bbPixels(layer);
    fullPixels.width = w, fullPixels.height = h;
    const BbPixels halfPixels = halfLayer ? bbPixels(*halfLayer) : BbPixels{nullptr, 0, 0, 0};

    // Much work is drawn in stripes of rows shared among the crew, the calling thread among them,
    // thin stripes dealt in turn so that a crowded middle is shared too. Each stripe walks every
    // item in order, so the picture is the one a single walk gives.
    BbCrew& crew = bbCrew();
    // A band crossing several stripes is set up again in each, so their number stays the same
    // however many threads share them: enough for eight to balance a crowded middle.
    constexpr int kStripes = 32;
    const int stripeCount = bands + 6 * spriteCount >= 6 * 800 && crew.size() > 1 && !bbOneStripe.load(std::memory_order_relaxed) ? kStripes : 1;
    std::array<QRect, kStripes> touched{}, halfTouched{};
    // One pass over the items: the soft ones at half scale into the half layer, or the rest.
    // What a pass touches is gathered on its own stack and written once: the stripes' rects share
    // cache lines, and a write per item from each thread would pass them to and fro.
    auto pass = [&](const BbPixels& into, int y0, int y1, QRect& touchedOut, bool soft) {
        QRect got = touchedOut;
        for (const BbBandItem& it : soft ? softBands : fullBands) {
            if (it.bottom < float(y0) || it.top > float(y1)) continue;
            const BbBandAt& q = it.q;
            (plus ? bbBand<true> : bbBand<false>)(into, got, y0, y1, q.ax, q.ay, q.bx, q.by, q.w1, q.w2, it.c1, it.c2);
        }
        for (const BbSpriteItem& it : soft ? softSprites : fullSprites) {
            if (it.bottom < float(y0) || it.top > float(y1)) continue;
            (plus ? bbSprite<true> : bbSprite<false>)(into, got, y0, y1, it.at, it.colour, *mask, smooth);
        }
        touchedOut = got;
    };
    // The half layer's stripes come first, then the full ones, in one call of the crew: a full
    // stripe scales on the half rows its rows read, so it waits for the half stripes holding them
    // alone, not for the slowest of all.
    const int hh = halfLayer ? halfLayer->height() : 0;
    const int halfTasks = halfLayer ? stripeCount : 0;
    auto fullRows = [&](int s, int& y0, int& y1) { y0 = h * s / stripeCount, y1 = h * (s + 1) / stripeCount; };
    // The half stripes whose rows the full stripe s scales from: a full row y reads the half rows
    // y / 2 and the one on its far side.
    auto halvesOf = [&](int s) {
        int y0, y1;
        fullRows(s, y0, y1);
        const int lo = std::max(0, y0 / 2 - 1), hi = std::min(hh - 1, (y1 - 1) / 2 + 1);
        int a = 0;
        while (a + 1 < stripeCount && hh * (a + 1) / stripeCount <= lo) ++a;
        int b = a;
        while (b + 1 < stripeCount && hh * (b + 1) / stripeCount <= hi) ++b;
        return std::pair<int, int>(a, b);
    };
    auto task = [&](int k) {
        if (k < halfTasks) {
            pass(halfPixels, hh * k / stripeCount, hh * (k + 1) / stripeCount, halfTouched[size_t(k)], true);
            return;
        }
        const int s = k - halfTasks;
        int y0, y1;
        fullRows(s, y0, y1);
        if (halfLayer) {
            // What the half stripes it reads touched, as a full-resolution area: past it the scaled
            // layer adds nothing.
            const auto [a, b] = halvesOf(s);
            QRect read;
            for (int i = a; i <= b; ++i) read |= halfTouched[size_t(i)];
            if (!read.isEmpty()) {
                const QRect area = QRect(2 * read.left() - 1, 2 * read.top() - 1, 2 * read.width() + 2, 2 * read.height() + 2)
                                       .intersected(QRect(0, y0, w, y1 - y0));
                if (!area.isEmpty()) {
                    (direct ? bbUpscale<true> : bbUpscale<false>)(*halfLayer, fullPixels, area, y0, y1);
                    touched[size_t(s)] |= area;
                }
            }
        }
        pass(fullPixels, y0, y1, touched[size_t(s)], false);
    };
    auto after = [&](int k) {
        if (k < halfTasks) return std::pair<int, int>(0, -1);
        const auto [a, b] = halvesOf(k - halfTasks);
        return std::pair<int, int>(a, b);
    };
    static_assert(2 * kStripes <= BbCrew::kTasksAfter);
    const int tasks = halfTasks + stripeCount;
    if (stripeCount == 1) {
        for (int k = 0; k < tasks; ++k) task(k);
    } else {
        crew.run(tasks, task, after);
    }
    QRect halfArea;
    for (int s = 0; s < halfTasks; ++s) halfArea |= halfTouched[size_t(s)];
    if (!halfArea.isEmpty()) bbClear(*halfLayer, halfArea);
    if (direct) return;
    QRect all;
    for (int s = 0; s < stripeCount; ++s) all |= touched[size_t(s)];
    if (all.isEmpty()) return;
    p.drawImage(all.topLeft(), layer, all);
    bbClear(layer, all);
}

namespace {
// Steps of a gradient's colour ramp from its centre to its rim, as the painter samples one.
constexpr int kBbRamp = 1024;

// The share of a pixel inside an edge that passes `inside` from its centre, the edge's normal
// (nx, ny) of length one: the edge taken as straight across the pixel, as the rim of a disc
// wider than a pixel nearly is.
inline float bbEdgeCover(float inside, float nx, float ny) {
    float a = std::abs(nx), b = std::abs(ny);
    if (a < b) std::swap(a, b);
    const float outer = (a + b) / 2, flat = (a - b) / 2;
    if (inside >= outer) return 1;
    if (inside <= -outer) return 0;
    if (std::abs(inside) <= flat) return 0.5f + inside / a;
    const float rest = outer - std::abs(inside);
    const float corner = rest * rest / (2 * a * b);
    return inside > 0 ? 1 - corner : corner;
}

// Rows y0 up to y1 of the disc, each pixel the ramp's colour at its centre's distance, scaled by
// the share of the pixel the rim leaves inside.
template <bool plus>
void bbDiscRows(const BbPixels& img, int y0, int y1, float cx, float cy, float r, const QRgb* ramp, bool opaque) {
    // Past this a pixel's corner may reach out of the disc.
    const float reach = r + 0.75f, whole = std::max(r - 0.75f, 0.0f), toRamp = float(kBbRamp - 1) / r;
    [[maybe_unused]] const bool opaqueRamp = bbFourWide.load(std::memory_order_relaxed) &&
                                             std::all_of(ramp, ramp + kBbRamp, [](QRgb c) { return c >= 0xFF000000u; });
    for (int y = y0; y < y1; ++y) {
        const float dy = float(y) + 0.5f - cy;
        const float span2 = reach * reach - dy * dy;
        if (span2 <= 0) continue;
        const float span = std::sqrt(span2);
        const int x0 = std::max(0, bbFloor(cx - span - 0.5f)), x1 = std::min(img.width - 1, bbCeil(cx + span));
        QRgb* row = img.bits + y * img.stride;
        int x = x0;
#if defined(__SSE2__)
        // Four pixels at a time where all four lie wholly inside and the ramp is opaque: each the
        // ramp's colour at its distance, taken in the same floats, as the walk below lays it.
        if (!plus && opaqueRamp) {
            const __m128 lanes = _mm_setr_ps(0, 1, 2, 3), vdy2 = _mm_set1_ps(dy * dy), vWhole = _mm_set1_ps(whole);
            const __m128 vToRamp = _mm_set1_ps(toRamp), halfStep = _mm_set1_ps(0.5f);
            const __m128i lastStep = _mm_set1_epi32(kBbRamp - 1);
            for (; x + 3 <= x1; x += 4) {
                const __m128 dx = _mm_add_ps(_mm_set1_ps(float(x) + 0.5f - cx), lanes);
                const __m128 d = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), vdy2));
                if (_mm_movemask_ps(_mm_cmpgt_ps(d, vWhole))) break;
                __m128i at = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(d, vToRamp), halfStep));
                // The smaller of the step and the last: at - ((at - last) where at is past it).
                const __m128i past = _mm_cmpgt_epi32(at, lastStep);
                at = _mm_or_si128(_mm_and_si128(past, lastStep), _mm_andnot_si128(past, at));
                alignas(16) int steps[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(steps), at);
                for (int i = 0; i < 4; ++i) row[x + i] = ramp[steps[i]];
            }
        }
#endif
        for (; x <= x1; ++x) {
            const float dx = float(x) + 0.5f - cx;
            const float d2 = dx * dx + dy * dy;
            const float d = std::sqrt(d2);
            const float cov = d <= whole ? 1.0f : d > 0 ? bbEdgeCover(r - d, dx / d, dy / d) : std::min(r * 2, 1.0f);
            if (cov <= 0) continue;
            const QRgb c = ramp[std::min(int(d * toRamp + 0.5f), kBbRamp - 1)];
            // Laying an opaque colour whole over a pixel leaves that colour, as bbPut would.
            if (!plus && cov >= 1.0f && c >= 0xFF000000u) {
                row[x] = c;
                continue;
            }
            bbPut<plus>(row[x], c, int(cov * 256.0f));
            // An opaque picture keeps its alpha whole: laying over would round it down.
            if (opaque) row[x] |= 0xFF000000u;
        }
    }
}
} // namespace

namespace {
// The ramp of a radial gradient from its centre to its rim: between the stops in premultiplied
// colour, as the painter's gradients run; before the first and past the last their colours.
void bbRamp(const std::pair<double, QRgb>* stops, int count, std::array<QRgb, kBbRamp>& ramp) {
    int k = 0;
    for (int i = 0; i < kBbRamp; ++i) {
        const double at = double(i) / (kBbRamp - 1);
        while (k + 1 < count && stops[k + 1].first <= at) ++k;
        const BbPm a = bbPremul(stops[k].second);
        if (k + 1 >= count || at <= stops[k].first) {
            ramp[size_t(i)] = qPremultiply(stops[k].second);
            continue;
        }
        const BbPm b = bbPremul(stops[k + 1].second);
        const double span = stops[k + 1].first - stops[k].first;
        const float f = span > 0 ? float((at - stops[k].first) / span) : 1.0f;
        auto ch = [f](float x, float y) { return QRgb(std::clamp(int(x + (y - x) * f + 0.5f), 0, 255)); };
        ramp[size_t(i)] = ch(a.a, b.a) << 24 | ch(a.r, b.r) << 16 | ch(a.g, b.g) << 8 | ch(a.b, b.b);
    }
}

// The disc's rows y0..y1 of the image, shared among the crew in stripes when it is wide.
void bbDiscShared(const BbPixels& px, int y0, int y1, float cx, float cy, float r, const QRgb* ramp, bool opaque, bool plus) {
    BbCrew& crew = bbCrew();
    const int stripes = (y1 - y0) * double(r) >= 128.0 * 128.0 ? 8 * crew.size() : 1;
    auto stripe = [&](int s) {
        const int a = y0 + (y1 - y0) * s / stripes, b = y0 + (y1 - y0) * (s + 1) / stripes;
        (plus ? bbDiscRows<true> : bbDiscRows<false>)(px, a, b, cx, cy, r, ramp, opaque);
    };
    if (stripes == 1) stripe(0);
    else crew.run(stripes, stripe);
}
} // namespace

namespace {
// A line of a pen at most a pixel wide, as the painter strokes one antialiased: each step along its
// longer axis lights the two pixels across it nearest the line, shared by where the line passes
// between their centres; the steps at its ends by the part of the step the line covers, a square
// cap reaching half a pixel further. `weight` (the pen's width) scales it all.
template <bool plus>
void bbThinLine(const BbPixels& img, double ax, double ay, double bx, double by, bool capBegin, bool capEnd, QRgb pc, float weight,
                bool opaque) {
    // The longer axis as the painter picks it, on the ends cut to 64ths of a pixel.
    auto at64 = [](double v) { return qint64(v * 64.0); };
    const bool alongX = !(std::abs(at64(bx) - at64(ax)) < std::abs(at64(by) - at64(ay)));
    float x1 = float(ax), y1 = float(ay), x2 = float(bx), y2 = float(by);
    if (!alongX) std::swap(x1, y1), std::swap(x2, y2);
    if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2), std::swap(capBegin, capEnd);
    const float dx = x2 - x1;
    if (!(dx > 0)) return;
    const float slope = (y2 - y1) / dx;
    const float a = x1 - (capBegin ? 0.5f : 0.0f), b = x2 + (capEnd ? 0.5f : 0.0f);
    const int major = alongX ? img.width : img.height, minor = alongX ? img.height : img.width;
    const int r0 = std::max(0, bbFloor(a)), r1 = std::min(major - 1, bbCeil(b) - 1);
    auto put = [&](int r, int i, int cov) {
        if (i < 0 || i >= minor || cov <= 0) return;
        QRgb& px = alongX ? img.bits[qsizetype(i) * img.stride + r] : img.bits[qsizetype(r) * img.stride + i];
        bbPut<plus>(px, pc, cov);
        if (opaque) px |= 0xFF000000u;
    };
    // Where along its step each is taken across: the middle; after a square cap at the start, the
    // painter keeps the start's own steps and begins them half a step early, so the line is taken
    // at the step's start or its end.
    const float at = capBegin ? float(bbFloor(x1) - bbFloor(a)) : 0.5f;
    for (int r = r0; r <= r1; ++r) {
        const float along = std::min(b, float(r + 1)) - std::max(a, float(r));
        if (!(along > 0)) continue;
        const float across = y1 + (float(r) + at - x1) * slope - 0.5f;
        const int i = bbFloor(across);
        const float f = across - float(i), k = along * weight * 256.0f;
        put(r, i, int((1 - f) * k));
        put(r, i + 1, int(f * k));
    }
}
} // namespace

bool _bbPolyline(QPainter& p, const QPointF* points, int count, double width, QRgb colour) {
    const QPainter::CompositionMode mode = p.compositionMode();
    const bool plus = mode == QPainter::CompositionMode_Plus;
    if (!plus && mode != QPainter::CompositionMode_SourceOver) return false;
    if (!(width > 0 && width <= 1)) return false;
    QImage* const img = bbPlainImage(p, 0, 0);
    if (!img) return false;
    if (count < 2 || qAlpha(colour) == 0) return true;
    const QRect win = p.window();
    BbPixels px = bbPixels(*img);
    px.width = std::min(img->width(), win.width()), px.height = std::min(img->height(), win.height());
    if (px.width <= 0 || px.height <= 0) return true;
    const bool opaque = img->format() == QImage::Format_RGB32;
    const QRgb pc = qPremultiply(colour);
    // A line that ends exactly where it starts is closed, as the painter takes it: no caps.
    const bool closed = points[0].x() == points[count - 1].x() && points[0].y() == points[count - 1].y();
    for (int i = 0; i + 1 < count; ++i) {
        const QPointF a = points[i], b = points[i + 1];
        if (!(std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x()) && std::isfinite(b.y()))) continue;
        // Far outside the picture a line lights nothing; its floats would lose the pixel.
        constexpr double kFar = 1e6;
        if (std::abs(a.x()) > kFar || std::abs(a.y()) > kFar || std::abs(b.x()) > kFar || std::abs(b.y()) > kFar) continue;
        (plus ? bbThinLine<true> : bbThinLine<false>)(px, a.x(), a.y(), b.x(), b.y(), !closed && i == 0,
                                                      !closed && i + 2 == count, pc, float(width), opaque);
    }
    return true;
}

bool _bbRadialDisc(QPainter& p, QPointF centre, double radius, const std::pair<double, QRgb>* stops, int count) {
    const QPainter::CompositionMode mode = p.compositionMode();
    const bool plus = mode == QPainter::CompositionMode_Plus;
    if (!plus && mode != QPainter::CompositionMode_SourceOver) return false;
    QImage* const img = count > 0 ? bbPlainImage(p, 0, 0) : nullptr;
    if (!img) return false;
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) return true;
    const QRect win = p.window();
    const int w = std::min(img->width(), win.width()), h = std::min(img->height(), win.height());
    const float cx = float(centre.x()), cy = float(centre.y()), r = float(radius);
    const int y0 = std::max(0, bbFloor(cy - r - 1)), y1 = std::min(h, bbCeil(cy + r + 1));
    if (w <= 0 || y0 >= y1 || cx + r + 1 < 0 || cx - r - 1 > float(w)) return true;
    // The ramp runs between the stops in premultiplied colour, as the painter's gradients do; before
    // the first and past the last it keeps their colours.
    std::array<QRgb, kBbRamp> ramp;
    bbRamp(stops, count, ramp);
    BbPixels px = bbPixels(*img);
    px.width = w, px.height = h;
    const bool opaque = img->format() == QImage::Format_RGB32;
    bbDiscShared(px, y0, y1, cx, cy, r, ramp.data(), opaque, plus);
    return true;
}


QImage* _bbOpaqueFrame(QPainter& p) {
    if (p.compositionMode() != QPainter::CompositionMode_SourceOver) return nullptr;
    QImage* img = bbPlainImage(p, 0, 0);
    return img && img->format() == QImage::Format_RGB32 ? img : nullptr;
}

void _bbRadialFill(QImage& img, QPointF centre, double radius, const std::pair<double, QRgb>* stops, int count) {
    const auto f = img.format();
    if (count <= 0 || img.isNull() || (f != QImage::Format_RGB32 && f != QImage::Format_ARGB32_Premultiplied)) return;
    img.fill(qPremultiply(stops[count - 1].second));
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) return;
    std::array<QRgb, kBbRamp> ramp;
    bbRamp(stops, count, ramp);
    const float cx = float(centre.x()), cy = float(centre.y()), r = float(radius);
    const int y0 = std::max(0, bbFloor(cy - r - 1)), y1 = std::min(img.height(), bbCeil(cy + r + 1));
    if (y0 >= y1) return;
    bbDiscShared(bbPixels(img), y0, y1, cx, cy, r, ramp.data(), f == QImage::Format_RGB32, false);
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
