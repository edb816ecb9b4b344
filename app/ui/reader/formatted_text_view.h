#pragma once

#include "ui/reader/formatted_text.h"

#include <QFont>
#include <QList>
#include <QTextBrowser>

namespace zelvora {

// One selectable text made of the runs of a formatted text: centred across the full width when
// the text begins with the centre marker, start-aligned otherwise. Tapping a link runs its
// action; the selection gets the application-wide selection menu.
class FormattedTextView : public QTextBrowser {
    Q_OBJECT
  public:
    explicit FormattedTextView(QWidget* parent = nullptr);

    void setMarkup(const QString& text, const FormattedTextStyle& base = {});
    // Runs made elsewhere (a search highlight), shown as they are with no markup read.
    void setSpans(const QList<FormattedSpan>& spans, bool centered = false);
    const QList<FormattedSpan>& spans() const { return _spans; }
    bool centered() const { return _centered; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _rebuild();
    void _fill();
    void _tap(const QUrl& anchor);

    QString _markup;
    FormattedTextStyle _base;
    // The last height asked for, with what it was measured with: a layout pass asks again for
    // the same width many times, and each answer lays out a copy of the whole text.
    mutable int _hfwWidth = -1;
    mutable int _hfwFrame = 0;
    mutable QFont _hfwFont;
    mutable int _hfwHeight = 0;
    QList<FormattedSpan> _spans;
    bool _centered = false;
};

} // namespace zelvora
