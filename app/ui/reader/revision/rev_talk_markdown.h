#pragma once

#include <QHash>
#include <QTextBrowser>

class QToolButton;

namespace zelvora {

// A read-only, selectable Markdown answer. Answers come from an engine and are hostile: raw HTML is
// shown as text, no image or other resource is ever loaded, and links open only through the
// application's link opener (web and mail links; anything else is only shown).
class RevTalkMarkdown : public QTextBrowser {
    Q_OBJECT
  public:
    explicit RevTalkMarkdown(const QString& markdown, double fontSize = 13, QWidget* parent = nullptr);

    // Every resource the document asked for, refused; for tests.
    const QList<QUrl>& refused() const { return _refused; }
    // Where the bars of the block quotes are drawn, in viewport coordinates; for tests.
    QList<QRect> quoteBars() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _style(double fontSize);

    QList<QUrl> _refused;
    void _forgetSizes();
    int _layoutAt(int width) const;
    void _keepHeight(int width, int height) const;
    void _restoreWidth(qreal old) const;

    // Measured sizes: layouts ask again and again, and each answer lays the document out twice.
    mutable QHash<int, int> _heights;
    mutable int _idealWidth = -1;
};

RevTalkMarkdown* revTalkMarkdown(const QString& text, double fontSize = 13);
// A small copy button, aligned right by its caller; copies `text` and says so on the calling
// screen while it is still shown.
QToolButton* revCopyButton(QWidget* context, const QString& text);

} // namespace zelvora
