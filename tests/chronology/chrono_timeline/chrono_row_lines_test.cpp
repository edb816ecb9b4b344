#include "chrono_screen_fixture.h"

#include "support/qtry.h"
#include "support/sized_paint_device.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRandomGenerator>
#include <QTextItem>
#include <gtest/gtest.h>
#include <map>

namespace zelvora::test {
namespace {

using ChronoRowLines = ChronoScreenFixture;

// The text a paint draws, run by run: where each run's baseline starts and in which font.
struct DrawnRun {
    QPointF at;
    QString text;
    QFont font;
};

class TextRecorder : public QPaintEngine {
  public:
    TextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyTransform) _transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override { runs.push_back({_transform.map(p), item.text(), item.font()}); }
    Type type() const override { return QPaintEngine::User; }

    std::vector<DrawnRun> runs;

  private:
    QTransform _transform;
};

class RecordingDevice : public SizedPaintDevice {
  public:
    explicit RecordingDevice(QSize size) : SizedPaintDevice(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable TextRecorder engine;
};

QFont sized(int pixelSize, int weight) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}
const QFont& titleFont() {
    static const QFont f = sized(15, 700);
    return f;
}
const QFont& noteFont() {
    static const QFont f = sized(12, 400);
    return f;
}

// One drawn line: its baseline and the runs on it.
struct DrawnLine {
    int baseline = 0;
    bool title = false;
    QString text;
};

// The title and note lines painted inside a row, top to bottom.
std::vector<DrawnLine> linesIn(ChronoTimelineView& t, const QRect& row) {
    RecordingDevice device(t.viewport()->size());
    t.viewport()->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    std::map<int, DrawnLine> byBaseline;
    for (const DrawnRun& r : device.engine.runs) {
        const int size = r.font.pixelSize();
        if (size != titleFont().pixelSize() && size != noteFont().pixelSize()) continue;
        if (r.font.weight() != titleFont().weight() && r.font.weight() != noteFont().weight()) continue;
        const int base = int(std::lround(r.at.y()));
        // Lines spilling out under the card count too; the next card's title starts below its
        // padding and date line. The era header's count, of the note's size, lies above every row.
        if (base <= row.top() || base > row.bottom() + 8 + 10 + 16) continue;
        DrawnLine& line = byBaseline[base];
        line.baseline = base;
        line.title = size == titleFont().pixelSize();
        line.text += r.text;
    }
    std::vector<DrawnLine> out;
    for (auto& [_, line] : byBaseline)
        out.push_back(line);
    return out;
}

// The lines that Qt's own word wrap finds for a text, which the timeline does not use.
int wrappedLines(const QFont& font, const QString& text, int width) {
    const QFontMetrics fm(font);
    return int(std::lround(double(fm.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text).height()) / fm.lineSpacing()));
}

struct RowCase {
    const char* what;
    QString title;
    QString note;
    bool image = false;
    QStringList noteDrawn{}; // when given, the note's lines as drawn
    int titleDrawn = 0;      // when given, the title's lines drawn
    bool cut = false;        // the title and the note each end in an ellipsis
};

EvPtr caseEvent(const RowCase& c, const QString& id) {
    nlohmann::ordered_json e = {{"id", id.toStdString()}, {"track", "오케브 생애"}, {"year", "1900"}, {"title", c.title.toStdString()}};
    if (!c.note.isEmpty()) e["note"] = c.note.toStdString();
    if (c.image) e["images"] = nlohmann::ordered_json::array({"/nonexistent/chrono-row-lines.png"});
    return std::make_shared<const Ev>(std::move(e));
}

// A title of bold letters exactly as wide as the text column of a row `viewportWidth` wide is
// found by growing it; the view is then made as wide as that title needs.
QString titleOfWidth(int* viewportWidth) {
    const QFontMetrics fm(titleFont());
    QString title = QStringLiteral("Exactly one line: ");
    const QString more = QStringLiteral("the Guardian wrote to the friends of the East ");
    for (int i = 0; fm.horizontalAdvance(title) < 330; ++i)
        title += more[i % more.size()];
    // The column is the card less the strip, its right margin and its padding.
    *viewportWidth = fm.horizontalAdvance(title) + ChronoTimelineView::kStripWidth + 8 + 2 * 10;
    return title;
}

QList<EvPtr> fillers(int count) {
    QRandomGenerator rng(11);
    QList<EvPtr> out;
    for (int i = 0; i < count; ++i) {
        QString title;
        for (int k = 0, n = 4 + int(rng.bounded(40)); k < n; ++k)
            title += QChar(char16_t(0xAC00 + rng.bounded(11172)));
        out << caseEvent(RowCase{"", title, i % 2 ? title + title : QString()}, QStringLiteral("f%1").arg(i));
    }
    return out;
}

// The height a row's drawn lines need: its padding, the date line, the title's lines and, under
// a gap, the note's lines at their line height; a thumbnail's box at the least.
int neededHeight(int titleLines, int noteLines, bool hasNote, bool thumb) {
    int h = 10 + QFontMetrics(sized(14, 900)).lineSpacing() + 4 + titleLines * QFontMetrics(titleFont()).lineSpacing();
    if (hasNote) h += 4 + noteLines * qRound(1.4 * 12);
    h += 10;
    return thumb ? std::max(h, 120 + 20) : h;
}

TEST_F(ChronoRowLines, EveryRowIsAsTallAsTheLinesItDraws) {
    int width = 0;
    const QString exact = titleOfWidth(&width);
    const QString longWord = QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis-and-Supercalifragilisticexpialidocious");
    const QString hangul = QStringLiteral("바하올라께서아크레의감옥에서순례자들을맞이하시고그들에게새로운가르침을전하시며오랜세월을보내셨다");
    const QString mixed = QStringLiteral("가나 Tablet of the Branch 및 Kitáb-i-Aqdas의 영어 번역본이 https://www.example.org/library/writings/aqdas 에서");
    const QString spaced = QStringLiteral("세 계 평의회가하이파의카르멜산위에있는세계본부의건물에서처음으로모여서회의를열었다 끝");
    const std::vector<RowCase> cases = {
        {"a title that fits its column exactly", exact, QString(), false, {}, 1},
        {"the same title above a note", exact, QStringLiteral("짧은 메모"), false, {}, 1},
        {"a word longer than the column", longWord, longWord},
        {"Hangul without spaces", hangul, hangul + hangul},
        {"Hangul with a space early in each line", spaced, spaced},
        {"Korean and English mixed, with an address", mixed, mixed + QStringLiteral(" ") + mixed},
        {"a note of lines of its own", QStringLiteral("편지"), QStringLiteral("첫째 줄\n둘째 줄\n셋째 줄은 없어야 한다"), false,
         {QStringLiteral("첫째 줄"), QStringLiteral("둘째 줄…")}},
        {"more lines than are shown", hangul + hangul + hangul, mixed + mixed + mixed, false, {}, 3, true},
        {"a thumbnail beside a long text", mixed, hangul + hangul, true},
        {"a thumbnail beside a word longer than its column", longWord, longWord, true},
    };

    const int column = width - ChronoTimelineView::kStripWidth - 8 - 2 * 10;
    EXPECT_EQ(QFontMetrics(titleFont()).horizontalAdvance(exact), column);

    // Few rows are measured at once on the UI thread; rows far from the view of a long list, by
    // the worker. Both are drawn.
    for (const int around : {0, 300}) {
        QList<EvPtr> events = fillers(around);
        QList<EvPtr> shown;
        for (size_t i = 0; i < cases.size(); ++i)
            shown << caseEvent(cases[i], QStringLiteral("c%1").arg(i));
        events += shown;
        events += fillers(around);
        ChronoTimelineView t({[](const QString&) { return QColor(0x616161); }, [](const QString& track) { return track; }});
        t.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t.resize(width, 700);
        t.show();
        ASSERT_EQ(t.viewport()->width(), width);
        t.setEvents(events, true, true);
        QTRY_VERIFY_WITH_TIMEOUT(t.settled(), 30000);
        // Qt's word wrap and the timeline's breaking disagree on some of these texts, which is what
        // the fixture is for.
        bool differs = false;
        for (size_t i = 0; i < cases.size(); ++i) {
            const RowCase& c = cases[i];
            SCOPED_TRACE(std::string(c.what) + (around ? ", measured by the worker" : ", measured at once"));
            t.setOffset(t.offset() + t.rowRect(shown[qsizetype(i)]).top() - ChronoTimelineView::kHeaderHeight - 8);
            const QRect row = t.rowRect(shown[qsizetype(i)]);
            ASSERT_GE(row.top(), ChronoTimelineView::kHeaderHeight);
            ASSERT_LE(row.bottom(), t.viewport()->height());
            const std::vector<DrawnLine> lines = linesIn(t, row);
            int titleLines = 0, noteLines = 0;
            QStringList noteDrawn;
            for (const DrawnLine& l : lines) {
                ++(l.title ? titleLines : noteLines);
                if (!l.title) noteDrawn << l.text;
            }
            ASSERT_GE(titleLines, 1);
            if (!c.noteDrawn.isEmpty()) { EXPECT_EQ(noteDrawn, c.noteDrawn); }
            if (c.titleDrawn > 0) { EXPECT_EQ(titleLines, c.titleDrawn); }
            if (c.cut) {
                EXPECT_TRUE(lines[size_t(titleLines) - 1].text.endsWith(QChar(0x2026)));
                EXPECT_TRUE(!noteDrawn.isEmpty() && noteDrawn.last().endsWith(QChar(0x2026)));
            }
            EXPECT_LE(titleLines, 3);
            EXPECT_LE(noteLines, c.image ? 3 : 2);
            // Title lines first, then the note's, none over another and all inside the card.
            for (size_t k = 0; k < lines.size(); ++k) {
                const QFontMetrics fm(lines[k].title ? titleFont() : noteFont());
                EXPECT_LE(lines[k].baseline + fm.descent(), row.bottom() + 1) << "line " << k << " below the card";
                if (k == 0) continue;
                const QFontMetrics above(lines[k - 1].title ? titleFont() : noteFont());
                EXPECT_FALSE(lines[k].title && !lines[k - 1].title) << "a title line under the note";
                EXPECT_GE(lines[k].baseline - fm.ascent(), lines[k - 1].baseline + above.descent() - 1)
                    << "line " << k << " \"" << lines[k].text.toStdString() << "\" over the line above";
                // The 12 px note at a line height of 1.4, as its height counts it.
                if (!lines[k].title && !lines[k - 1].title) {
                    EXPECT_NEAR(lines[k].baseline - lines[k - 1].baseline, 1.4 * 12, 1.0) << "note line " << k;
                }
            }
            EXPECT_EQ(row.height(), neededHeight(titleLines, noteLines, !c.note.isEmpty(), c.image))
                << titleLines << " title and " << noteLines << " note lines drawn";
            const int textW = column - (c.image ? 170 + 10 : 0);
            differs = differs || wrappedLines(titleFont(), c.title, textW) != titleLines;
        }
        EXPECT_TRUE(differs) << "no case where Qt's word wrap and the drawn lines differ";
    }
}

} // namespace
} // namespace zelvora::test
