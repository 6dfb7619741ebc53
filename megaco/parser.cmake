# The H.248 text parser: its sources are part of zn_megaco_codec (globbed from
# common/parser); here its interop tests, fuzz target and benchmark.
zn_add_tests(zn_megaco_parser_interop_tests DIR tests/parser_interop LABEL interop LINKS zn_megaco_codec zn_testing)

set(ZN_PARSER_SEEDS)
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/../shared/corpus/h248-v1/compact)
  set(ZN_PARSER_SEEDS ${PROJECT_SOURCE_DIR}/../shared/corpus/h248-v1/compact
                      ${PROJECT_SOURCE_DIR}/../shared/corpus/h248-v1/pretty)
endif()
zn_add_fuzzer(zn_megaco_parser_fuzzer SOURCE fuzz/parser_fuzz.cpp LINKS zn_megaco_codec SEEDS ${ZN_PARSER_SEEDS})

zn_add_benchmark(zn_megaco_parser_bench SOURCE bench/parser_bench.cpp LINKS zn_megaco_codec)
if(TARGET zn_megaco_parser_bench)
  target_compile_definitions(zn_megaco_parser_bench PRIVATE ZN_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
endif()
