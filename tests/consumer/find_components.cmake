# find_package(planefit 1 ... COMPONENTS ...) against the installed package,
# and against the same package files in a prefix whose export has neither
# the batch nor the normals library (as on WebAssembly): each request must be
# found or refused as a user expects, and a refusal must name the component.
#   cmake -DPREFIX=<install prefix> -DLIBDIR=lib -DWORK=<scratch> -DGENERATOR=...
#         -DWITH_BATCH=ON|OFF -DWITH_NORMALS=ON|OFF -P find_components.cmake
set(project "${CMAKE_CURRENT_LIST_DIR}/components")
file(REMOVE_RECURSE "${WORK}")

# The prefix without the batch library: the installed package's own config
# and version files, with an export that defines planefit::planefit only.
set(no_batch "${WORK}/no-batch-prefix")
file(COPY "${PREFIX}/${LIBDIR}/cmake/planefit/planefitConfig.cmake"
          "${PREFIX}/${LIBDIR}/cmake/planefit/planefitConfigVersion.cmake"
     DESTINATION "${no_batch}/${LIBDIR}/cmake/planefit")
file(WRITE "${no_batch}/${LIBDIR}/cmake/planefit/planefitTargets.cmake"
     "add_library(planefit::planefit INTERFACE IMPORTED)\n")

# prefix ^ request ^ configure succeeds ^ text the output must have ('|' separates items)
set(cases
    "installed^REQUIRED|COMPONENTS|planefit^TRUE^planefit_planefit_FOUND=TRUE"
    "no-batch^REQUIRED|COMPONENTS|batch^FALSE^component batch (planefit::batch) is not in this install"
    "no-batch^REQUIRED|COMPONENTS|planefit|batch^FALSE^component batch (planefit::batch)"
    "no-batch^REQUIRED|COMPONENTS|planefit|OPTIONAL_COMPONENTS|batch^TRUE^planefit_batch_FOUND=FALSE|planefit_FOUND=1"
    "no-batch^REQUIRED^TRUE^target planefit::planefit"
    "no-batch^REQUIRED|COMPONENTS|normals^FALSE^component normals (planefit::normals) is not in this install"
    "no-batch^REQUIRED|OPTIONAL_COMPONENTS|normals^TRUE^planefit_normals_FOUND=FALSE|planefit_FOUND=1"
    "installed^REQUIRED|COMPONENTS|nosuch^FALSE^component nosuch is not one of planefit's components (planefit, batch, normals)"
    "installed^COMPONENTS|nosuch^TRUE^planefit_nosuch_FOUND=FALSE|planefit_FOUND=0")
if(WITH_BATCH)
    list(APPEND cases
        "installed^REQUIRED|COMPONENTS|batch^TRUE^planefit_batch_FOUND=TRUE|target planefit::batch"
        "installed^REQUIRED|COMPONENTS|batch|planefit^TRUE^planefit_batch_FOUND=TRUE|planefit_planefit_FOUND=TRUE"
        "installed^REQUIRED|OPTIONAL_COMPONENTS|batch^TRUE^planefit_batch_FOUND=TRUE|target planefit::batch")
else()
    list(APPEND cases
        "installed^REQUIRED|COMPONENTS|batch^FALSE^component batch (planefit::batch) is not in this install")
endif()
if(WITH_NORMALS)
    list(APPEND cases
        "installed^REQUIRED|COMPONENTS|normals^TRUE^planefit_normals_FOUND=TRUE|target planefit::normals"
        "installed^REQUIRED|COMPONENTS|normals|batch^TRUE^planefit_normals_FOUND=TRUE|planefit_batch_FOUND=TRUE")
else()
    list(APPEND cases
        "installed^REQUIRED|COMPONENTS|normals^FALSE^component normals (planefit::normals) is not in this install")
endif()

set(failures 0)
set(n 0)
foreach(case IN LISTS cases)
    string(REPLACE "^" ";" fields "${case}")
    list(GET fields 0 where)
    list(GET fields 1 request)
    list(GET fields 2 succeeds)
    list(GET fields 3 wanted)
    string(REPLACE "|" ";" request "${request}")
    string(REPLACE "|" ";" wanted "${wanted}")
    if(where STREQUAL "installed")
        set(prefix "${PREFIX}")
    else()
        set(prefix "${no_batch}")
    endif()
    math(EXPR n "${n} + 1")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -S "${project}" -B "${WORK}/${n}" -G "${GENERATOR}"
                "-DREQUEST=${request}" "-DCMAKE_PREFIX_PATH=${prefix}"
                -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(text "${out}${err}")
    # Error messages are wrapped at word boundaries: compare with single spaces.
    string(REGEX REPLACE "[ \t\r\n]+" " " flat "${text}")
    set(problems "")
    if(succeeds AND NOT rc EQUAL 0)
        string(APPEND problems " configure failed;")
    elseif(NOT succeeds AND rc EQUAL 0)
        string(APPEND problems " configure succeeded;")
    endif()
    foreach(line IN LISTS wanted)
        string(FIND "${flat}" "${line}" at)
        if(at EQUAL -1)
            string(APPEND problems " no '${line}';")
        endif()
    endforeach()
    list(JOIN request " " shown)
    if(problems)
        math(EXPR failures "${failures} + 1")
        message("FAIL find_package(planefit 1 ${shown}) in the ${where} prefix:${problems}\n${text}")
    else()
        message("ok   find_package(planefit 1 ${shown}) in the ${where} prefix")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures} of ${n} requests went wrong")
endif()
