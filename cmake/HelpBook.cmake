# cmake -DSOURCE=<pages> -DPICTURES=<pictures> -DSTAGE=<folder> -DBOOK=<kx.htb>
# -P HelpBook.cmake
#
# Makes the help book: the pages of SOURCE, where a page's mark
# <!--picture NAME--> becomes the picture NAME of PICTURES (the file
# NAME.png, NAME.jpg, or one whose name ends in _NAME) copied in beside the
# pages. A mark whose picture is not drawn yet shows nothing. The pages are
# zipped into BOOK.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/pictures)
file(GLOB pictures RELATIVE ${PICTURES} ${PICTURES}/*.png ${PICTURES}/*.jpg)
file(GLOB sources RELATIVE ${SOURCE} ${SOURCE}/*)
foreach(name IN LISTS sources)
  if(NOT name MATCHES "\\.html$")
    file(COPY ${SOURCE}/${name} DESTINATION ${STAGE})
    continue()
  endif()
  file(READ ${SOURCE}/${name} text)
  string(REGEX MATCHALL "<!--picture [A-Za-z0-9_]+-->" marks "${text}")
  foreach(mark IN LISTS marks)
    string(REGEX REPLACE "<!--picture ([A-Za-z0-9_]+)-->" "\\1" id "${mark}")
    set(found "")
    foreach(picture IN LISTS pictures)
      get_filename_component(stem ${picture} NAME_WE)
      if(stem STREQUAL id OR stem MATCHES "_${id}$")
        set(found ${picture})
        break()
      endif()
    endforeach()
    if(found)
      file(COPY ${PICTURES}/${found} DESTINATION ${STAGE}/pictures)
      string(REPLACE "${mark}" "<p><img src=\"pictures/${found}\" alt=\"\"></p>" text "${text}")
    else()
      string(REPLACE "${mark}\n" "" text "${text}")
      string(REPLACE "${mark}" "" text "${text}")
    endif()
  endforeach()
  file(WRITE ${STAGE}/${name} "${text}")
endforeach()
file(GLOB staged RELATIVE ${STAGE} ${STAGE}/*)
file(REMOVE ${BOOK})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${BOOK} --format=zip ${staged}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The help book ${BOOK} could not be written")
endif()
