# The class library in layers, one static library per subsystem:
#
#     core <- configfiles <- common <- results
#                                    <- security
#
# (the front end in app/ sits on top and may use every layer). A layer may
# include the headers of its own layer and of the layers below it, and nothing
# else: each layer's sources are compiled with an include folder that holds
# only those headers, so an upward include fails to compile.
#
# All public headers live in inc/. A header belongs to the layer whose folder
# holds the source of the same name (case ignored); the few headers without
# such a source are listed below. A header that belongs to no layer stops the
# configuration: add it to the list of its layer.

set(QV_LAYERS core configfiles common results security)

set(QV_LAYER_BELOW_core "")
set(QV_LAYER_BELOW_configfiles core)
set(QV_LAYER_BELOW_common configfiles core)
set(QV_LAYER_BELOW_results common configfiles core)
set(QV_LAYER_BELOW_security common configfiles core)

# Headers with no source of their own name.
set(QV_HEADERS_core CTxtTransformer link_number_table locker qv_error_codes qv_xml_namespace)
set(QV_HEADERS_configfiles)
set(QV_HEADERS_common CProcessAccountant COMPUTER_ADDRESS DATABASE_STRUCT PARSE_RULE_PLUS TAXONOMY_RULES
    mailit quelto_utils qv_mmapfile qv_nodelist qv_uniqueTaskID)
set(QV_HEADERS_results multiBuf qv_proteinSortByAccessionCriterion qv_sortByKeyCriterion qv_unassignedSortBy)
set(QV_HEADERS_security qv_session qv_strXML qv_XMLElement qv_XMLErrorReporter qv_XMLInitializer
    qv_XMLMemHandler qv_XMLRecordset qv_XMLstr)

# The layer of each source base name, lower case.
foreach(layer ${QV_LAYERS})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
    set(QV_LAYER_SOURCES_${layer} ${srcs})
    foreach(src ${srcs})
        get_filename_component(stem ${src} NAME_WE)
        string(TOLOWER ${stem} stem)
        set(QV_SOURCE_LAYER_${stem} ${layer})
    endforeach()
endforeach()

# One folder of links per layer, holding that layer's headers.
set(QV_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layer-include)
file(REMOVE_RECURSE ${QV_LAYER_INCLUDE_ROOT})
file(GLOB QV_PUBLIC_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/inc/*.h)
foreach(header ${QV_PUBLIC_HEADERS})
    get_filename_component(stem ${header} NAME_WE)
    get_filename_component(name ${header} NAME)
    string(TOLOWER ${stem} lower)
    set(layer "")
    foreach(candidate ${QV_LAYERS})
        if(stem IN_LIST QV_HEADERS_${candidate})
            set(layer ${candidate})
        endif()
    endforeach()
    if(NOT layer AND DEFINED QV_SOURCE_LAYER_${lower})
        set(layer ${QV_SOURCE_LAYER_${lower}})
    endif()
    if(NOT layer)
        message(FATAL_ERROR "inc/${name} belongs to no layer: it has no source of its own name in "
                            "${QV_LAYERS}; add it to QV_HEADERS_<layer> in cmake/QvLayers.cmake")
    endif()
    file(MAKE_DIRECTORY ${QV_LAYER_INCLUDE_ROOT}/${layer})
    file(CREATE_LINK ${header} ${QV_LAYER_INCLUDE_ROOT}/${layer}/${name} SYMBOLIC)
endforeach()

# One static library per layer, linking the layer right below it (and so, in
# turn, every lower one) in layer order. The layers pass no include folder on
# to what links them: a layer above would otherwise see every header.
foreach(layer ${QV_LAYERS})
    add_library(quelto_${layer} STATIC ${QV_LAYER_SOURCES_${layer}})
    file(MAKE_DIRECTORY ${QV_LAYER_INCLUDE_ROOT}/${layer})
    target_include_directories(quelto_${layer} PRIVATE ${QV_LAYER_INCLUDE_ROOT}/${layer})
    foreach(below ${QV_LAYER_BELOW_${layer}})
        target_include_directories(quelto_${layer} PRIVATE ${QV_LAYER_INCLUDE_ROOT}/${below})
    endforeach()
    if(QV_LAYER_BELOW_${layer})
        list(GET QV_LAYER_BELOW_${layer} 0 below)
        target_link_libraries(quelto_${layer} PUBLIC quelto_${below})
    endif()
endforeach()

# The one library that programs and tests link: every layer, in layer order,
# and every header in its one folder.
add_library(quelto INTERFACE)
target_include_directories(quelto INTERFACE ${CMAKE_SOURCE_DIR}/inc)
target_link_libraries(quelto INTERFACE quelto_results quelto_security)
