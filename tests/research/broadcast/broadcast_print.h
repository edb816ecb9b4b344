#pragma once

#include <QChar>
#include <QString>
#include <ostream>

// Failure messages name the text of a case.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
inline std::ostream& operator<<(std::ostream& os, QChar c) { return os << QString(c).toStdString(); }
