# Run with -DROOT=<source dir>: fails unless every include of another
# family's header in functions/ is one of the pairs below, where one
# function is built on another.
cmake_minimum_required(VERSION 3.25)

set(allowed
  "fir/windowed_sinc.cpp -> windows/windows.h"
  "rate/multirate.cpp -> fir/lowpass.h"
  "spectral/spectral_engine.cpp -> windows/windows.h"
  "spectral/stft.cpp -> windows/windows.h")
file(GLOB_RECURSE sources RELATIVE ${ROOT}/functions ${ROOT}/functions/*.cpp ${ROOT}/functions/*.h)
set(found "")
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" family ${source})
  file(STRINGS ${ROOT}/functions/${source} lines REGEX "^#include \"functions/")
  foreach(line ${lines})
    string(REGEX REPLACE "^#include \"functions/([^\"]+)\".*" "\\1" header ${line})
    string(REGEX MATCH "^[^/]+" other ${header})
    if(NOT other STREQUAL family)
      list(APPEND found "${source} -> ${header}")
    endif()
  endforeach()
endforeach()
foreach(pair ${found})
  if(NOT pair IN_LIST allowed)
    message(SEND_ERROR "cross-family include not allowed: ${pair}")
  endif()
endforeach()
foreach(pair ${allowed})
  if(NOT pair IN_LIST found)
    message(SEND_ERROR "allowed include no longer made (update the list): ${pair}")
  endif()
endforeach()
