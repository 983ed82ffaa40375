# The program's cross build: Qt's own toolchain file for the Windows Qt
# (which loads toolchain.cmake), and the other Windows libraries' folders as
# roots to find packages and libraries in. The folders come from the
# environment (build-program.sh), which CMake's test compiles see too.
set(QT_CHAINLOAD_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/toolchain.cmake)
include($ENV{DORIX_WINDOWS_QT}/lib/cmake/Qt6/qt.toolchain.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH $ENV{DORIX_WINDOWS_MOSQUITTO})
