# Objective-C++ over GNUstep Base (Foundation), for the Mac window layer.
#
# zq_objcxx(target): the target's .mm sources build as Objective-C++ with
# GNUstep's flags, the GNUstep headers as system headers (so -Werror holds on
# our own code only), and the target links GNUstep Base and the runtime.
#
# g++ builds it with -fobjc-call-cxx-cdtors, so C++ members of Objective-C
# objects are constructed and destroyed. clang builds it against the same GCC
# runtime (-fobjc-runtime=gcc) and that runtime's headers, which live in GCC's
# own include folder; only the objc/ folder of it is exposed, through a link
# in the build tree, so clang keeps its own built-in headers.
#
# Neither compiler offers @autoreleasepool or container literals here: use
# NSAutoreleasePool objects. An Objective-C exception does not unwind safely
# through g++'s Objective-C++ frames: check preconditions, never catch.

enable_language(OBJCXX)
set(CMAKE_OBJCXX_STANDARD 17)
set(CMAKE_OBJCXX_STANDARD_REQUIRED ON)
set(CMAKE_OBJCXX_EXTENSIONS OFF)

find_program(ZQ_GNUSTEP_CONFIG gnustep-config REQUIRED)
execute_process(COMMAND ${ZQ_GNUSTEP_CONFIG} --objc-flags OUTPUT_VARIABLE zq_objc_flags
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${ZQ_GNUSTEP_CONFIG} --base-libs OUTPUT_VARIABLE zq_base_libs
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
separate_arguments(zq_objc_flags UNIX_COMMAND "${zq_objc_flags}")
separate_arguments(zq_base_libs UNIX_COMMAND "${zq_base_libs}")

# Of gnustep-config's flags keep the defines, the code-generation switches and
# the header folders that exist; drop its dependency files, optimisation,
# debug and warning choices, which are the build's own.
set(zq_gs_defines "")
set(zq_gs_options "")
set(zq_gs_includes "")
foreach(flag ${zq_objc_flags})
  if(flag MATCHES "^-D(.+)$")
    list(APPEND zq_gs_defines ${CMAKE_MATCH_1})
  elseif(flag MATCHES "^-I(.+)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "." AND IS_DIRECTORY ${CMAKE_MATCH_1})
      list(APPEND zq_gs_includes ${CMAKE_MATCH_1})
    endif()
  elseif(flag MATCHES "^-(f|pthread)")
    list(APPEND zq_gs_options ${flag})
  endif()
endforeach()
set(zq_gs_libs "")
foreach(flag ${zq_base_libs})
  if(flag MATCHES "^-L(.+)$")
    if(IS_DIRECTORY ${CMAKE_MATCH_1})
      list(APPEND zq_gs_libs ${flag})
    endif()
  elseif(flag MATCHES "^-l" OR flag STREQUAL "-pthread")
    list(APPEND zq_gs_libs ${flag})
  endif()
endforeach()
list(REMOVE_DUPLICATES zq_gs_defines)
list(REMOVE_DUPLICATES zq_gs_includes)

if(CMAKE_OBJCXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND zq_gs_options -fobjc-call-cxx-cdtors)
elseif(CMAKE_OBJCXX_COMPILER_ID MATCHES "Clang")
  find_program(ZQ_GCC_FOR_OBJC NAMES gcc-12 gcc REQUIRED)
  execute_process(COMMAND ${ZQ_GCC_FOR_OBJC} -print-file-name=include OUTPUT_VARIABLE zq_gcc_include
    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT IS_DIRECTORY ${zq_gcc_include}/objc)
    message(FATAL_ERROR "No GCC Objective-C runtime headers in ${zq_gcc_include}/objc (gobjc-12)")
  endif()
  set(zq_objc_link ${CMAKE_BINARY_DIR}/objc-runtime-headers)
  file(MAKE_DIRECTORY ${zq_objc_link})
  file(CREATE_LINK ${zq_gcc_include}/objc ${zq_objc_link}/objc SYMBOLIC)
  list(APPEND zq_gs_includes ${zq_objc_link})
  list(APPEND zq_gs_options -fobjc-runtime=gcc)
else()
  message(FATAL_ERROR "Objective-C++ compiler ${CMAKE_OBJCXX_COMPILER_ID} is neither g++ nor clang++")
endif()

add_library(zq_gnustep_base INTERFACE)
target_compile_definitions(zq_gnustep_base INTERFACE "$<$<COMPILE_LANGUAGE:OBJCXX>:${zq_gs_defines}>")
target_compile_options(zq_gnustep_base INTERFACE "$<$<COMPILE_LANGUAGE:OBJCXX>:${zq_gs_options}>")
target_include_directories(zq_gnustep_base SYSTEM INTERFACE "$<$<COMPILE_LANGUAGE:OBJCXX>:${zq_gs_includes}>")
target_link_libraries(zq_gnustep_base INTERFACE ${zq_gs_libs})
message(STATUS "Objective-C++: ${CMAKE_OBJCXX_COMPILER} against GNUstep Base")

function(zq_objcxx target)
  target_link_libraries(${target} PUBLIC zq_gnustep_base)
endfunction()

# GNUstep's AppKit (gnustep-gui, with the cairo back end loaded at run time
# when the first window opens on an X display): for the Cocoa editor view.
find_library(ZQ_GNUSTEP_GUI gnustep-gui REQUIRED)
add_library(zq_gnustep_gui INTERFACE)
target_link_libraries(zq_gnustep_gui INTERFACE zq_gnustep_base ${ZQ_GNUSTEP_GUI})

function(zq_appkit target)
  target_link_libraries(${target} PUBLIC zq_gnustep_gui)
endfunction()

# The same AppKit loaded on first use instead (platform/mac/MacAppKit.h): the
# target compiles against its headers and links GNUstep Base only; the
# library is opened by its shared-object name.
execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${ZQ_GNUSTEP_GUI} OUTPUT_VARIABLE zq_gui_headers ERROR_QUIET)
if(zq_gui_headers MATCHES "SONAME +([^ \n]+)")
  set(ZQ_GNUSTEP_GUI_SONAME ${CMAKE_MATCH_1})
else()
  get_filename_component(ZQ_GNUSTEP_GUI_SONAME ${ZQ_GNUSTEP_GUI} REALPATH)
endif()
message(STATUS "AppKit on demand: ${ZQ_GNUSTEP_GUI_SONAME}")

function(zq_appkit_on_demand target)
  zq_objcxx(${target})
  target_compile_definitions(${target} PRIVATE ZQ_APPKIT_LIBRARY="${ZQ_GNUSTEP_GUI_SONAME}")
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
endfunction()
