/*
 * Keeps the chosen library look as one process-wide number and turns it into widgets and painting.
 * The menu button writes it through setLibDesign, the notifier announces a real change, and the
 * menu ticks and the grey effect set by libMono follow by signal. Row decorations are not pushed:
 * libRowDeco reads the value when called, so a row must ask again and repaint to show a new look.
 * A stored choice counts only once loadLibDesign has run.
 */
#include "ui/common/lib_design.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/palette.h"
#include "util/debug_log.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

namespace zelvora {

namespace {
const QString kKey = QStringLiteral("lib_design_v1");
constexpr int kButtonIconPx = 21;
constexpr int kMenuItemPx = 48;

// The outlined palette icon: a round palette with a thumb notch and four paint dots.
QIcon paletteIcon(const QColor& color, int px) {
    // The pixmap has twice the pixels and a device pixel ratio of 2, so drawing stays in logical
    // pixels while the icon is sharp on dense screens. The shape is laid out on a 24-unit grid: px
    // = 21 gives a 42 by 42 pixmap and a scale of 0.875.
    const int scale = 2;
    QPixmap pm(px * scale, px * scale);
    pm.setDevicePixelRatio(scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = px / 24.0;
    p.scale(s, s);
    p.setPen(QPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    QPainterPath outline;
    outline.moveTo(12, 3);
    outline.cubicTo(7, 3, 3, 7, 3, 12);
    outline.cubicTo(3, 17, 7, 21, 12, 21);
    outline.cubicTo(13.4, 21, 13.8, 19.8, 13.2, 18.9);
    outline.cubicTo(12.6, 18, 13.2, 16.5, 14.6, 16.5);
    outline.lineTo(16.5, 16.5);
    outline.cubicTo(19, 16.5, 21, 14.5, 21, 12);
    outline.cubicTo(21, 7, 17, 3, 12, 3);
    p.drawPath(outline);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    for (const QPointF c : {QPointF(7.5, 11.5), QPointF(10, 7.5), QPointF(14.5, 7.5), QPointF(17, 11.5)})
        p.drawEllipse(c, 1.4, 1.4);
    return QIcon(pm);
}

QString lookLabel(int value) {
    auto& l10n = L10nService::instance();
    switch (value) {
    case 1:
        return l10n.tr(QStringLiteral("libDesignMonotone"));
    case 2:
        return l10n.tr(QStringLiteral("libDesignFlatMonotone"));
    default:
        return l10n.tr(QStringLiteral("libDesignDefault"));
    }
}
} // namespace

void LibDesignNotifier::setValue(int value) {
    if (_value == value) return;
    // Stored before the signal goes out, because slots such as the menu's sync read value()
    // instead of the argument.
    _value = value;
    Q_EMIT changed(value);
}

LibDesignNotifier& libDesign() {
    static LibDesignNotifier notifier;
    return notifier;
}

namespace {
bool libDesignLoaded = false;
} // namespace

void loadLibDesign() {
    if (libDesignLoaded) return;
    // Set before the read, so a read that throws is logged once and not tried again; the look then
    // stays as it was.
    libDesignLoaded = true;
    try {
        libDesign().setValue(int(Preferences::instance().getInt(kKey).value_or(0)));
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("loadLibDesign"), QString::fromUtf8(e.what()));
    }
}

void resetLibDesignForTests() {
    libDesignLoaded = false;
    libDesign().setValue(0);
}

void setLibDesign(int value) {
    libDesign().setValue(value);
    try {
        Preferences::instance().setInt(kKey, value);
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("setLibDesign"), QString::fromUtf8(e.what()));
    }
}

QToolButton* libDesignButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(paletteIcon(palette::kBrand, kButtonIconPx));
    button->setIconSize(QSize(kButtonIconPx, kButtonIconPx));
    button->setToolTip(L10nService::instance().tr(QStringLiteral("libDesignTooltip")));
    button->setAccessibleName(button->toolTip());
    button->setPopupMode(QToolButton::InstantPopup);

    auto* menu = new QMenu(button);
    menu->setStyleSheet(
        QStringLiteral("QMenu::item { min-height: %1px; padding: 0 16px 0 28px; }").arg(kMenuItemPx - 8));
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int value = 0; value <= 2; ++value) {
        QAction* action = menu->addAction(lookLabel(value));
        action->setCheckable(true);
        action->setData(value);
        group->addAction(action);
        // triggered comes from a user's choice and not from setChecked, so the ticks set by sync
        // cannot write the preference again.
        QObject::connect(action, &QAction::triggered, button, [value] { setLibDesign(value); });
    }
    // Ticks follow the value, also when another button changed it.
    const auto sync = [menu] {
        for (QAction* a : menu->actions())
            a->setChecked(a->data().toInt() == libDesign().value());
    };
    sync();
    // menu is the context object, so both connections end with it, while the notifier lives on.
    QObject::connect(menu, &QMenu::aboutToShow, menu, sync);
    QObject::connect(&libDesign(), &LibDesignNotifier::changed, menu, sync);
    button->setMenu(menu);
    return button;
}

QWidget* libMono(QWidget* content) {
    if (!content) return content;
    QPointer<QWidget> target(content);
    const auto apply = [target](int value) {
        if (!target) return;
        const bool grey = value != 0;
        // Going from 1 to 2 keeps the effect in place; only a change to or from 0 swaps it.
        // setGraphicsEffect deletes the effect it replaces, and the type check keeps an effect of
        // another kind from being removed in the coloured look.
        const bool isGrey = dynamic_cast<GreyscaleEffect*>(target->graphicsEffect()) != nullptr;
        if (grey && !isGrey) target->setGraphicsEffect(new GreyscaleEffect(target));
        if (!grey && isGrey) target->setGraphicsEffect(nullptr);
        target->update();
    };
    apply(libDesign().value());
    QObject::connect(&libDesign(), &LibDesignNotifier::changed, content, apply);
    return content;
}

LibRowDecoration libRowDeco(std::optional<QColor> hoverBg, std::optional<QColor> hoverLine) {
    return libRowDeco(libDesign().value(), hoverBg, hoverLine);
}

LibRowDecoration libRowDeco(int design, std::optional<QColor> hoverBg, std::optional<QColor> hoverLine) {
    LibRowDecoration deco;
    // Hover wins over the look, so even a flat row becomes a rounded box while hovered; hoverLine
    // has no effect without hoverBg.
    if (hoverBg) {
        deco.fill = *hoverBg;
        deco.line = hoverLine.value_or(QColor(Qt::transparent));
        deco.lineWidth = 1.5;
        deco.radius = 10;
        return deco;
    }
    if (design == 2) {
        deco.fill = QColor(Qt::transparent);
        deco.line = palette::kLibraryBorder;
        deco.lineWidth = 0.8;
        deco.bottomLineOnly = true;
        return deco;
    }
    deco.fill = QColor(Qt::white);
    deco.line = palette::kLibraryBorder;
    deco.lineWidth = 0.8;
    deco.radius = 10;
    return deco;
}

void paintLibRowDeco(QPainter& painter, const QRectF& rect, const LibRowDecoration& deco) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (deco.bottomLineOnly) {
        painter.fillRect(rect, deco.fill);
        painter.fillRect(QRectF(rect.left(), rect.bottom() - deco.lineWidth, rect.width(), deco.lineWidth),
                         deco.line);
    } else {
        // A pen is centred on its path, so insetting by half its width keeps the border inside
        // rect: a 1.5 px line moves each edge in by 0.75. Width 0 needs NoPen because Qt draws a
        // zero-width pen as a one-pixel line.
        const double half = deco.lineWidth / 2;
        painter.setPen(deco.lineWidth > 0 ? QPen(deco.line, deco.lineWidth) : QPen(Qt::NoPen));
        painter.setBrush(deco.fill);
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), deco.radius, deco.radius);
    }
    painter.restore();
}

} // namespace zelvora
