#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class QLabel;

namespace zelvora {

// The stand-in for a screen that another part of the application has not brought yet: a title
// naming the screen, a back button and a line saying it is not available. Pages and drawers of
// the home screen open it wherever that screen belongs.
class PlainScreenPage : public QWidget {
    Q_OBJECT
  public:
    // `titleKey` is the localisation key of the screen's name.
    explicit PlainScreenPage(const QString& titleKey, QWidget* parent = nullptr);

    QString titleKey() const { return _titleKey; }
    QString titleText() const;

    // Pushes a plain page for `titleKey` on the navigator of `from` (else the desk navigator), in
    // the page theme and the e-ink filter; completes when it is closed.
    static QCoro::Task<QVariant> push(QWidget* from, const QString& titleKey);

    // Pushes a page of its own for a screen that is not plain: `title` in a heading above what
    // `content` makes, given the call that pops the page again. The same navigator, theme and
    // e-ink filter as `push`.
    using Content = std::function<QWidget*(std::function<void()> close)>;
    static QCoro::Task<QVariant> pushTitled(QWidget* from, QString objectName, QString title, Content content);

    // The page theme on `page`; its labels keep the theme's text colour even when the
    // application's own theme is dark.
    static void applyPageTheme(QWidget* page);

  Q_SIGNALS:
    // The back button or Esc on a page that no overlay or navigator holds: its holder takes it away.
    void backRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void _back();

    QString _titleKey;
    QLabel* _title = nullptr;
};

} // namespace zelvora
