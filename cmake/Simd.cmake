# Code for one instruction set is built one way: a source of its own, named
# after the set (FooAvx2.cpp, FooAvx512.cpp), compiled with that set's flags,
# and called only after KitSimd::Have (platform/kit/KIT_Simd.h) said yes.
# Whole files rather than target attributes, so that intrinsics and
# helpers need no mark of their own and every compiler sees the same code.
# Such a source defines nothing inline with external linkage (its helpers
# live in anonymous namespaces and it calls no inline function of the
# standard library): the linker keeps one copy of such a function for the
# whole program, and could keep the one built for the wider set.
#
#   zq_simd_sources(target AVX2 a.cpp ... AVX512 b.cpp ...)
#
# On x86-64 adds the sources with their flags and defines ZQ_SIMD_X86 for
# the target's own sources; elsewhere adds nothing, and the portable code
# runs alone.
function(zq_simd_sources target)
  cmake_parse_arguments(S "" "" "AVX2;AVX512" ${ARGN})
  if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    return()
  endif()
  target_sources(${target} PRIVATE ${S_AVX2} ${S_AVX512})
  set_source_files_properties(${S_AVX2} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
  set_source_files_properties(${S_AVX512} TARGET_DIRECTORY ${target}
                              PROPERTIES COMPILE_OPTIONS "-mavx512f;-mavx2;-mfma")
  target_compile_definitions(${target} PRIVATE ZQ_SIMD_X86)
endfunction()
