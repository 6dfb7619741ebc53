#ifndef ZN_MDM_ZNMDMERROR_H
#define ZN_MDM_ZNMDMERROR_H

#include <cstdint>

// The error record a term-class callback fills when it fails. The stack hands
// every callback a cleared record and, on failure, answers the controller with
// the record's code and text where the callback set them, else its own.
constexpr uint32_t ZN_MDM_ERROR_TEXT_MAX = 80;

struct ZnMdmError {
    char text[ZN_MDM_ERROR_TEXT_MAX + 1];
    uint32_t code; // 0 = none
};

ZnMdmError* znMdmErrorConstruct(ZnMdmError* error);
// The text is copied, cut to 80 characters and always terminated; NULL is "".
void znMdmErrorSet(ZnMdmError* error, uint32_t code, const char* text);
const char* znMdmErrorGetText(const ZnMdmError* error);
uint32_t znMdmErrorGetCode(const ZnMdmError* error);
// Fills only what the record lacks, so a callback's own code and text win.
void znMdmErrorSetDefault(ZnMdmError* error, uint32_t code, const char* text);

// The stack's default error of each failing callback and lookup.
constexpr uint32_t ZN_MDM_ERR_UNKNOWN_PACKAGE = 440;
constexpr const char* ZN_MDM_TEXT_UNKNOWN_PACKAGE = "Unsupported or unknown Package";
constexpr uint32_t ZN_MDM_ERR_EVENT = 512;
constexpr const char* ZN_MDM_TEXT_EVENT = "Media Gateway unequipped to detect requested Event";
constexpr const char* ZN_MDM_TEXT_TERM_EVENT = "Termination unequipped to detect requested Event";
// 513 only for a signal the termination cannot generate at all (unknown to
// its class or package): a controller may stop asking for it.
constexpr uint32_t ZN_MDM_ERR_SIGNAL = 513;
constexpr const char* ZN_MDM_TEXT_SIGNAL = "Media Gateway unequipped to generate requested Signals";
// A parameter value the class cannot take (a caller-ID data block that does
// not decode): the controller may ask again with another value.
constexpr uint32_t ZN_MDM_ERR_PARAMETER_VALUE = 449;
constexpr const char* ZN_MDM_TEXT_PARAMETER_VALUE = "Unsupported or Unknown Parameter or Property Value";
// A start the device refused, of a signal the class does generate.
constexpr uint32_t ZN_MDM_ERR_DEVICE = 500;
constexpr const char* ZN_MDM_TEXT_SIGNAL_REFUSED = "Internal software failure in MG: the device refused the signal";
constexpr uint32_t ZN_MDM_ERR_NOT_IMPLEMENTED = 501;
constexpr const char* ZN_MDM_TEXT_NOT_IMPLEMENTED = "Not Implemented";
constexpr uint32_t ZN_MDM_ERR_STREAM = 500;
constexpr const char* ZN_MDM_TEXT_CREATE_STREAM = "Error creating Stream";
constexpr const char* ZN_MDM_TEXT_RELEASE_STREAM = "Error releasing stream";
constexpr const char* ZN_MDM_TEXT_MODIFY_STREAM = "Error modifying Stream";
// A refused request whose undo was refused too: what it names is not as it
// was before the request.
constexpr uint32_t ZN_MDM_ERR_NOT_PUT_BACK = 529;
constexpr const char* ZN_MDM_TEXT_NOT_PUT_BACK = "Internal hardware failure in MG: not put back as it was";
constexpr uint32_t ZN_MDM_ERR_TERM_STATE = 446;
constexpr const char* ZN_MDM_TEXT_TERM_STATE = "Error in Termination State";
constexpr uint32_t ZN_MDM_ERR_NO_DIGIT_MAP = 520;
constexpr const char* ZN_MDM_TEXT_NO_DIGIT_MAP = "Media Gateway does not have a digit map";
constexpr uint32_t ZN_MDM_ERR_HOOK_STATE = 540;
constexpr const char* ZN_MDM_TEXT_HOOK_STATE = "Unexpected initial hook state";

#endif
