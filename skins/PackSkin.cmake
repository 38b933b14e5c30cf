# Packs skin folders into one ".ui" package (a zip archive). Run with the working directory as the
# scratch folder: cmake -DOUTPUT=<package> -DFOLDERS=<folder;...> -P PackSkin.cmake
# Every file of each folder goes in under its path relative to that folder; a later folder's file
# replaces an earlier one of the same path. Entries are sorted and dated 2000-01-01, so the same files
# always give the same package.
if(NOT OUTPUT OR NOT FOLDERS)
  message(FATAL_ERROR "PackSkin.cmake: give OUTPUT and FOLDERS")
endif()

file(GLOB old LIST_DIRECTORIES true "*")
if(old)
  file(REMOVE_RECURSE ${old})
endif()
foreach(folder IN LISTS FOLDERS)
  if(NOT IS_DIRECTORY "${folder}")
    message(FATAL_ERROR "PackSkin.cmake: no folder ${folder}")
  endif()
  file(COPY "${folder}/" DESTINATION ".")
endforeach()

file(GLOB_RECURSE entries RELATIVE "${CMAKE_CURRENT_BINARY_DIR}" "*")
list(SORT entries)
set(partial "${OUTPUT}.part")
file(ARCHIVE_CREATE OUTPUT "${partial}" PATHS ${entries} FORMAT zip MTIME "2000-01-01 00:00:00 UTC")
file(RENAME "${partial}" "${OUTPUT}")
