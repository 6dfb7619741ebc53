# The gateway side of the H.248 stack: the termination manager and its
# terminations, contexts, command processing, events and signals.
zn_add_library(zn_megaco_client DIRS client/termmgr
  LINKS zn_mdm zn_megaco_stack zn_megaco_codec zn_unitstate zn_core)
zn_add_tests(zn_megaco_client_termmgr_tests DIR tests/client_termmgr LABEL unit LINKS zn_megaco_client zn_testing)
zn_add_tests(zn_megaco_client_s1_tests DIR tests/client_s1 LABEL unit LINKS zn_megaco_client zn_testing)
zn_add_tests(zn_megaco_client_context_tests DIR tests/client_context LABEL unit LINKS zn_megaco_client zn_testing)
zn_add_tests(zn_megaco_client_context_interop_tests DIR tests/client_context/interop LABEL interop LINKS zn_megaco_client zn_testing)
zn_add_tests(zn_megaco_client_termmgr_interop_tests DIR tests/client_termmgr_interop LABEL interop
  LINKS zn_megaco_client zn_testing)
