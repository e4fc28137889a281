# SPDX-License-Identifier: MIT
include(CMakeFindDependencyMacro)
find_dependency(cur_hash 1.0)
include("${CMAKE_CURRENT_LIST_DIR}/parent_targets.cmake")
