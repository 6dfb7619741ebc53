# Conformance of the encoder's output with an independent H.248 decoder and
# with Wireshark's dissector, over the messages of the shared corpus.
zn_add_tests(zn_megaco_encoder_interop_tests DIR tests/encoder_interop LABEL interop LINKS zn_megaco_codec zn_testing)
zn_add_benchmark(zn_megaco_encoder_bench SOURCE bench/znmegacoencoder_bench.cpp LINKS zn_megaco_codec)
zn_add_fuzzer(zn_megaco_auth_fuzzer SOURCE fuzz/znmegacoauth_fuzzer.cpp LINKS zn_megaco_codec)
