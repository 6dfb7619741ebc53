# The H.248 stack engine: transactions, entities and the message edge.
zn_add_library(zn_megaco_stack DIRS common/transport LINKS zn_megaco_codec zn_core)
zn_add_tests(zn_megaco_stack_tests DIR tests/stack LABEL unit LINKS zn_megaco_stack zn_testing)
zn_add_tests(zn_megaco_stack_interop_tests DIR tests/stack_interop LABEL interop LINKS zn_megaco_stack zn_testing)
