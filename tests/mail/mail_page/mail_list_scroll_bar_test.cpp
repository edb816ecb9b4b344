#include "ui/mail/mail_list_scroll_bar.h"

#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zelvora::test {
namespace {

// The message list's bar between the cached list's length and the fresh one's, as at every
// refresh: each look is drawn once and shown again from its picture, which is what the style's
// own bar paints; a look it has not had, or one pushed out by newer ones, is drawn anew.
TEST(MailListScrollBar, KeepsTheLooksOfARefreshAndShowsWhatTheStylePaints) {
    QWidget host;
    MailListScrollBar kept(&host);
    QScrollBar plain(Qt::Vertical, &host);
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&kept), &plain}) {
        bar->setFixedSize(14, 702);
        bar->setPageStep(702);
    }
    const auto show = [&](int maximum, int value) {
        for (QScrollBar* bar : {static_cast<QScrollBar*>(&kept), &plain}) {
            bar->setRange(0, maximum);
            bar->setValue(value);
        }
        // The same pixels: a bar that covers its place is grabbed without an alpha channel.
        const QImage painted = kept.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = plain.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(painted == expected) << "range " << maximum << " at " << value;
    };
    const struct {
        const char* name;
        int maximum, value, drawings;
    } steps[] = {
        {"the cached list", 2718, 0, 1},
        {"the fresh list", 4428, 0, 2},
        {"the cached list again", 2718, 0, 2},
        {"the fresh list again", 4428, 0, 2},
        {"scrolled", 4428, 300, 3},
        {"scrolled further", 4428, 600, 4},
        {"the cached list, pushed out by three newer looks", 2718, 0, 5},
        {"the fresh list scrolled, still kept", 4428, 600, 5},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        show(s.maximum, s.value);
        EXPECT_EQ(kept.drawings(), s.drawings);
    }
}

// Counts the paints of the widgets it watches.
class PaintCount : public QObject {
  public:
    int of(QObject* o) const { return _paints.value(o); }
    void clear() { _paints.clear(); }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++_paints[o];
        return false;
    }

  private:
    QHash<QObject*, int> _paints;
};

// A bar on a pane of its own, in a window on screen, as the list's bar sits on its panes.
struct BarOnPane {
    QWidget window;
    QWidget* pane = new QWidget(&window);
    QScrollBar* bar = nullptr;
    PaintCount paints;
    explicit BarOnPane(const std::function<QScrollBar*(QWidget*)>& make) {
        window.resize(200, 760);
        pane->setGeometry(0, 0, 200, 760);
        pane->setAutoFillBackground(true);
        bar = make(pane);
        bar->setGeometry(186, 20, 14, 702);
        bar->setPageStep(702);
        bar->setRange(0, 4428);
        pane->installEventFilter(&paints);
        bar->installEventFilter(&paints);
        window.show();
    }
    bool exposed() { return QTest::qWaitForWindowExposed(&window); }
    // Sets the list's length and lets the screen paint it; false when the bar was not painted.
    bool lengthen(int maximum) {
        paints.clear();
        bar->setRange(0, maximum);
        return QTest::qWaitFor([&] { return paints.of(bar) > 0; }, 5000);
    }
};

// A refresh's change of the list's length paints the bar alone once its picture covers it: the
// panes under it are not painted again (their tall fills went to the raster engine's workers). A
// bar of Qt's own, drawn with see-through parts, has its pane painted under it at each change.
TEST(MailListScrollBar, ALengthChangeRepaintsTheBarAloneOnceItsPictureCoversIt) {
    const struct {
        const char* name;
        std::function<QScrollBar*(QWidget*)> make;
        bool paneRepainted;
    } cases[] = {
        {"the list's bar", [](QWidget* p) -> QScrollBar* { return new MailListScrollBar(p); }, false},
        {"Qt's bar", [](QWidget* p) { return new QScrollBar(Qt::Vertical, p); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BarOnPane s(c.make);
        ASSERT_TRUE(s.exposed());
        // The first look is drawn over its pane; from then on the bar covers its place.
        ASSERT_TRUE(s.lengthen(2718));
        for (const int maximum : {4428, 2718, 4428}) {
            ASSERT_TRUE(s.lengthen(maximum)) << maximum;
            EXPECT_EQ(s.paints.of(s.pane) > 0, c.paneRepainted) << maximum;
        }
    }
}

// Pressed, or under a style sheet of its own, the bar paints itself as it comes, which may leave
// pixels to what is behind it: its pane is painted under it again, and once it is let go and
// shows its picture, it covers its place again.
TEST(MailListScrollBar, PressedOrStyledItsPaneIsPaintedUnderIt) {
    BarOnPane s([](QWidget* p) { return new MailListScrollBar(p); });
    ASSERT_TRUE(s.exposed());
    ASSERT_TRUE(s.lengthen(2718));
    ASSERT_TRUE(s.lengthen(4428));
    ASSERT_EQ(s.paints.of(s.pane), 0);

    QTest::mousePress(s.bar, Qt::LeftButton, Qt::NoModifier, QPoint(7, 690));
    ASSERT_TRUE(s.lengthen(2718));
    EXPECT_GT(s.paints.of(s.pane), 0) << "pressed";
    QTest::mouseRelease(s.bar, Qt::LeftButton, Qt::NoModifier, QPoint(7, 690));
    ASSERT_TRUE(s.lengthen(4428));
    ASSERT_TRUE(s.lengthen(2718));
    EXPECT_EQ(s.paints.of(s.pane), 0) << "let go";

    s.bar->setStyleSheet(QStringLiteral("QScrollBar { background: transparent; width: 14px; }"));
    ASSERT_TRUE(s.lengthen(4428));
    ASSERT_TRUE(s.lengthen(2718));
    EXPECT_GT(s.paints.of(s.pane), 0) << "styled";
}

} // namespace
} // namespace zelvora::test
