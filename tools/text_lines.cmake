# qv_text_lines(FILE VAR): the file's lines as the list VAR. Semicolons would split CMake's lists,
# so in the lines they stand as ${semicolon} (a control character) until the text is put together.
string(ASCII 1 semicolon)
function(qv_text_lines file var)
  file(READ ${file} text)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()
