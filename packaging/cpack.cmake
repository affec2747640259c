# Read by cpack before each package it makes. Every time stamp in the
# packages is the release's, unless the caller has chosen its own.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_ACIDBASE_RELEASE_EPOCH})
endif()
