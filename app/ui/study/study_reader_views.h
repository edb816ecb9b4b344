#pragma once

#include "ui/reader/formatted_text.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPainter;
class QVariantAnimation;
class QGraphicsOpacityEffect;

namespace zelvora {

class FormattedTextView;
class ParagraphListView;
class CountedRowModel;
class RowCellFactory;

// One paragraph as the reading views show it: a copy, so the views show the file as it was opened.
struct StudyReaderPara {
    QString number;
    QString left;
    QString right;
    QStringList images;
};

// Image references come from files that may have travelled: a path is read only from a regular
// file of at most 32 MiB, a "b64:" text of more than 48 MiB is not decoded, and an image whose
// pixels would take more than 128 MiB is not decoded, so a decompression bomb gives a null image
// like a broken one.
inline constexpr qint64 kStudyImageFileMax = 32LL * 1024 * 1024;
inline constexpr qint64 kStudyImageBase64Max = 48LL * 1024 * 1024;
inline constexpr int kStudyImageAllocMb = 128;
QImage studyImageFromRef(const QString& ref);
// The image fitted to the width it is given, at most `maxWidth` wide and `maxHeight` high (0: no
// limit), never cropped.
QWidget* studyImageBox(const QImage& image, int maxWidth, int maxHeight, Qt::Alignment align, double radius,
                       QWidget* parent);

// The scripture font: the user-note font of the settings when one is set, else none.
QString studyScriptureFont();
void studyUseScriptureFont(QWidget* text);

// One text with its formatting markup applied as selectable text; a text that begins with the
// centre marker is centred across the whole width it is given.
FormattedTextView* tsFmtText(const QString& text, const FormattedTextStyle& style, QWidget* parent = nullptr);

struct FallingStar {
    double x = 0;
    double phase = 0;
    double speed = 0.25;
    double size = 0.7;
};

// One frame of the star field: stars fall down with their trail above them.
struct StarFallPainter {
    QList<FallingStar> stars;
    double t = 0;
    double level = 0;

    static int trailAlpha(double level);
    static int dotAlpha(double level);
    // Where a star's dot stands in a layer of `size` at clock value `t`.
    static QPointF starPoint(const FallingStar& star, double t, const QSizeF& size);
    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const StarFallPainter& previous) const;
};

// The immersive reader: cards on a night sky. Scrolling dims the text and brings out falling
// stars; they go out 3.2 s after the last movement and the text returns after 320 ms.
class ScriptureReaderView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kStarCount = 18;
    static constexpr int kStarCycleMs = 35000;
    static constexpr int kTextBackMs = 320;
    static constexpr int kStarHideMs = 3200;
    static constexpr int kFadeMs = 4500;
    static constexpr double kDimmed = 0.15;

    ScriptureReaderView(QList<StudyReaderPara> paras, QString leftLabel, QString rightLabel, QString title,
                        QWidget* parent = nullptr);
    ~ScriptureReaderView() override;

    QString mode() const { return _mode; }
    void setMode(const QString& mode);
    double starLevel() const { return _starLevel; }
    double textOpacity() const { return _textOpacity; }
    // The opacity the list shows now, on its way towards textOpacity().
    double shownOpacity() const;
    const QList<FallingStar>& stars() const { return _stars; }
    double clockValue() const;
    // Moves the star clock, as its animation does on every tick.
    void setClockValue(double t);
    StarFallPainter painter() const;
    int starFrames() const { return _starFrames; }
    ParagraphListView* list() const { return _list; }
    QWidget* starLayer() const { return _starLayer; }
    const QTimer& textBackTimer() const { return _textBackTimer; }
    const QTimer& starHideTimer() const { return _starHideTimer; }
    // Runs the timers' work at once, for a caller that must not wait for them.
    void fireTextBack() { _textBack(); }
    void fireStarHide() { _starHide(); }
    int scrollTarget() const { return _scrollTarget; }

  Q_SIGNALS:
    void closeRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class StarLayer;
    void _onScroll();
    void _textBack();
    void _starHide();
    void _fadeTo(double opacity);
    QWidget* _body(const StudyReaderPara& para, QWidget* parent) const;
    QWidget* _card(int row, QWidget* parent) const;
    void _rebuildModes();

    QList<StudyReaderPara> _paras;
    QString _leftLabel;
    QString _rightLabel;
    QString _title;
    QString _mode = QStringLiteral("both");
    QList<FallingStar> _stars;
    double _starLevel = 0;
    double _textOpacity = 1;
    int _starFrames = 0;
    int _scrollTarget = 0;
    QTimer _textBackTimer;
    QTimer _starHideTimer;
    QVariantAnimation* _starCtrl = nullptr;
    QVariantAnimation* _fade = nullptr;
    QVariantAnimation* _keyScroll = nullptr;
    QGraphicsOpacityEffect* _opacity = nullptr;
    QWidget* _starLayer = nullptr;
    ParagraphListView* _list = nullptr;
    CountedRowModel* _model = nullptr;
    RowCellFactory* _factory = nullptr;
    QList<QWidget*> _modeButtons;
};

// The e-book view: the same paragraphs as a calm page in paper colours of the light or dark theme.
class ScriptureEbookView : public QWidget {
    Q_OBJECT
  public:
    struct Paper {
        QColor text;
        QColor secondary;
        QColor page;
    };
    static Paper paperFor(bool dark);

    ScriptureEbookView(QList<StudyReaderPara> paras, QString leftLabel, QString rightLabel, QString title,
                       QWidget* parent = nullptr);
    ~ScriptureEbookView() override;

    QString mode() const { return _mode; }
    void setMode(const QString& mode);
    bool dark() const { return _dark; }
    Paper paper() const { return paperFor(_dark); }
    ParagraphListView* list() const { return _list; }
    // One image of a block; an image that cannot be read leaves an empty place of no height.
    QWidget* _imgW(const QString& ref, QWidget* parent) const;

  Q_SIGNALS:
    void closeRequested();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QWidget* _block(int row, QWidget* parent) const;
    void _restyle();

    QList<StudyReaderPara> _paras;
    QString _leftLabel;
    QString _rightLabel;
    QString _title;
    QString _mode = QStringLiteral("both");
    bool _dark = false;
    bool _styling = false;
    ParagraphListView* _list = nullptr;
    CountedRowModel* _model = nullptr;
    RowCellFactory* _factory = nullptr;
    QWidget* _header = nullptr;
    QList<QWidget*> _modeButtons;
};

} // namespace zelvora
