# Fails unless the Windows program EXE carries a version resource for
# VERSION (major.minor.patch): the fixed file information with that file and
# product version, and the strings that Explorer shows.
cmake_minimum_required(VERSION 3.25)
file(READ ${EXE} hex HEX)

# Hex digits of a 32-bit little-endian number.
function(le32_hex out value)
  math(EXPR b0 "(${value}) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR b1 "((${value}) >> 8) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR b2 "((${value}) >> 16) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR b3 "((${value}) >> 24) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
  set(digits "")
  foreach(b ${b0} ${b1} ${b2} ${b3})
    string(SUBSTRING "${b}" 2 -1 b)
    string(LENGTH "${b}" n)
    if(n EQUAL 1)
      set(b "0${b}")
    endif()
    string(APPEND digits "${b}")
  endforeach()
  set(${out} "${digits}" PARENT_SCOPE)
endfunction()

# Hex digits of TEXT (ASCII) in UTF-16LE, as resource strings are stored.
function(utf16_hex out text)
  string(HEX "${text}" ascii)
  string(REGEX REPLACE "(..)" "\\100" wide "${ascii}")
  set(${out} "${wide}" PARENT_SCOPE)
endfunction()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
# VS_FIXEDFILEINFO: signature, structure version, then the file version
# (major.minor, patch.0) and the product version, the same.
le32_hex(ms "(${major} << 16) | ${minor}")
le32_hex(ls "${patch} << 16")
set(fixed "bd04effe00000100${ms}${ls}${ms}${ls}")
if(NOT hex MATCHES "${fixed}")
  message(FATAL_ERROR "${EXE}: no fixed version information for ${VERSION}")
endif()

foreach(pair "FileDescription|datl2txt - converts datl.bin into dat.txt"
             "FileVersion|${VERSION}" "ProductName|datl2txt" "ProductVersion|${VERSION}"
             "OriginalFilename|datl2txt.exe")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 key)
  list(GET pair 1 value)
  utf16_hex(key_hex "${key}")
  utf16_hex(value_hex "${value}")
  # The key, its terminator, padding to 4 bytes, then the value.
  if(NOT hex MATCHES "${key_hex}0000(0000)?${value_hex}0000")
    message(FATAL_ERROR "${EXE}: version resource lacks ${key} \"${value}\"")
  endif()
endforeach()
message(STATUS "${EXE}: version resource for ${VERSION} present")
