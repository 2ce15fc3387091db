# cmake -DOUT=<header> -P BuildDate.cmake, run at every build: writes the day of the build into OUT
# as VELUTRA_BUILD_DATE. A reproducible build gives the commit's day through SOURCE_DATE_EPOCH
# (string(TIMESTAMP) honours it). The header changes only when the day does, so an unchanged day
# rebuilds nothing, and a build on a later day never keeps an earlier one's date.
string(TIMESTAMP day "%Y-%m-%d" UTC)
file(CONFIGURE OUTPUT "${OUT}" CONTENT "#pragma once\n#define VELUTRA_BUILD_DATE \"${day}\"\n" @ONLY)
