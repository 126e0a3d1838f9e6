# The layers and what each may use: the one statement of the rule. The build
# refuses a library that links a layer its row does not name
# (qv_check_layer_links), tests/layers/check_includes.cmake refuses an
# include that does, and docs/architecture.md shows this table (the test
# layer_table_documented holds it to this file). Layers only point down.
#
# QV_LAYERS                 every layer but the modules', by its folder
# QV_LAYER_USES_<layer>     the layers it may use besides itself
# QV_LAYER_TARGETS_<layer>  its libraries and programs
# QV_MODULE_LAYER_USES      the row of every module's folder: a module folder
#                           (qv_our_module, cmake/our_modules.cmake) is a layer
#                           whose one library is the module's code
#
# "boundary" is the boundary headers of module/ (QV_BOUNDARY_HEADERS); the
# rest of module/ is the layer "module". Tests, benchmarks, fuzz targets and
# examples may reach any layer.
set(QV_LAYERS midi boundary module framework host song sdk tools/common tools/qvhost tools/qvvalidate)

set(QV_LAYER_USES_midi)
set(QV_LAYER_USES_boundary)
set(QV_LAYER_USES_module boundary)
set(QV_LAYER_USES_framework boundary)
set(QV_LAYER_USES_host boundary midi)
set(QV_LAYER_USES_song midi)
# The kit's build support, compiled into each author's module and its pin check.
set(QV_LAYER_USES_sdk boundary module framework host)
set(QV_LAYER_USES_tools/common)
set(QV_LAYER_USES_tools/qvhost boundary midi host song tools/common)
set(QV_LAYER_USES_tools/qvvalidate boundary midi host tools/common)

set(QV_LAYER_TARGETS_midi midi)
set(QV_LAYER_TARGETS_boundary boundary)
set(QV_LAYER_TARGETS_module module)
set(QV_LAYER_TARGETS_framework framework)
set(QV_LAYER_TARGETS_host host description)
set(QV_LAYER_TARGETS_song song)
set(QV_LAYER_TARGETS_sdk)
set(QV_LAYER_TARGETS_tools/common tool_common)
set(QV_LAYER_TARGETS_tools/qvhost qvhost_arpeggio qvhost_info qvhost_render qvhost_play qvhost_main qvhost)
set(QV_LAYER_TARGETS_tools/qvvalidate qvvalidate_checks qvvalidate_watch qvvalidate_no_watch qvvalidate)

set(QV_MODULE_LAYER_USES boundary module framework midi)
