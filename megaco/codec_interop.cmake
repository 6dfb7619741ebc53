# The codec against an independent H.248 implementation: messages built by
# its encoders must keep their meaning through our parser and encoder.
zn_add_tests(zn_megaco_codec_interop_tests DIR tests/codec_interop LABEL interop LINKS zn_megaco_codec zn_testing)
if(TARGET zn_megaco_codec_interop_tests)
  target_compile_definitions(zn_megaco_codec_interop_tests PRIVATE
    ZN_CODEC_INTEROP_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/tests/codec_interop/h248_messages.escript")
endif()
