#pragma once

#include <QColor>
#include <QString>
#include <QVariantList>

class QLabel;
class QWidget;

namespace zelvora {

// A Korean text in a Korean UI, else the English one through the UI-text table.
QString _t(const char* ko, const char* en);
// As _t, the English one filling "{0}", "{1}", ... from `args`; the Korean one comes filled.
QString _tf(const QString& ko, const char* en, const QVariantList& args);
bool _journalKo();
// A plain-text label: texts from other devices never read as markup.
QLabel* pilLabel(const QString& text, QWidget* parent, double scale = 1.0, bool bold = false,
                 const QColor& colour = QColor(), bool wrap = false);

} // namespace zelvora
