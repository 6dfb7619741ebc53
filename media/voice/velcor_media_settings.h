#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_SETTINGS_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_SETTINGS_H

#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_codec.h"

#include <memory>

// What the media layer builds from a configuration: the codec table, and the
// local media address with its RTP and RTCP records and ports. Each is built
// aside and put in force whole, in one step, and nobody writes one in force:
// a thread reads the one it holds, or the one in force when it holds none.

struct velcor_media_codec_table {
    velcor_media_codec entries[VELCOR_MEDIA_CODECS];
};

struct velcor_media_local {
    char address[128];  // host_media_addr, empty for none
    char host[128];     // host_addr, empty for none
    velcor_media_sockaddr rtp;
    velcor_media_sockaddr rtcp;
    uint32_t rtp_port;
    int32_t rtp_count;
};

void velcor_media_put_codecs(std::shared_ptr<const velcor_media_codec_table> table);
void velcor_media_put_local(std::shared_ptr<const velcor_media_local> local);

// The table and the address record the thread reads: those it holds, else
// those in force, which the thread keeps until its next read of the same
// kind outside a hold. An entry kept across another read needs a hold.
const velcor_media_codec_table& velcor_media_codecs_read();
const velcor_media_local& velcor_media_local_read();

// A codec table kept by what outlives a request (a call's link): the table
// the thread reads when kept, alive until released. Release takes null.
struct velcor_media_codecs_kept;
velcor_media_codecs_kept* velcor_media_codecs_keep();
void velcor_media_codecs_release(velcor_media_codecs_kept* kept);

// While one lives, its thread reads the codec table and the address record
// that were in force when the thread's outermost hold began, whatever is put
// in force meanwhile: everything one request reads comes from one
// configuration, and what it points into stays alive. Given a kept table
// (not null), an outermost hold reads that table instead.
class velcor_media_hold {
public:
    velcor_media_hold();
    explicit velcor_media_hold(const velcor_media_codecs_kept* codecs);
    ~velcor_media_hold();
    velcor_media_hold(const velcor_media_hold&) = delete;
    velcor_media_hold& operator=(const velcor_media_hold&) = delete;

private:
    bool outermost_;
};

#endif
