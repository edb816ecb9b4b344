#pragma once

#include <QString>
#include <ostream>

// Lets failure messages name the text of a case: `EXPECT_…() << someQString`.
inline std::ostream& operator<<(std::ostream& os, const QString& s) {
    return os << s.toStdString();
}
