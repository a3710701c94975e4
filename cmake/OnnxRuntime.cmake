# ONNX Runtime is fetched by scripts/fetch_onnxruntime.sh into .deps/onnxruntime.
set(CORVANE_ORT_ROOT "${PROJECT_SOURCE_DIR}/.deps/onnxruntime" CACHE PATH "ONNX Runtime headers and library")
set(CORVANE_ORT_LIB_DIR "${CORVANE_ORT_ROOT}/lib")
if(NOT EXISTS "${CORVANE_ORT_ROOT}/include/onnxruntime_cxx_api.h" OR
   NOT EXISTS "${CORVANE_ORT_LIB_DIR}/libonnxruntime.so.1")
  message(FATAL_ERROR "ONNX Runtime not found in ${CORVANE_ORT_ROOT}; run scripts/setup.sh")
endif()
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_LOCATION "${CORVANE_ORT_LIB_DIR}/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1")
target_include_directories(onnxruntime SYSTEM INTERFACE "${CORVANE_ORT_ROOT}/include")
