# cmake -DINPUT=<metatypes.json> -DOUTPUT=<metatypes.json> -P qml_metatypes_bases.cmake
# Names each class's base as qmltyperegistrar can find it. Moc records a base
# as the source writes it: relative to the class's namespace (SectionGraph),
# a template (paint::quick_item<T>) or an alias of one (limiter_device_base).
# The registrar finds only fully qualified names of classes moc described, so
# the type description would lose the base, and qmllint every property a QML
# file sets on it (anchors, width, objectName). A relative name is qualified;
# a template or alias becomes the nearest base moc described.
cmake_minimum_required(VERSION 3.20)
file(READ ${INPUT} json)

set(template_bases
  "^paint::quick_item<" "zan::paint::quick_item_base"
  "_device_base$" "zan::qml::DeviceBase"
  "_list_base$" "QAbstractListModel"
  # It adds nothing QML reads.
  "^flux::event_loop_quick_item$" "QQuickItem")

# Every class moc described, by its qualified name.
string(REGEX MATCHALL "\"qualifiedClassName\": *\"[^\"]+\"" known "${json}")
list(TRANSFORM known REPLACE "^\"qualifiedClassName\": *\"([^\"]+)\"$" "\\1")

string(JSON files LENGTH "${json}")
math(EXPR last_file "${files} - 1")
foreach(f RANGE 0 ${last_file})
  string(JSON classes ERROR_VARIABLE none LENGTH "${json}" ${f} classes)
  if(none OR classes EQUAL 0)
    continue()
  endif()
  math(EXPR last_class "${classes} - 1")
  foreach(c RANGE 0 ${last_class})
    string(JSON bases ERROR_VARIABLE none LENGTH "${json}" ${f} classes ${c} superClasses)
    if(none OR bases EQUAL 0)
      continue()
    endif()
    string(JSON qualified GET "${json}" ${f} classes ${c} qualifiedClassName)
    string(REGEX REPLACE "::[^:]+$" "" scope "${qualified}")
    math(EXPR last_base "${bases} - 1")
    foreach(b RANGE 0 ${last_base})
      string(JSON base GET "${json}" ${f} classes ${c} superClasses ${b} name)
      set(found "")
      list(LENGTH template_bases rules)
      math(EXPR last_rule "${rules} - 1")
      foreach(r RANGE 0 ${last_rule} 2)
        math(EXPR t "${r} + 1")
        list(GET template_bases ${r} pattern)
        if(base MATCHES "${pattern}")
          list(GET template_bases ${t} found)
          break()
        endif()
      endforeach()
      # From the class's own namespace outwards, as the compiler looks it up.
      set(outer "${scope}")
      while(NOT found AND NOT base IN_LIST known AND NOT outer STREQUAL "")
        if("${outer}::${base}" IN_LIST known)
          set(found "${outer}::${base}")
        elseif(outer MATCHES "::")
          string(REGEX REPLACE "::[^:]+$" "" outer "${outer}")
        else()
          set(outer "")
        endif()
      endwhile()
      if(found)
        string(JSON json SET "${json}" ${f} classes ${c} superClasses ${b} name "\"${found}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

file(WRITE ${OUTPUT}.tmp "${json}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
