#include "support/qtry.h"
#include "ui/research/scripture/sr_kept_label.h"
#include "ui/research/scripture/sr_text.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace zelvora;

namespace {

const QString kChange = QStringLiteral(
    "<div style='line-height:160%; color:#263238'><s style='color:#C62828'>그 말씀이 언덕 너머로 퍼져 나갔다</s> → "
    "<b style='color:#1565C0; background-color:#E3F2FD'>그 말이 산 너머로 번져 나갔다</b></div>");

// A wrapped rich-text label on a tinted ground, laid out and shown, as a grid cell holds one.
struct Cell {
    std::unique_ptr<QWidget> ground = std::make_unique<QWidget>();
    QLabel* label = nullptr;
    explicit Cell(const QString& html) {
        ground->setAutoFillBackground(true);
        QPalette pal = ground->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(0xFFF7FBFA));
        ground->setPalette(pal);
        auto* col = new QVBoxLayout(ground.get());
        col->setContentsMargins(10, 10, 10, 12);
        col->setAlignment(Qt::AlignTop);
        label = new QLabel(html, ground.get());
        label->setTextFormat(Qt::RichText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(srKoFont(13));
        col->addWidget(label);
        ground->setFixedWidth(220);
        ground->show();
        ground->layout()->activate();
        ground->resize(220, ground->heightForWidth(220));
        QCoreApplication::sendPostedEvents();
    }
    QImage shown() const { return ground->grab().toImage(); }
};

// The same cell painted by the label itself.
QImage painted(Cell& cell) {
    delete SrKeptLabel::of(cell.label);
    return cell.shown();
}

} // namespace

// A label shown from its picture is pixel for pixel the label painting itself, at its place on
// its ground.
TEST(SrKeptLabel, ALabelShownFromItsPictureLooksAsItPaintsItself) {
    Cell cell(kChange);
    ASSERT_GT(cell.label->height(), QFontMetrics(cell.label->font()).height()) << "wrapped onto lines";
    SrKeptLabel::keepUnder(cell.ground.get(), true);
    SrKeptLabel* kept = SrKeptLabel::of(cell.label);
    ASSERT_TRUE(kept);
    const QImage fromPicture = cell.shown();
    EXPECT_TRUE(kept->shownFromPicture());
    EXPECT_EQ(fromPicture, painted(cell));
}

// A picture is never shown for a label that no longer looks as it was drawn: a new text or size
// paints the label itself at once, and the next turn makes the picture of what it shows now.
TEST(SrKeptLabel, ALabelChangedSinceItsPictureShowsWhatItIsNow) {
    Cell cell(kChange);
    Cell other(kChange);
    SrKeptLabel::keepUnder(cell.ground.get(), true);
    QPointer<SrKeptLabel> kept = SrKeptLabel::of(cell.label);
    ASSERT_TRUE(kept);
    const QImage before = cell.shown();

    const QString next = QString(kChange).replace(QStringLiteral("번져"), QStringLiteral("퍼져"));
    cell.label->setText(next);
    other.label->setText(next);
    const QImage changed = cell.shown();
    EXPECT_FALSE(kept->shownFromPicture());
    EXPECT_NE(changed, before);
    EXPECT_EQ(changed, other.shown());
    // The picture made for the new text is what then shows.
    QTRY_VERIFY_WITH_TIMEOUT((cell.shown(), kept->shownFromPicture()), 5000);
    EXPECT_EQ(cell.shown(), other.shown());

    const QSize was = cell.label->size();
    for (Cell* c : {&cell, &other}) {
        c->label->setFixedWidth(140);
        c->ground->layout()->activate();
        QCoreApplication::sendPostedEvents();
    }
    ASSERT_NE(cell.label->size(), was);
    EXPECT_EQ(cell.shown(), other.shown());
    QTRY_VERIFY_WITH_TIMEOUT((cell.shown(), kept->shownFromPicture()), 5000);
    EXPECT_EQ(cell.shown(), other.shown());
}

// A selection is drawn by the label: the picture shows the label without one.
TEST(SrKeptLabel, ASelectedLabelPaintsItself) {
    Cell cell(kChange);
    SrKeptLabel::keepUnder(cell.ground.get(), true);
    SrKeptLabel* kept = SrKeptLabel::of(cell.label);
    ASSERT_TRUE(kept);
    const QImage plain = cell.shown();
    cell.label->setSelection(0, 6);
    ASSERT_TRUE(cell.label->hasSelectedText());
    const QImage selected = cell.shown();
    EXPECT_FALSE(kept->shownFromPicture());
    EXPECT_NE(selected, plain);
    cell.label->setSelection(0, 0);
    EXPECT_EQ(cell.shown(), plain);
}

// Links follow the pointer and plain text draws cheaply: neither is kept.
TEST(SrKeptLabel, LinksAndPlainTextAreLeftAsTheyAre) {
    Cell link(QStringLiteral("<b>see</b> <a href='https://example.org'>there</a>"));
    Cell plain(QStringLiteral("just words"));
    plain.label->setTextFormat(Qt::PlainText);
    Cell rich(kChange);
    for (Cell* c : {&link, &plain, &rich}) SrKeptLabel::keepUnder(c->ground.get(), true);
    EXPECT_FALSE(SrKeptLabel::of(link.label));
    EXPECT_FALSE(SrKeptLabel::of(plain.label));
    EXPECT_TRUE(SrKeptLabel::of(rich.label));
}
