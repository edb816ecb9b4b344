# Precompiled headers: the library headers that most batches include (Qt, the standard library,
# JSON, QCoro, GoogleTest) are parsed once per owner target into a .gch that every batch of the
# owner and of the targets that reuse it loads instead. Only headers from outside the project go
# in (but for the JSON library's wrapper and the two lists of compiled-once templates), so editing one of ours never rebuilds a
# precompiled header, and a batch's own includes still say what it uses (the headers below are
# include-guarded).
#
# The compiler cache keeps working across checkouts: the owner's .gch comes out of the cache when
# its compile hits, so the batches that load it hash to the same key too (the launcher in the top
# CMakeLists.txt sets the sloppiness this needs).
#
# A .gch is only used with the flags and definitions it was made with: test code, all at -O0, has one
# owner (the fuzz replays a second, with fewer headers), and the application library its own. At
# -O2 most of an application batch's time goes into generating code, but parsing the library
# headers was still about a seventh of it.

option(ZELVORA_PCH "Compile with precompiled library headers" ON)

# The library headers that most sources include, and three headers of ours: the JSON library less
# the inline string-literal operators that made every unit instantiate its parser
# (app/util/json_library.h), and the two that name the library templates compiled once instead of
# in every unit (app/util/library_instances.h, and tests/support/library_instances.h for test code);
# they change only when the library or those lists do.
set(ZELVORA_PCH_LIBRARIES
  <algorithm> <array> <chrono> <cmath> <functional> <memory> <optional> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QPointer>
  <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QJsonDocument>
  <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QToolButton>
  <QVBoxLayout> <QWidget>
  <QCoro/QCoroTask> ${CMAKE_SOURCE_DIR}/app/util/json_library.h
  ${CMAKE_SOURCE_DIR}/app/util/library_instances.h)
# Test code drives the same widgets through QTest under GoogleTest.
set(ZELVORA_PCH_TEST ${ZELVORA_PCH_LIBRARIES} <QSignalSpy> <QTemporaryDir> <QTest> <gtest/gtest.h>
  ${CMAKE_SOURCE_DIR}/tests/support/library_instances.h)
# The fuzz replays use QTest's event loop but not GoogleTest. Every unit that loads a header redoes
# the template instantiations its inline functions ask for (GCC defers them to the end of the unit),
# so a header nobody in the unit uses still costs: GoogleTest's were a tenth of a replay's compile.
set(ZELVORA_PCH_FUZZ ${ZELVORA_PCH_LIBRARIES} <QTest>)
# Each benchmark is one optimised source of its own: without a header of its own it parsed the whole
# library set again for every program.
set(ZELVORA_PCH_BENCH ${ZELVORA_PCH_LIBRARIES} <QTemporaryDir> <QTest> <benchmark/benchmark.h>)

# zelvora_pch_owner(<target> <header list variable>)
function(zelvora_pch_owner target list)
  if(ZELVORA_PCH)
    target_precompile_headers(${target} PRIVATE ${${list}})
  endif()
endfunction()

# zelvora_pch_reuse(<target> <owner>): the target's flags must be the owner's.
function(zelvora_pch_reuse target owner)
  if(ZELVORA_PCH)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
