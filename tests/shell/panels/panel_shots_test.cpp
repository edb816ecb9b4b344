/*
 * Builds a small page from the shared controls and saves two screenshots, one of the controls and
 * one with the drop picker open. The left column holds the design button and two chips, the right
 * column shows sample rows in each of the three designs, and a resize handle sits between them.
 * Animations must finish before each grab, or the images would differ from run to run. A pixel
 * check on the open picker and the waits are the main assertions; the images themselves are not
 * compared with anything.
 */
#include "platform/preferences.h"
#include "support/temp_home.h"
#include "ui/common/cascade_chip.h"
#include "ui/common/doc_type.h"
#include "ui/common/drop_picker.h"
#include "ui/common/lib_design.h"
#include "ui/common/gestures/resize_handle.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <QDir>
#include <QWidget>
#include <memory>

using namespace zelvora;

namespace {

// Library rows as the document picker draws them: decoration, coloured type badge, name.
class RowsView : public QWidget {
  public:
    // Four rows at a 44 pixel pitch plus a 6 pixel margin above and below: 4 * 44 + 12 = 188 high.
    // A change in the number of names needs the same change here.
    explicit RowsView(int design) : _design(design) { setFixedSize(320, 4 * 44 + 12); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF6, 0xF8, 0xF9));
        const QStringList names = {QStringLiteral("Report.Final.PDF"), QStringLiteral("notes.md"),
                                   QStringLiteral("index.html"), QStringLiteral("Tavir Sutra")};
        for (int i = 0; i < names.size(); ++i) {
            const QRectF r(6, 6 + i * 44, width() - 12, 40);
            // The second row is painted as hovered, so both states appear in one image without a
            // mouse.
            const bool hovered = i == 1;
            // The 40 pixel row is painted 36 high, which leaves 8 pixels between rows. Row 1, for
            // example, starts at 6 + 44 = 50 and ends at 86, and row 2 starts at 94.
            paintLibRowDeco(p, r.adjusted(0, 0, 0, -4),
                            hovered ? libRowDeco(_design, QColor(0xE8, 0xF3, 0xF6), QColor(0x1D, 0x60, 0x73))
                                    : libRowDeco(_design, std::nullopt, std::nullopt));
            // The last name has no extension, so it shows the fallback colour.
            QColor badge = docTypeColor(names[i]);
            p.setPen(Qt::NoPen);
            p.setBrush(badge);
            p.drawRoundedRect(QRectF(r.left() + 10, r.top() + 8, 20, 20), 4, 4);
            p.setPen(Qt::black);
            p.drawText(QRectF(r.left() + 40, r.top(), r.width() - 40, 36), Qt::AlignVCenter, names[i]);
        }
    }

  private:
    int _design;
};

void save(QWidget& w, const QString& name) {
    QDir().mkpath(test::screenshotFolder());
    const QString path = test::screenshotFolder() + QLatin1Char('/') + name;
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

} // namespace

TEST(PanelShots, ControlsOnLightTheme) {
    // A memory store keeps the shot independent of settings saved on the machine.
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    QWidget window;
    // The object name selector limits the white background to the window, so the style does not
    // spill over to its children.
    window.setStyleSheet(QStringLiteral("QWidget#page { background: white; }"));
    window.setObjectName(QStringLiteral("page"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* left = new QWidget(&window);
    left->setFixedWidth(220);
    auto* leftLayout = new QVBoxLayout(left);
    auto* button = libDesignButton(left);
    leftLayout->addWidget(button);
    auto* chips = new QHBoxLayout;
    chips->addWidget(new CascadeChip(
        QStringLiteral("from:kim"), [] {}, left));
    chips->addWidget(new CascadeChip(
        QStringLiteral("제목: 경전"), [] {}, left));
    chips->addStretch();
    leftLayout->addLayout(chips);
    leftLayout->addStretch();
    auto* handle = new ResizeHandle([](double) {}, &window);
    auto* right = new QWidget(&window);
    auto* rightLayout = new QVBoxLayout(right);
    for (int design = 0; design <= 2; ++design)
        rightLayout->addWidget(new RowsView(design));
    layout->addWidget(left);
    layout->addWidget(handle);
    // The stretch of 1 gives the spare width to the rows, next to the fixed left column.
    layout->addWidget(right, 1);
    window.resize(600, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The enter event is sent by hand, so the hover state does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), handle->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(handle, &enter);
    // Hover sets the target width at once while the drawn width is animated towards it, so both
    // are checked before the grab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle->isHovered() && handle->lineWidth() == handle->targetLineWidth(); }, 15000));
    save(window, QStringLiteral("panels_controls.png"));

    auto* picker = showDropPicker(&window, button,
                                  [](DropPicker*) {
                                      auto* content = new QLabel(QStringLiteral("content"));
                                      content->setAlignment(Qt::AlignCenter);
                                      return content;
                                  },
                                  {440, 380});
    ASSERT_NE(picker, nullptr);
    // The picker fades in through a graphics effect and removes it when done; grabbing earlier
    // would catch a half transparent panel.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->graphicsEffect() == nullptr; }, 15000)) << "the fade ends";
    save(window, QStringLiteral("panels_drop_picker.png"));
    // The sheet is white where nothing is drawn on it.
    const QImage shot = window.grab().toImage();
    const QRect panel = picker->panel()->geometry();
    // The label's text is centred in the panel, so a point 40 below the top edge has nothing drawn
    // on it.
    EXPECT_EQ(QColor(shot.pixel(panel.center().x(), panel.top() + 40)), QColor(Qt::white));
    picker->dismiss();
}
