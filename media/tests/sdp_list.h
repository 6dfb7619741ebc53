#ifndef ZN_MEDIA_TESTS_SDP_LIST_H
#define ZN_MEDIA_TESTS_SDP_LIST_H

#include "sdp/znsdpparse.h"

#include <string>
#include <vector>

// The SDP messages of a descriptor, parsed from texts by the project's parser:
// what a media session is set up from.
class SdpList {
public:
    explicit SdpList(const std::vector<std::string>& texts)
    {
        znSdpMsgListConstructA(&list_, &znDefaultAlloc);
        for (const std::string& text : texts) {
            ZnSdpMsg msg;
            uint32_t consumed = 0;
            int32_t status = 0;
            ok_ = ok_ && znSdpMsgConstructParse(&msg, text.c_str(), &consumed, &status) != nullptr;
            if (ok_) {
                znSdpMsgListAddElement(&list_, &msg);
                znSdpMsgDestruct(&msg);
            }
        }
    }
    ~SdpList() { znSdpMsgListDestruct(&list_); }
    SdpList(const SdpList&) = delete;
    SdpList& operator=(const SdpList&) = delete;
    ZnSdpMsgList* get() { return &list_; }
    ZnSdpMsg* at(uint32_t i) { return znSdpMsgListGetElement(&list_, i); }
    bool ok() const { return ok_; }

private:
    ZnSdpMsgList list_;
    bool ok_ = true;
};

#endif
