# The text encoder and the authentication header: the SDP bodies of Local and
# Remote go through the SDP encoder, and the header parser uses the lexical
# kit that the text parsers share.
target_link_libraries(zn_megaco_codec PUBLIC zn_sdp)
