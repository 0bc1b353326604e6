# Precompiled headers: the Qt, standard library (and, for tests, GoogleTest)
# headers nearly every file includes are parsed once per build instead of
# once per file. Two hosts compile them; every other target reuses a host's
# precompiled header (REUSE_FROM), chosen by what it links:
#   orbit_test_pch   targets that link GoogleTest and our platform layer
#   orbit_pch        the other targets that link our platform layer
# Targets that link neither (the camera SDK, the emulator, the runtime-loaded
# modules), or that set DISABLE_PRECOMPILE_HEADERS, compile as before. A host links exactly the Qt modules the platform
# layer hands on, so its compiler flags and Qt macros are the ones of the
# targets that reuse it; GCC would otherwise ignore the precompiled header
# (-Winvalid-pch says so) and the build would only be slower, not wrong.
# QtTest is left out, and the test host does not link it: Qt defines
# QT_TESTCASE_BUILDDIR to each test's own folder, and GCC reuses a precompiled
# header only where every macro it was built with has the same value.

set(orbit_pch_headers
    <algorithm> <atomic> <chrono> <cmath> <cstdint> <functional> <map> <memory>
    <mutex> <optional> <string> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QEvent>
    <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList>
    <QMetaType> <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl>
    <QUrlQuery> <QVariant> <QVariantMap>
    <QColor> <QImage> <QPainter> <QPainterPath> <QMouseEvent>
    <QApplication> <QLabel> <QLineEdit> <QPushButton> <QTextEdit> <QVariantAnimation>
    <QWidget>
    <QNetworkAccessManager> <QNetworkReply>)

set(orbit_pch_qt Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::Concurrent Qt6::Svg)

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch/pch.cpp CONTENT "// The precompiled headers' host.\n")

add_library(orbit_pch OBJECT ${CMAKE_BINARY_DIR}/pch/pch.cpp)
target_link_libraries(orbit_pch PRIVATE ${orbit_pch_qt})
target_precompile_headers(orbit_pch PRIVATE ${orbit_pch_headers})

add_library(orbit_test_pch OBJECT ${CMAKE_BINARY_DIR}/pch/pch.cpp)
target_link_libraries(orbit_test_pch PRIVATE ${orbit_pch_qt} GTest::gtest)
target_precompile_headers(orbit_test_pch PRIVATE ${orbit_pch_headers} <gtest/gtest.h>)
set_target_properties(orbit_pch orbit_test_pch PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)

# orbit_reuse_precompiled_headers(<dir>...): the targets of those folders
# reuse the host that fits them.
function(orbit_reuse_precompiled_headers)
    foreach(dir IN LISTS ARGN)
        orbit_targets_below(${dir} targets)
        foreach(t IN LISTS targets)
            get_target_property(type ${t} TYPE)
            if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
               OR t STREQUAL "orbit_pch" OR t STREQUAL "orbit_test_pch")
                continue()
            endif()
            get_target_property(disabled ${t} DISABLE_PRECOMPILE_HEADERS)
            if(disabled)
                continue()
            endif()
            orbit_target_reaches(${t} platform qt)
            if(NOT qt)
                continue()
            endif()
            orbit_target_reaches(${t} GTest::gtest gtest)
            if(gtest)
                target_precompile_headers(${t} REUSE_FROM orbit_test_pch)
            else()
                target_precompile_headers(${t} REUSE_FROM orbit_pch)
            endif()
        endforeach()
    endforeach()
endfunction()
