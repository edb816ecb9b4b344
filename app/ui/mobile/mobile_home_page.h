#pragma once

#include <QWidget>

namespace zelvora {

inline constexpr char kProductTitle[] = "Zelvora";

// The application's root page. Plain for now: an empty page with the product's title; the
// home screen's own issue fills it in.
class MobileHomePage : public QWidget {
    Q_OBJECT
  public:
    explicit MobileHomePage(QWidget* parent = nullptr);
};

} // namespace zelvora
