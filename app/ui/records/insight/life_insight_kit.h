#pragma once

#include "services/records/life_link_analysis.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QRectF;

namespace zelvora {

// The Korean text when the UI language is Korean, else the English text in the UI language.
QString _t(const QString& ko, const QString& en);
// As `_t`; the Korean text comes with its figures in place, the English template takes them.
QString _tf(const QString& ko, const QString& en, const QVariantList& args);
QString _areaName(const QString& area);
QColor lifeAreaColor(const QString& area);
QString lifeAreaIcon(const QString& area);
// Halves away from zero; 0 without items.
int lifeCitedPercent(int cited, int items);
// The year unpadded, the month and the day in two digits.
QString _ymd(const QDateTime& at);
QString _modeName(const QString& mode);
// The kinds of found items in their fixed order, with their names, icons and colours.
const QStringList& lifeFoundKinds();
QString lifeKindName(const QString& kind);
QString lifeKindIcon(const QString& kind);
QColor lifeKindColor(const QString& kind);
// A small badge tinted with the colour: the icon, the label and the value in bold.
QWidget* _chip(const QString& label, const QString& value, const QColor& colour, const QString& icon = {});
// The font at a point size (the base's own at 0), bold or not, as the screen's labels take it.
QFont lifeFont(const QFont& base, int pt, bool bold);
// The badge's tinted fill and border, as `_chip` and the painted lists draw it.
void paintLifeChip(QPainter& painter, const QRectF& box, const QColor& colour);
// A row that calls `onTap` on a later turn when tapped anywhere but on its buttons.
QWidget* lifeTapRow(std::function<void()> onTap);
// A thin line across the width.
QWidget* lifeDivider(const QColor& colour = QColor(0xE3E8EB));
// A label that shows its text as plain text.
QLabel* lifeLabel(const QString& text, const QColor& colour = {}, int pt = 0, bool bold = false);

// A white card with rounded corners: the title in bold, the grey sub-line when given, the content.
QWidget* _card(const QString& title, QWidget* content, const QString& sub = {});
// A thin bar over the width: a track in the colour at 12 %, the fill from the left.
QWidget* _bar(const QColor& colour, double fraction);

// What the tabs and the panel read and change of the screen that shows them.
class LifeInsightHost : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    QString _useFilter = QStringLiteral("all");
    QString _kindFilter = QStringLiteral("all");
    QString _queryFilter;
    QSet<QString>& openRows() { return _openRows; }

    virtual void toggleRow(const QString& key) = 0;
    virtual void setUseFilter(const QString& value) = 0;
    virtual void setKindFilter(const QString& value) = 0;
    virtual void closePanel() = 0;

  protected:
    QSet<QString> _openRows;
};

} // namespace zelvora
