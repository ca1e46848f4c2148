# Precompiled headers: the standard library, Qt and QCoro headers nearly every file of a large
# target includes, parsed once per target instead of once per file (or unity batch). Only
# headers from outside the project: a change to one of our own headers never rebuilds a
# precompiled header.
option(TOVIK_PCH "Precompile the common system headers of the large targets" ON)

set(TOVIK_PCH_HEADERS
    <algorithm> <array> <chrono> <cmath> <coroutine> <cstdint> <deque> <exception> <functional>
    <map> <memory> <optional> <set> <stdexcept> <string> <unordered_map> <utility> <variant>
    <vector>
    <QByteArray> <QDateTime> <QEvent> <QHash> <QList> <QLocale> <QMap> <QMouseEvent> <QPainter>
    <QPainterPath> <QPointer> <QRectF> <QSet> <QString> <QStringList> <QUrl> <QVBoxLayout>
    <QWidget>
    <qcoro/qcorotask.h>)

set(TOVIK_TEST_PCH_HEADERS
    <gtest/gtest.h>
    <QApplication> <QCoreApplication> <QDir> <QFile> <QTemporaryDir>)

# tovik_precompile_headers(target [TESTS]): TESTS adds GoogleTest and the test helpers' Qt headers.
function(tovik_precompile_headers target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT TOVIK_PCH)
    return()
  endif()
  set(headers ${TOVIK_PCH_HEADERS})
  if(ARG_TESTS)
    list(APPEND headers ${TOVIK_TEST_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
