#pragma once

#include "ui/theme/cached_text_style.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace zelvora::test {

// Puts back the application's style, palette, font and style sheet that a case changed to take
// its pictures in a theme, so that the cases after it measure and paint as the program does.
class AppLookKept {
  public:
    AppLookKept()
        : _programStyle(dynamic_cast<CachedTextStyle*>(QApplication::style()) != nullptr),
          _styleName(QApplication::style()->name()), _palette(QApplication::palette()),
          _font(QApplication::font()), _sheet(qApp->styleSheet()) {}
    ~AppLookKept() {
        qApp->setStyleSheet(_sheet);
        // The style in use is deleted when another is set: a new one of the same kind comes back.
        QStyle* style = _programStyle ? new CachedTextStyle : QStyleFactory::create(_styleName);
        if (style) QApplication::setStyle(style);
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
    }
    AppLookKept(const AppLookKept&) = delete;
    AppLookKept& operator=(const AppLookKept&) = delete;

  private:
    bool _programStyle;
    QString _styleName;
    QPalette _palette;
    QFont _font;
    QString _sheet;
};

} // namespace zelvora::test
