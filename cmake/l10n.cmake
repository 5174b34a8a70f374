# Placeholder resource until the string tables exist; replaced by the localization build step.
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/cmake/l10n_tables.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/l10n_resources.qrc "<RCC><qresource prefix=\"/l10n\"></qresource></RCC>\n")
else()
  include(${CMAKE_SOURCE_DIR}/cmake/l10n_tables.cmake)
endif()
