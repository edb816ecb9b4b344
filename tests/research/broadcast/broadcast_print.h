#pragma once

#include "research/cards/cards_fixture.h"

#include <QChar>
#include <ostream>

// Failure messages name the character of a case.
inline std::ostream& operator<<(std::ostream& os, QChar c) { return os << QString(c).toStdString(); }
