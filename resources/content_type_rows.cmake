# Turns mime.types into the built-in content-type rows (a C++ source).
#   cmake -DINPUT=mime.types -DOUTPUT=ContentTypeRows.cpp -P content_type_rows.cmake
#
# Each line of the list is "type<tabs>extensions" or a bare type.  A row
# written with a blank instead of tabs keeps its extensions inside the type
# text; the lookup splits those at the first blank.  Our own rows then differ
# from the list in four places, applied below; the script stops if a row it
# edits is missing, so a new version of the list cannot slip through unseen.

cmake_minimum_required(VERSION 3.25)

if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "content_type_rows.cmake: INPUT and OUTPUT are required")
endif()

set(octet_row "application/octet-stream bin dms lha lrf lzh so iso dmg dist distz pkg bpk dump elc deploy")
set(pptx_row "application/vnd.openxmlformats-officedocument.presentationml.presentation pptx")

file(STRINGS "${INPUT}" lines)
set(body "")
set(edits_done "")
foreach(line IN LISTS lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(FIND "${line}" "\t" tab)
  if(tab EQUAL -1)
    set(type "${line}")
    set(extensions "")
  else()
    string(SUBSTRING "${line}" 0 ${tab} type)
    string(SUBSTRING "${line}" ${tab} -1 extensions)
    string(STRIP "${extensions}" extensions)
  endif()

  # Apple script and partial disk images are plain bytes to us.
  if(type STREQUAL octet_row)
    string(APPEND type " scpt dmgpart")
    list(APPEND edits_done octet)
  # The presentation row is an ordinary one, unlike its neighbours in the list.
  elseif(type STREQUAL pptx_row)
    set(type "application/vnd.openxmlformats-officedocument.presentationml.presentation")
    set(extensions "pptx")
    list(APPEND edits_done pptx)
  # m4v is an MPEG-4 video; its own vendor type keeps no extension.
  elseif(type STREQUAL "video/mp4")
    string(APPEND extensions " m4v")
    list(APPEND edits_done mp4)
  elseif(type STREQUAL "video/x-m4v")
    set(extensions "")
    list(APPEND edits_done x-m4v)
  endif()

  # The text goes into C++ string literals as it is.
  if(NOT "${type} ${extensions}" MATCHES "^[A-Za-z0-9._+/ -]+$")
    message(FATAL_ERROR "content_type_rows.cmake: unexpected characters in: ${line}")
  endif()
  if(extensions STREQUAL "")
    string(APPEND body "    {u\"${type}\", nullptr},\n")
  else()
    string(APPEND body "    {u\"${type}\", u\"${extensions}\"},\n")
  endif()
endforeach()

foreach(edit octet pptx mp4 x-m4v)
  if(NOT edit IN_LIST edits_done)
    message(FATAL_ERROR "content_type_rows.cmake: the row edited as '${edit}' is not in ${INPUT}")
  endif()
endforeach()

set(text "// Generated from resources/mime.types by resources/content_type_rows.cmake.\n")
string(APPEND text "#include \"helpers/ContentTypeRows.h\"\n\n")
string(APPEND text "const ContentTypeRow kContentTypeRows[] = {\n${body}    {nullptr, nullptr},\n};\n")
# Rewriting an unchanged file would rebuild its dependants for nothing.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)
