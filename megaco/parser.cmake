# The H.248 text parser: its sources are part of zn_megaco_codec (globbed from
# common/parser); here its interop tests, fuzz target and benchmark.
zn_add_tests(zn_megaco_parser_interop_tests DIR tests/parser_interop LABEL interop
             LINKS zn_megaco_codec zn_testing)
