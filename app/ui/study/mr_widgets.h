#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QMargins>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>

namespace zelvora {

// One line of plain text cut with an ellipsis to the width it is given.
class MrElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit MrElidedLabel(QString text, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return _full; }
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* e) override;

  private:
    void _elide();
    QString _full;
};

struct MrBarButtonOptions {
    std::optional<QColor> background;
    std::optional<QColor> color;
    bool filled = true;
    QString key;
};

// A pill 34 high with a 16-pixel icon and a bold one-line label: filled in `color` with white
// text, or outlined with text in `color` on `background`.
QPushButton* mrBarButton(const QString& icon, const QString& label, std::function<void()> onPressed,
                         const MrBarButtonOptions& options = {}, QWidget* parent = nullptr);
// A 34 by 34 close button in the bar's light blue.
QToolButton* mrBarIconButton(std::function<void()> onPressed, const QString& tooltip, QWidget* parent = nullptr);
// A side panel's head row: its blue mark and a bold plain-text title (named `titleName`) taking
// the rest; the caller adds its buttons after the title.
QHBoxLayout* mrPanelHead(QWidget* parent, const QString& icon, const QString& titleName, QLabel*& title,
                         const QMargins& margins, int spacing);
// A small flat icon button of the side panels and rows.
QToolButton* mrIconButton(const QString& icon, const QString& tooltip, const QColor& colour, int px = 16, QWidget* parent = nullptr);

} // namespace zelvora
