// The keyword map of the dashboard: topics on a circle, lines between linked topics and the
// lamps that open the pair memos.
#include "ui/records/reflection/spiritual_reflection_screen.h"

#include "services/agenda/agenda_text.h"
#include "services/library/bilingual_text.h"
#include "services/records/reflection/reflection_notes.h"
#include "services/records/reflection_tag_service.h"
#include "ui/agenda/agenda_ask_dialog.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/flow_layout.h"
#include "ui/common/gestures/long_press.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/icons/icon_painter.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {
namespace {

// Draws the keyword map and runs the dialogs that change its links. _mapEdges turns the tag store
// into a list of linked pairs, ReflectMapLayout places the topics on a circle, and _mindMap builds
// the painted area and then lays the hub, lamp buttons and topic chips over it at the same
// coordinates. _lampAt is shared by the painter and the lamp buttons, so a curve and its button
// meet at one point. Taps and long presses start coroutines that copy the two tag ids, wait for a
// dialog or sheet and then write to the store returned by reflectTags().
const QColor kMapInk(0x26, 0x32, 0x38);
const QColor kMapGrey(0x90, 0xA4, 0xAE);
const QColor kMapAccent(0x55, 0x70, 0x5F);

// The colour is taken by value, so the shared constants passed in keep their full opacity and just
// the returned copy is translucent.
QColor mapAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// Reads one text member of a stored pair. A value that is not an object, a missing member and a
// member of another type all give an empty string, so callers can test isEmpty() and need no
// checks on the JSON shape.
QString mapJsonText(const nlohmann::ordered_json& pair, const char* name) {
    if (!pair.is_object()) return {};
    const auto it = pair.find(name);
    if (it == pair.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// True just for a JSON boolean true. The type is checked before get<bool>(), which would throw on
// a string or number, so a pair with a missing or odd "manual" member counts as not linked by
// hand.
bool mapManual(const nlohmann::ordered_json& pair) {
    if (!pair.is_object()) return false;
    const auto it = pair.find("manual");
    return it != pair.end() && it->is_boolean() && it->get<bool>();
}

// The area under the hub, lamps and nodes.
class ReflectMapArea : public QWidget {
  public:
    // The painter is moved in and owned by the widget. Its points are fixed when the map is built,
    // so the widget must keep the size that the layout was computed for.
    ReflectMapArea(MapPainter painter, QWidget* parent) : QWidget(parent), _painter(std::move(painter)) {}

  protected:
    // Qt paints a parent before its children, so the spokes and curves drawn here end up behind
    // the hub, the lamps and the topic chips, which are child widgets of this area.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        _painter.paint(p);
    }

  private:
    MapPainter _painter;
};

} // namespace

// Places the lamp of the line from p to q, with the map centre c. A lamp normally sits at the
// middle of the line, pulled 18% towards the centre: p (0,0), q (200,0) and c (100,100) give
// middle (100,0) and lamp (100,18).
QPointF _lampAt(const QPointF& p, const QPointF& q, const QPointF& c) {
    const QPointF m = (p + q) / 2;
    const QPointF toCentre = c - m;
    // When the middle lies within 60 pixels of the centre, as with topics opposite each other, the
    // lamp would land on the hub. It is put 78 pixels from the centre instead, at right angles to
    // the line. For p (100,0), q (100,200) and c (100,100) the result is (22,100), which clears
    // the hub's 44 pixel radius even with the lamp's own 16.
    if (std::hypot(toCentre.x(), toCentre.y()) >= 60) return m + 0.18 * toCentre;
    const QPointF d = q - p;
    double l = std::hypot(d.x(), d.y());
    // Two equal points have no direction, so the length is raised to 1 to avoid a division by
    // zero. The offset is then zero and the lamp falls on the centre.
    if (l == 0) l = 1;
    return c + 78 * QPointF(-d.y() / l, d.x() / l);
}

// Spreads count topics evenly on a circle, with node i belonging to tag i of the caller's list.
// For width 360 and four topics the height is 360, the centre (180,180) and the radius 180 - 46 =
// 134, so the nodes are at (180,46), (314,180), (180,314) and (46,180).
ReflectMapLayout ReflectMapLayout::of(int width, int count) {
    ReflectMapLayout out;
    out.height = width >= 700 ? 440 : 360;
    out.centre = QPointF(width / 2.0, out.height / 2.0);
    // The 46 pixels leave room for the chips around the circle, and the lower limit of 60 keeps a
    // very narrow map from collapsing: a width of 200 would give 54 and gets 60.
    out.radius = std::max(std::min(double(width), double(out.height)) / 2 - 46, 60.0);
    // A count of zero skips the loop, so the division by count is not reached and the node list
    // stays empty.
    for (int i = 0; i < count; ++i) {
        // Subtracting a quarter turn puts the first topic at the top. The y axis points down, so
        // the following topics run clockwise.
        const double theta = i * 2 * M_PI / count - M_PI / 2;
        out.nodes << out.centre + out.radius * QPointF(std::cos(theta), std::sin(theta));
    }
    return out;
}

void MapPainter::paint(QPainter& painter) const {
    // Spokes go first so that the lines between topics are drawn over them.
    for (const Spoke& s : _spokes) {
        QPen pen(mapAlpha(s.colour, 0.28), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(_centre, s.at);
    }
    // The curves are open paths, and drawPath would fill the area between curve and chord if a
    // brush were set.
    painter.setBrush(Qt::NoBrush);
    for (const Line& l : _lines) {
        const QPointF lamp = _lampAt(l.p, l.q, _centre);
        // A quadratic curve passes its halfway point at (p + 2 * control + q) / 4. Solving for the
        // lamp gives this control point, so the curve runs through the lamp itself. With p (0,0),
        // q (200,0) and lamp (100,18) the control point is (100,36), and the halfway point comes
        // back as (100,18).
        const QPointF control = 2 * lamp - (l.p + l.q) / 2;
        QPainterPath path(l.p);
        path.quadTo(control, l.q);
        // A line with a memo is drawn in amber and nearly opaque, others in faint green. The width
        // follows the number of shared items through lineWidth.
        QPen pen(l.hasText ? mapAlpha(QColor(0xE0, 0xB0, 0x40), 0.85) : mapAlpha(kMapAccent, 0.45), lineWidth(l.shared));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPath(path);
    }
}

// The memo text of a pair, empty when there is none. Both the lit lamps and the memo list under
// the map depend on this result being trimmed, since text made of spaces alone must count as no
// memo.
QString SpiritualReflectionScreen::_pairText(const QString& a, const QString& b) const {
    const ReflectionTagService& store = reflectTags();
    const QString key = ReflectionTagService::pairKey(a, b);
    if (!store.pairs().contains(key)) return {};
    const auto pair = store.pairs().value(key);
    const QString docId = mapJsonText(pair, "doc");
    // A linked document wins over the note kept in the pair, even if its preview is empty. The
    // note is used when the pair names no document or the named one is not found.
    if (const auto doc = !docId.isEmpty() ? _data.writingDocs.doc(docId) : std::nullopt)
        return agendaPreview(*doc).trimmed();
    return mapJsonText(pair, "note").trimmed();
}

// Collects the pairs that deserve a line. The inner index starts after the outer one, so each pair
// is visited once and no topic is paired with itself: five topics give ten candidates.
QList<ReflectMapEdge> SpiritualReflectionScreen::_mapEdges() const {
    const ReflectionTagService& store = reflectTags();
    const QList<ReflectTag>& tags = store.tags();
    QList<ReflectMapEdge> edges;
    for (int i = 0; i < tags.size(); ++i)
        for (int j = i + 1; j < tags.size(); ++j) {
            ReflectMapEdge e{tags[i].id, tags[j].id};
            const QString key = ReflectionTagService::pairKey(e.a, e.b);
            e.shared = store.shared(e.a, e.b);
            e.manual = store.pairs().contains(key) && mapManual(store.pairs().value(key));
            e.hasText = !_pairText(e.a, e.b).isEmpty();
            // One reason is enough. A pair without shared items still appears if it was linked by
            // hand or has memo text, so a written memo does not lose its lamp when the shared
            // items go away.
            if (e.shared > 0 || e.manual || e.hasText) edges << e;
        }
    return edges;
}

// Builds the whole block from the current store contents, and the width given here fixes the
// geometry. Nothing in it updates itself afterwards, so a change in tags or pairs shows once the
// block is built again.
QWidget* SpiritualReflectionScreen::_mindMap(int width) {
    const ReflectionTagService& store = reflectTags();
    const QList<ReflectTag> tags = store.tags();
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("reflectMap"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The handlers below test this guarded pointer before calling the screen. They discard the
    // returned task, so a click starts the coroutine and returns at once.
    QPointer<SpiritualReflectionScreen> self(this);

    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(block);
    icon->setPixmap(IconPainter::icon(IconFamily::line, QStringLiteral("auto_awesome"), kMapAccent, 18, 2).pixmap(18, 18));
    head->addWidget(icon);
    head->addWidget(_plainLabel(block, _t(QStringLiteral("키워드 관계도 · 마인드 맵"), QStringLiteral("Keyword map")), 15, true,
                                kMapInk),
                    1);
    // With fewer than two topics there is nothing to connect, so the button is left out.
    if (tags.size() >= 2) {
        auto* connectButton = new QPushButton(_t(QStringLiteral("관계 잇기"), QStringLiteral("Connect")), block);
        connectButton->setObjectName(QStringLiteral("reflectMapConnect"));
        connect(connectButton, &QPushButton::clicked, this, [self] {
            if (self) (void)self->_linkPick();
        });
        head->addWidget(connectButton);
    }
    column->addLayout(head);
    column->addWidget(_plainLabel(block,
                                  _t(QStringLiteral("같은 글이 함께 붙은 주제는 저절로 이어집니다. 가운데 💡 성찰 램프를 눌러 두 주제 "
                                                    "사이의 깨달음을 적어 보세요."),
                                     QStringLiteral("Topics sharing the same items connect by themselves. Tap the 💡 lamp on "
                                                    "a line to note what links them.")),
                                  12, false, kMapGrey));

    if (tags.isEmpty()) {
        QLabel* hint = _plainLabel(block,
                                   _t(QStringLiteral("위에서 성찰 주제를 만들면 여기에 관계도가 그려집니다"),
                                      QStringLiteral("Create reflection topics above to draw the map")),
                                   13, false, kMapGrey);
        hint->setObjectName(QStringLiteral("reflectMapEmpty"));
        column->addWidget(hint);
    } else {
        const ReflectMapLayout layout = ReflectMapLayout::of(width, int(tags.size()));
        // Edges name topics by id while the layout knows them by index; this table joins the two
        // for the painted lines and the lamp buttons.
        QHash<QString, QPointF> at;
        QList<MapPainter::Spoke> spokes;
        for (int i = 0; i < tags.size(); ++i) {
            at.insert(tags[i].id, layout.nodes[i]);
            spokes << MapPainter::Spoke{layout.nodes[i], reflectTagColour(tags[i].c)};
        }
        const QList<ReflectMapEdge> edges = _mapEdges();
        QList<MapPainter::Line> lines;
        for (const ReflectMapEdge& e : edges)
            lines << MapPainter::Line{at.value(e.a), at.value(e.b), e.shared, e.hasText};
        auto* area = new ReflectMapArea(MapPainter(layout.centre, spokes, lines), block);
        area->setObjectName(QStringLiteral("reflectMapArea"));
        // The children are placed at absolute coordinates and the painter uses the same ones, so
        // the area is pinned to the size the layout was made for.
        area->setFixedSize(width, layout.height);

        auto* hub = new QLabel(area);
        hub->setObjectName(QStringLiteral("reflectMapHub"));
        hub->setAlignment(Qt::AlignCenter);
        hub->setWordWrap(true);
        hub->setTextFormat(Qt::PlainText);
        hub->setText(QStringLiteral("💡\n") + _t(QStringLiteral("나의 성찰"), QStringLiteral("My reflection")));
        hub->setStyleSheet(QStringLiteral("QLabel{color:white;font-weight:bold;font-size:11px;border-radius:44px;"
                                          "background:qlineargradient(x1:0,y1:0,x2:1,y2:1,stop:0 #55705F,stop:1 #8AA595);}"));
        // A square of 88 pixels with a corner radius of 44 shows as a circle around the map
        // centre. Changing one of these numbers means changing the others.
        hub->setGeometry(QRect(int(layout.centre.x() - 44), int(layout.centre.y() - 44), 88, 88));
        auto* shadow = new QGraphicsDropShadowEffect(hub);
        shadow->setBlurRadius(14);
        shadow->setOffset(0, 3);
        shadow->setColor(QColor(0, 0, 0, 50));
        hub->setGraphicsEffect(shadow);

        // Siblings created later lie on top, so the lamps cover the hub where they touch and the
        // topic chips, made after them, stay above the lamps.
        for (const ReflectMapEdge& e : edges) {
            const ReflectTag* a = store.byId(e.a);
            const ReflectTag* b = store.byId(e.b);
            const QPointF lamp = _lampAt(at.value(e.a), at.value(e.b), layout.centre);
            auto* button = new QToolButton(area);
            button->setObjectName(QStringLiteral("reflectLamp"));
            button->setProperty("pair", ReflectionTagService::pairKey(e.a, e.b));
            button->setProperty("hasText", e.hasText);
            // Moves back half the button size to centre it on the lamp point: a lamp at (100,18)
            // gives a 32 pixel square from (84,2).
            button->setGeometry(QRect(int(std::lround(lamp.x() - 16)), int(std::lround(lamp.y() - 16)), 32, 32));
            button->setText(QStringLiteral("💡"));
            button->setStyleSheet(
                e.hasText ? QStringLiteral("QToolButton{background:#FFF4D6;border:2px solid #E0B040;border-radius:16px;}")
                          : QStringLiteral("QToolButton{background:white;border:1px solid #CFD8DC;border-radius:16px;"
                                           "color:#90A4AE;}"));
            if (e.hasText) {
                auto* glow = new QGraphicsDropShadowEffect(button);
                glow->setBlurRadius(12);
                glow->setOffset(0, 0);
                glow->setColor(QColor(0xFF, 0xC9, 0x4D, 178));
                button->setGraphicsEffect(glow);
            }
            // The tooltip shows the memo itself when there is one, otherwise the two names with
            // the number of shared items.
            const QString tip =
                e.hasText ? _pairText(e.a, e.b)
                          : (koreanUi() ? QStringLiteral("# %1 ↔ # %2 · 함께 붙은 글 %3").arg(a->name, b->name).arg(e.shared)
                                        : L10nService::instance().tF(QStringLiteral("# {0} ↔ # {1} · shared {2}"),
                                                                     {a->name, b->name, e.shared}));
            button->setToolTip(_plainHtml(tip));
            // The handlers keep copies of the ids, because the edge list is local to this method
            // and is gone by the time a button is pressed.
            const QString ia = e.a;
            const QString ib = e.b;
            connect(button, &QToolButton::clicked, this, [self, ia, ib] {
                if (self) (void)self->_pairMemo(ia, ib);
            });
            // A long press offers to break the link. _pairCut ignores pairs that were not linked
            // by hand, so it can be attached to every lamp.
            new LongPress(button, [self, ia, ib] {
                if (self) (void)self->_pairCut(ia, ib);
            });
        }
        for (int i = 0; i < tags.size(); ++i) {
            const ReflectTag& tag = tags[i];
            const QString id = tag.id;
            auto* box = new QWidget(area);
            box->setObjectName(QStringLiteral("reflectMapNode"));
            box->setProperty("tagId", id);
            auto* h = new QHBoxLayout(box);
            h->setContentsMargins(0, 0, 0, 0);
            h->addStretch(1);
            h->addWidget(_tagChip(tag, [self, id] { if (self) self->_toggleTag(id); }, _selTagId == id));
            h->addStretch(1);
            const QPointF p = layout.nodes[i];
            // The box is 112 pixels wide and centred on the node, and the stretches on both sides
            // keep a shorter chip in its middle. It is at least 34 high and grows if the chip asks
            // for more.
            box->setGeometry(QRect(int(std::lround(p.x() - 56)), int(std::lround(p.y() - 17)), 112,
                                   std::max(34, box->sizeHint().height())));
        }
        column->addWidget(area);
    }

    // The pairs with a memo.
    QList<std::pair<const ReflectTag*, const ReflectTag*>> memos;
    // The list holds pointers into the local copy of the tags. They are valid until this method
    // returns, which is why the row handlers below take the ids and not the pointers.
    for (int i = 0; i < tags.size(); ++i)
        for (int j = i + 1; j < tags.size(); ++j)
            if (!_pairText(tags[i].id, tags[j].id).isEmpty()) memos << std::make_pair(&tags[i], &tags[j]);
    if (!memos.isEmpty()) {
        auto* line = new QFrame(block);
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color:#E0E0E0;"));
        column->addWidget(line);
        auto* mh = new QHBoxLayout;
        mh->addWidget(_plainLabel(block, QStringLiteral("💡"), 14, false, QColor(0xE0, 0xA1, 0x00)));
        mh->addWidget(_plainLabel(block, _t(QStringLiteral("성찰 램프 메모"), QStringLiteral("Lamp notes")), 14, true, kMapInk), 1);
        column->addLayout(mh);
        for (const auto& [a, b] : memos) {
            auto* row = new QFrame(block);
            row->setObjectName(QStringLiteral("reflectMemoRow"));
            row->setProperty("pair", ReflectionTagService::pairKey(a->id, b->id));
            auto* rc = new QVBoxLayout(row);
            rc->setContentsMargins(8, 6, 8, 6);
            rc->setSpacing(2);
            rc->addWidget(_plainLabel(row, QStringLiteral("# ") + a->name + QStringLiteral("  ↔  # ") + b->name, 13, true,
                                      kMapAccent));
            QLabel* text = _plainLabel(row, _pairText(a->id, b->id), 12, false, kMapInk);
            text->setObjectName(QStringLiteral("reflectMemoText"));
            // Caps the preview at three lines plus two pixels: with a line spacing of 16 that is
            // 50 pixels. Longer text is cut off here and can be read by tapping the row.
            text->setMaximumHeight(text->fontMetrics().lineSpacing() * 3 + 2);
            rc->addWidget(text);
            const QString ia = a->id;
            const QString ib = b->id;
            new ReflectTap(row, [self, ia, ib] {
                if (self) (void)self->_pairMemo(ia, ib);
            });
            column->addWidget(row);
        }
    }
    return block;
}

// Opens the memo document of a pair. The ids are taken by value because a coroutine's reference
// parameters could dangle once the caller's handler has returned; the tag pointers are used just
// before the first wait.
QCoro::Task<> SpiritualReflectionScreen::_pairMemo(QString a, QString b) {
    ReflectionTagService& store = reflectTags();
    const ReflectTag* ta = store.byId(a);
    const ReflectTag* tb = store.byId(b);
    if (!ta || !tb) co_return;
    const QString key = ReflectionTagService::pairKey(a, b);
    const auto pair = store.pairs().value(key);
    const QString title =
        _t(QStringLiteral("성찰 램프"), QStringLiteral("Lamp")) + QStringLiteral(" · ") + ta->name + QStringLiteral(" ↔ ") + tb->name;
    const QString note = mapJsonText(pair, "note");
    // Packs what is needed to create the memo document if one has to be made. It captures copies,
    // and passes on the old note so that text stored in the pair is available to the new document.
    const std::function<AgendaDoc()> create = [a, b, note, title] {
        return ReflectionNotes::createPairMemo(a, b, note, SpiritualReflectionScreen::title(), title);
    };
    auto task = _writeDoc(_docOf(mapJsonText(pair, "doc")), create);
    co_await std::move(task);
}

// Asks and then removes a link made by hand. Links that exist through shared items or a memo alone
// return at once, without a dialog.
QCoro::Task<> SpiritualReflectionScreen::_pairCut(QString a, QString b) {
    ReflectionTagService& store = reflectTags();
    const QString key = ReflectionTagService::pairKey(a, b);
    if (!store.pairs().contains(key) || !mapManual(store.pairs().value(key))) co_return;
    const ReflectTag* ta = store.byId(a);
    const ReflectTag* tb = store.byId(b);
    // If a topic can no longer be found, its id stands in for the name so the question can still
    // be asked.
    const QString na = ta ? ta->name : a;
    const QString nb = tb ? tb->name : b;
    const QString text =
        koreanUi() ? QStringLiteral("# %1 ↔ # %2 직접 이은 관계를 끊을까요? (램프 메모 글은 나의 글에 남습니다)").arg(na, nb)
                   : L10nService::instance().tF(QStringLiteral("Disconnect # {0} ↔ # {1}? (The lamp note stays in My writings)"),
                                                {na, nb});
    QPointer<SpiritualReflectionScreen> self(this);
    auto asked = AgendaAskDialog::ask(this, QStringLiteral("reflectAskCut"), QString(), _plainHtml(text), std::nullopt,
                                      _t(QStringLiteral("취소"), QStringLiteral("Cancel")),
                                      _t(QStringLiteral("관계 끊기"), QStringLiteral("Disconnect")), QColor(0xC6, 0x28, 0x28));
    const QVariant yes = co_await std::move(asked);
    // The screen may have been destroyed while the dialog was open, so the guard is tested before
    // anything else. An invalid answer means the user did not confirm.
    if (!self || !yes.isValid()) co_return;
    reflectTags().removePair(a, b);
}

// Lets the user pick two topics, stores the pair and goes on to its memo. The choice lives in a
// shared list because the chip handlers, the refresh function and this coroutine all use it, the
// last one after the sheet has closed.
QCoro::Task<> SpiritualReflectionScreen::_linkPick() {
    const QList<ReflectTag> tags = reflectTags().tags();
    auto picks = std::make_shared<QStringList>();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reflectConnectSheet"));
    content->setStyleSheet(QStringLiteral("#reflectConnectSheet{background:white;border-top-left-radius:16px;"
                                          "border-top-right-radius:16px;}"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(12);
    column->addWidget(_plainLabel(content, _t(QStringLiteral("이을 두 주제를 고르세요"), QStringLiteral("Pick two topics to connect")),
                                  16, true, kMapInk));
    auto* chips = new QWidget(content);
    auto* flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* ok = new QPushButton(_t(QStringLiteral("잇기"), QStringLiteral("Connect")), content);
    ok->setObjectName(QStringLiteral("reflectConnectOk"));
    ok->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("route"), Qt::white, 18, 2));
    ok->setEnabled(false);
    QList<QPushButton*> buttons;
    // The chips need a refresh function to call before the list of chips it works on is complete.
    // They share this empty holder, and its body is filled in after the loop.
    auto refresh = std::make_shared<std::function<void()>>();
    for (const ReflectTag& tag : tags) {
        auto* chip = new QPushButton(chips);
        chip->setObjectName(QStringLiteral("reflectPick"));
        chip->setProperty("tagId", tag.id);
        chip->setProperty("tagName", tag.name);
        chip->setProperty("tagColour", reflectTagColour(tag.c));
        const QString id = tag.id;
        connect(chip, &QPushButton::clicked, content, [picks, id, refresh] {
            if (picks->contains(id)) {
                picks->removeAll(id);
            } else {
                // A third choice pushes out the oldest: with A and B picked, tapping C leaves B
                // and C. The list therefore holds no more than two ids.
                if (picks->size() == 2) picks->removeFirst();
                picks->append(id);
            }
            (*refresh)();
        });
        flow->addWidget(chip);
        buttons << chip;
    }
    *refresh = [picks, buttons, ok] {
        for (QPushButton* chip : buttons) {
            const bool picked = picks->contains(chip->property("tagId").toString());
            const QColor c = chip->property("tagColour").value<QColor>();
            QString label = QStringLiteral("# ") + chip->property("tagName").toString();
            // A single ampersand in a button text marks a shortcut key and is not shown, so a
            // topic named Q&A has to be written Q&&A.
            label.replace(QLatin1Char('&'), QStringLiteral("&&"));
            chip->setText(picked ? QStringLiteral("✓ ") + label : label);
            chip->setProperty("picked", picked);
            chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;font-weight:bold;background:%2;border:1px solid %3;"
                                               "border-radius:14px;padding:4px 12px;}")
                                    .arg(c.name(), picked ? reflectTagRgba(c, 0.22) : QStringLiteral("white"),
                                         reflectTagRgba(c, 0.45)));
        }
        ok->setEnabled(picks->size() == 2);
    };
    (*refresh)();
    column->addWidget(chips);
    ok->setStyleSheet(QStringLiteral("QPushButton{background:#55705F;color:white;border-radius:8px;padding:6px 16px;}"
                                     "QPushButton:disabled{background:#B0BEC5;}"));
    connect(ok, &QPushButton::clicked, content, [content] { ModalOverlay::finishFrom(content, true); });
    column->addWidget(ok, 0, Qt::AlignRight);

    QPointer<SpiritualReflectionScreen> self(this);
    auto sheet = BottomSheet::open(this, content);
    const QVariant answer = co_await std::move(sheet);
    // Closing the sheet without the button leaves an answer that does not read as true, and
    // nothing is stored. The size is checked again because the next two lines index the list.
    if (!self || !answer.toBool() || picks->size() != 2) co_return;
    const QString first = picks->at(0);
    const QString second = picks->at(1);
    reflectTags().setPair(first, second, std::nullopt, std::nullopt, true);
    // The memo opens if both topics can still be found and the screen is showing, so a user who
    // has moved on is not interrupted.
    if (reflectTags().byId(first) && reflectTags().byId(second) && isVisible()) {
        auto memo = _pairMemo(first, second);
        co_await std::move(memo);
    }
}

} // namespace zelvora
