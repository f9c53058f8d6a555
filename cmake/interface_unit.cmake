# Run by the build for one interface file after qmlcachegen compiled it:
# checks the unit's name and adds the SHA-1 of the source it was compiled
# from, which the executable compares with the file it is asked to load.
#   cmake -DSOURCE=<file> -DCOMPILED=<qmlcachegen's output> -DNAME=<unit name> -DOUTPUT=<file> -P interface_unit.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${COMPILED}" code)
string(FIND "${code}" "namespace ${NAME} {" at)
if(at EQUAL -1)
  message(FATAL_ERROR "qmlcachegen named the unit of ${SOURCE} otherwise than ${NAME}")
endif()
file(SHA1 "${SOURCE}" sha1)
string(APPEND code "namespace QmlCacheGeneratedCode {\nnamespace ${NAME} {\n"
                   "extern const char sourceSha1[];\nextern const char sourceSha1[] = \"${sha1}\";\n}\n}\n")
file(WRITE "${OUTPUT}" "${code}")
file(REMOVE "${COMPILED}")
