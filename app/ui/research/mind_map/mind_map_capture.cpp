/*
 * Turns one branch of the mind map into a PNG and files it in the image box. Control runs from
 * _captureBranch to _mmSheetOf, which reads the live map state and flattens it into a sheet of
 * placed nodes, edges, frame and scale. _mmRenderPng then draws and encodes that sheet on a worker
 * thread, and a future watcher receives the bytes, files them and tells the user. The sheet is the
 * only thing passed between the two halves, so drawing never reads the map state. Node keys carry
 * their kind as a prefix: "c:", "p:", "l:" or "e:".
 */
#include "ui/research/mind_map/mind_map_capture.h"

#include "services/records/mind_image_box.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/research/mind_map/mind_painter.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace zelvora {

namespace {

bool mmKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// Any key that is neither "c:" nor "p:" falls through to the place colour, so event keys must not
// be sent here.
QColor mmPillColour(const _RsMindMapState& s, const QString& key) {
    if (key.startsWith(QLatin1String("c:"))) return s.colorOf(key.mid(2));
    return key.startsWith(QLatin1String("p:")) ? kMindPerson : kMindPlace;
}

// A "c:" pill also shows its event count after two spaces; a track with no entry in _by counts as
// 0.
QString mmPillLabel(const _RsMindMapState& s, const QString& key) {
    if (key.startsWith(QLatin1String("c:"))) {
        const QString t = key.mid(2);
        return tavirTrackLabel(t) + QStringLiteral("  ") + QString::number(s._by.value(t).size());
    }
    return rsName(key.mid(2));
}

_MmSheetNode mmNodeOf(const _RsMindMapState& s, const QString& key, QPointF c, const QHash<QString, RsMindEvNode>& ev) {
    _MmSheetNode n;
    n.key = key;
    n.c = c;
    n.size = _RsMindMapState::_sizeOf(key);
    n.isEvent = key.startsWith(QLatin1String("e:"));
    if (n.isEvent) {
        const auto it = ev.constFind(key);
        // An event key missing from ev keeps hasEvent false. The renderer then draws no card for
        // it, though its size still widens the frame.
        if (it != ev.constEnd() && it->event) {
            n.hasEvent = true;
            n.colour = it->colour;
            n.date = rsLabel(it->event->year, it->event->mon, it->event->day);
            n.title = it->event->titleShown();
        }
    } else {
        n.colour = mmPillColour(s, key);
        n.label = mmPillLabel(s, key);
    }
    return n;
}

// Draws a text cut to `lines` lines with "…"; a centred text is also centred vertically.
void mmTxt(QPainter& p, const QString& text, const QRectF& r, const QFont& font, QColor colour, bool centred, int lines,
           double lineHeight = 1.0) {
    if (text.isEmpty() || r.width() <= 0) return;
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF fm(font, p.device());
    QTextLayout layout(text, font, p.device());
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    QStringList out;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(r.width());
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
        // When text remains after the last allowed line, that line is rebuilt from its own start
        // to the end of the whole text and then elided. With 70 characters and a last line
        // covering 40 to 49, characters 40 to 69 are squeezed into the width, which is what makes
        // the "…" appear.
        if (out.size() == lines && line.textStart() + line.textLength() < text.size())
            out.last() = fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, r.width());
    }
    layout.endLayout();
    const double lh = fm.height() * lineHeight;
    // Centring uses the number of lines actually produced, not the limit: one line of height 16
    // around y = 100 starts at 92.
    double y = centred ? r.center().y() - lh * double(out.size()) / 2 : r.top();
    for (const QString& l : out) {
        const QRectF lr(r.left(), y, r.width(), lh);
        p.drawText(lr, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, l);
        y += lh;
    }
}

QFont mmFont(double pt, int weight) {
    QFont f;
    f.setPointSizeF(pt);
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

} // namespace

_MmSheet _mmSheetOf(const _RsMindMapState& s, const QString& key) {
    _MmSheet sheet;
    QStringList branch{key};
    {
        // The seen set lets a child reachable by two paths enter the branch once and stops the
        // walk from looping on a cycle. The root stays first in branch.
        QSet<QString> seen{key};
        QStringList stack{key};
        while (!stack.isEmpty()) {
            const QString k = stack.takeLast();
            for (const QString& c : s._kids.value(k)) {
                if (seen.contains(c)) continue;
                seen.insert(c);
                branch.append(c);
                stack.append(c);
            }
        }
    }
    QStringList keys;
    QHash<QString, QPointF> at;
    QHash<QString, RsMindEvNode> ev;
    QList<std::tuple<QString, QString, QColor>> edges;
    // A key with no children, or one without a position on the map, gets a layout computed here
    // around the origin. Any other branch keeps the positions it has on the map.
    if (branch.size() == 1 || !s._pos.contains(key)) {
        at.insert(key, QPointF(0, 0));
        keys.append(key);
        RsEventList events;
        QStringList people;
        QStringList places;
        QColor colour;
        if (key.startsWith(QLatin1String("c:"))) {
            const QString t = key.mid(2);
            events = s._by.value(t);
            people = s._peopleOf(t);
            places = s._placesOf(t);
            colour = s.colorOf(t);
        } else if (key.startsWith(QLatin1String("p:")) || key.startsWith(QLatin1String("l:"))) {
            events = s._eventsWith(key);
            colour = mmPillColour(s, key);
        } else if (s._evNodes.contains(key)) {
            // An event root has only its own card: events stays empty, so the grid below adds
            // nothing.
            ev.insert(key, s._evNodes.value(key));
        }
        if (events.size() > 80) {
            // The surplus is counted before the list is cut: 95 events leave 80 cards and a note
            // about 15 more.
            const int more = int(events.size() - 80);
            sheet.note = mmKo() ? QStringLiteral("외 사건 %1건").arg(more)
                                : L10nService::instance().tF(QStringLiteral("+{0} more events"), {more});
            events = events.mid(0, 80);
        }
        const int n = int(events.size());
        // The grid is kept roughly square, up to six columns: 10 events give 4 columns and 3 rows,
        // 80 give 6 columns and 14 rows.
        const int c = n == 0 ? 1 : std::clamp(int(std::ceil(std::sqrt(double(n)))), 1, 6);
        const int r = n == 0 ? 0 : (n + c - 1) / c;
        const double x0 = _RsMindMapState::_sizeOf(key).width() / 2 + 150 + 105;
        // Height of the card block: rows are 92 apart, and the last one has no 16 gap below it.
        // Three rows give 260, so their centres fall at -92, 0 and 92, level with the root at 0.
        const double g = 92.0 * r - 16;
        for (int j = 0; j < n; ++j) {
            const auto& e = events[j];
            const QString k = QStringLiteral("e:") + e->id;
            // A repeated event is skipped but its grid slot stays empty, because the position
            // follows j.
            if (at.contains(k)) continue;
            at.insert(k, QPointF(x0 + 228.0 * (j % c), 92.0 * (j / c) - g / 2 + 38));
            keys.append(k);
            // The card takes the colour of the event's own track, while its edge takes the root's
            // colour.
            ev.insert(k, {e, s.colorOf(e->track)});
            edges.append({key, k, colour});
        }
        double y = g / 2 + 70;
        // Lays out up to 36 names, six to a row, and moves y down for the next group. Eight names
        // fill two rows and advance y by 52 + 76 = 128; an empty list leaves y alone, so places
        // move up when there are no people.
        const auto pills = [&](const QStringList& names, const QString& prefix, QColor pc) {
            const int count = int(std::min<qsizetype>(names.size(), 36));
            for (int i = 0; i < count; ++i) {
                const QString k = prefix + names[i];
                if (at.contains(k)) continue;
                at.insert(k, QPointF(x0 - 30 + 162.0 * (i % 6), y + 52.0 * (i / 6)));
                keys.append(k);
                edges.append({key, k, pc});
            }
            if (count > 0) y += 52.0 * ((count - 1) / 6) + 76;
        };
        pills(people, QStringLiteral("p:"), kMindPerson);
        pills(places, QStringLiteral("l:"), kMindPlace);
    } else {
        for (const QString& k : branch) {
            if (!s._pos.contains(k)) continue;
            at.insert(k, s._pos.value(k));
            keys.append(k);
            if (s._evNodes.contains(k)) ev.insert(k, s._evNodes.value(k));
        }
        // Edges need both ends on the sheet, so a child dropped above for lack of a position loses
        // its edges too. Edges starting at "y" are left out even when that node is the root.
        for (const RsMindEdge& e : s._edges)
            if (e.from != QLatin1String("y") && at.contains(e.from) && at.contains(e.to)) edges.append({e.from, e.to, e.colour});
    }
    QRectF bounds;
    for (const QString& k : std::as_const(keys)) {
        _MmSheetNode n = mmNodeOf(s, k, at.value(k), ev);
        if (k == key && !n.isEvent) sheet.rootLabel = n.label;
        const QRectF box(n.c.x() - n.size.width() / 2, n.c.y() - n.size.height() / 2, n.size.width(), n.size.height());
        bounds = bounds.isNull() ? box : bounds.united(box);
        sheet.nodes.append(n);
    }
    for (const auto& [a, b, c] : edges) sheet.edges.append({at.value(a), at.value(b), c});
    // A note gets 20 extra units at the bottom, since the renderer writes it between 34 and 14
    // above the lower edge.
    sheet.frame = bounds.adjusted(-36, -36, 36, sheet.note.isEmpty() ? 36 : 56);
    const double w = sheet.frame.width();
    const double h = sheet.frame.height();
    // Aims at 3000 pixels on the longer side within the scale limits: 2400 units give 1.25, 1000
    // units stop at 2.0 for 2000 pixels, and 10000 units stop at 0.5 for 5000 pixels.
    sheet.k = std::clamp(3000.0 / std::max(w, h), 0.5, 2.0);
    sheet.px = QSize(int(std::ceil(w * sheet.k)), int(std::ceil(h * sheet.k)));
    // Only pills set the label in the loop above, so an event root takes its title here, or _ck()
    // when its event can't be found.
    if (sheet.rootLabel.isEmpty()) {
        const auto it = s._evNodes.constFind(key);
        if (it != s._evNodes.constEnd() && it->event)
            sheet.rootLabel = it->event->titleShown();
        else
            sheet.rootLabel = s._ck();
    }
    sheet.title = s._ck() + QStringLiteral(" · ") + sheet.rootLabel;
    return sheet;
}

// Returns a null image when the size is empty or the pixel buffer can't be allocated.
QImage _mmRender(const _MmSheet& sheet) {
    if (sheet.px.isEmpty()) return {};
    QImage img(sheet.px, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return {};
    // QImage leaves new pixels uninitialised, so the fill has to come before any drawing.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(sheet.k, sheet.k);
    // Translating after scaling keeps the offset in sheet units: with the frame's left at -100 and
    // a scale of 2, x = -64 lands on pixel 72.
    p.translate(-sheet.frame.topLeft());
    // Edges go first so that the filled cards and pills cover their ends.
    for (const _MmSheetEdge& e : sheet.edges) {
        QColor c = e.colour;
        c.setAlphaF(0.7);
        p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(_RsMindEdges::curve(e.a, e.b));
    }
    const QFont dateF = mmFont(10.5, 900);
    const QFont titleF = mmFont(11, 600);
    const QFont pillF = mmFont(12.5, 800);
    for (const _MmSheetNode& n : sheet.nodes) {
        const QRectF box(n.c.x() - n.size.width() / 2, n.c.y() - n.size.height() / 2, n.size.width(), n.size.height());
        if (n.isEvent) {
            if (!n.hasEvent) continue;
            p.setPen(QPen(n.colour, 2));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box, 10, 10);
            mmTxt(p, n.date, QRectF(QPointF(box.left() + 9, box.top() + 6), QPointF(box.right() - 9, box.top() + 20)), dateF,
                  n.colour, false, 1);
            mmTxt(p, n.title, QRectF(QPointF(box.left() + 9, box.top() + 22), QPointF(box.right() - 9, box.bottom() - 4)),
                  titleF, QColor(0x22, 0x22, 0x22), false, 3, 1.25);
        } else {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(n.colour);
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
            mmTxt(p, n.label, box.adjusted(8, 8, -8, -8), pillF, Qt::white, true, 1);
        }
    }
    if (!sheet.note.isEmpty()) {
        const QRectF f = sheet.frame;
        mmTxt(p, sheet.note, QRectF(QPointF(f.left() + 40, f.bottom() - 34), QPointF(f.right() - 40, f.bottom() - 14)),
              mmFont(12, 700), QColor(0x7B, 0x87, 0x94), false, 1);
    }
    p.end();
    return img;
}

// An empty array stands for every failure, whether in drawing or in encoding, and the caller tests
// for just that.
QByteArray _mmRenderPng(const _MmSheet& sheet) {
    const QImage img = _mmRender(sheet);
    if (img.isNull()) return {};
    QByteArray bytes;
    QBuffer buf(&bytes);
    if (!buf.open(QIODevice::WriteOnly) || !img.save(&buf, "PNG")) return {};
    return bytes;
}

// Must run where the map state and widgets may be used, as the sheet is built before the worker
// starts. done, if given, is called once the result is handled, with whether the image was filed.
void _captureBranch(const _RsMindMapState& s, const QString& key, bool go, QWidget* host, std::function<void(bool)> done) {
    _MmSheet sheet = _mmSheetOf(s, key);
    // These are copied out because the sheet itself is moved into the worker at the end.
    const QString root = sheet.rootLabel;
    const QString title = sheet.title;
    const QSize px = sheet.px;
    QPointer<QWidget> alive(host);
    // The watcher has no parent, so closing the host doesn't cancel the filing; it deletes itself
    // in the handler.
    auto* watch = new QFutureWatcher<QByteArray>();
    // Connected before setFuture, so a quick render can't finish unnoticed. With the watcher as
    // context, the handler runs on the watcher's thread.
    QObject::connect(watch, &QFutureWatcher<QByteArray>::finished, watch, [watch, alive, go, root, title, px, done] {
        const QByteArray png = watch->result();
        watch->deleteLater();
        bool filed = false;
        if (!png.isEmpty()) {
            try {
                MindImageBox::instance().addPng(png, title, px.width(), px.height());
                filed = true;
            } catch (const std::exception&) {
                filed = false;
            }
        }
        // If the host is gone, the image is still filed and done still runs; only the message or
        // the jump is dropped.
        if (alive) {
            if (!filed) {
                TimedSnackBarOptions failed;
                failed.duration = std::chrono::milliseconds(4000);
                TimedSnackBar::showIn(alive, L10nService::instance().tr(QStringLiteral("mmCaptureFailed")), failed);
            } else if (go) {
                MyResearchGo::instance().request(QStringLiteral("mind"));
            } else {
                const QString text = mmKo() ? QStringLiteral("「%1」 가지를 이미지로 — 나의 리서치 마인드맵 상자에 담았습니다").arg(root)
                                            : L10nService::instance().tF(
                                                  QStringLiteral("Saved “{0}” and its branches as an image — My Research › Mind map"), {root});
                TimedSnackBarOptions saved;
                saved.action = SnackBarAction{rsKE(QStringLiteral("보기"), QStringLiteral("Open")),
                                              [] { MyResearchGo::instance().request(QStringLiteral("mind")); }};
                saved.duration = std::chrono::milliseconds(2400);
                TimedSnackBar::showIn(alive, text, saved);
            }
        }
        if (done) done(filed);
    });
    watch->setFuture(QtConcurrent::run(&_mmRenderPng, std::move(sheet)));
}

} // namespace zelvora
