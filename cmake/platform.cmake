# Platform code: every folder of src/platform/ except media holds one implementation per system,
# told apart by the file name (name_posix.cpp, name_win32.cpp); the one for the target is built.
function(tarvik_platform_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The store's file layer: plain C++, no Qt, so it also builds with a bare cross compiler.
tarvik_platform_sources(PLATFORM_FILE_SOURCES src/platform/file)
add_library(platform_file STATIC ${PLATFORM_FILE_SOURCES})
target_include_directories(platform_file PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_features(platform_file PUBLIC cxx_std_20)
if(WIN32)
  target_compile_definitions(platform_file PRIVATE UNICODE _UNICODE)
endif()
