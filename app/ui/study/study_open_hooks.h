#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

class QWidget;

namespace zelvora {

// What the scripture library hands the text view of an opened scripture: the content area to
// fill, the scripture's category, name and content. Returns the view it made (owned by `area`),
// or none when no text view is connected.
using StudyOpenTextScripture =
    std::function<QWidget*(QWidget* area, const QString& category, const QString& name, const QJsonObject& content)>;

// The one text view the library uses; empty until the view is connected.
StudyOpenTextScripture& studyOpenTextScripture();

} // namespace zelvora
