# Sanitizers for `make test-sanitize`, and the usual hardening of an installed program otherwise.
option(TARVIK_HARDENING "Harden Release and RelWithDebInfo builds (stack protector, fortified calls, full RELRO)" ON)
if(TARVIK_SANITIZE)
  if(MSVC)
    add_compile_options(/fsanitize=address)
  else()
    # Halting: the first report ends the process, so a test cannot pass over it.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
elseif(TARVIK_HARDENING AND NOT WIN32 AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  # Fortified libc calls need optimisation, which these two build types have; the sanitizers
  # replace the same calls, so the two never go together.
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
