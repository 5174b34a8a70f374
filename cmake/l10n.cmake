# String tables: every l10n/<code>.properties becomes a resource of core under ":/l10n/", and a
# build step checks that each table has exactly the keys of the English one.

file(GLOB L10N_TABLES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/l10n/*.properties)
list(SORT L10N_TABLES)

set(_l10n_qrc "<RCC>\n  <qresource prefix=\"/l10n\">\n")
foreach(_table IN LISTS L10N_TABLES)
  get_filename_component(_name ${_table} NAME)
  string(APPEND _l10n_qrc "    <file alias=\"${_name}\">${_table}</file>\n")
endforeach()
string(APPEND _l10n_qrc "  </qresource>\n</RCC>\n")
# Rewritten only when the list of tables changes, so that a configure run does not rebuild core.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/l10n_resources.qrc CONTENT "${_l10n_qrc}" @ONLY)

set(_l10n_stamp ${CMAKE_BINARY_DIR}/l10n_check.stamp)
add_custom_command(
  OUTPUT ${_l10n_stamp}
  COMMAND ${CMAKE_COMMAND} -DL10N_DIR=${CMAKE_SOURCE_DIR}/l10n -DSTAMP=${_l10n_stamp}
          -P ${CMAKE_SOURCE_DIR}/cmake/l10n_check.cmake
  DEPENDS ${L10N_TABLES} ${CMAKE_SOURCE_DIR}/cmake/l10n_check.cmake
  COMMENT "Checking the keys of the string tables"
  VERBATIM)
add_custom_target(l10n_check DEPENDS ${_l10n_stamp})
add_dependencies(core l10n_check)
