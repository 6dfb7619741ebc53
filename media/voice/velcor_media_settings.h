#ifndef ZN_MEDIA_VOICE_VELCOR_MEDIA_SETTINGS_H
#define ZN_MEDIA_VOICE_VELCOR_MEDIA_SETTINGS_H

#include "media/voice/velcor_media_addr.h"
#include "media/voice/velcor_media_codec.h"

#include <memory>

// One configuration in force, whole: the configuration record and what the
// media layer builds from it, the codec table and the local media address
// with its RTP and RTCP records and ports (the jitter defaults are read
// from the record). Each part is built aside and the parts are put in force
// together, in one step under one lock, and nobody writes one in force: a
// thread reads the configuration it holds, or the one in force when it
// holds none.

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

// The parts built from a configuration, for a step to put in force.
std::shared_ptr<const velcor_media_codec_table> velcor_media_codecs_build(const velcor_config* config);
std::shared_ptr<const velcor_media_local> velcor_media_local_build(const velcor_config* config);

// Puts the record in force with the codec table and the address record
// built from it, in one step.
void velcor_media_reconfigure(std::shared_ptr<const velcor_config> config);
// Put one part in force, the others staying: the media start, and a test
// that builds its own parts.
void velcor_media_put_config(std::shared_ptr<const velcor_config> config);
void velcor_media_put_codecs(std::shared_ptr<const velcor_media_codec_table> table);
void velcor_media_put_local(std::shared_ptr<const velcor_media_local> local);

// The record in force, whatever the thread holds: what a writer changes a
// copy of. Never null (a cleared record before one is put in force). The
// record the thread reads is velcor_media_active_config's.
std::shared_ptr<const velcor_config> velcor_media_config_in_force();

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

// While one lives, its thread reads the configuration (record, codec table,
// address record) that was in force when the thread's outermost hold
// began, whatever is put in force meanwhile: everything one request reads,
// a check and the act it guards included, comes from one configuration,
// and what it points into stays alive. Given a kept table (not null), a
// hold reads that table instead while it lives, inside another hold too
// (what a call opens reads the call's table whoever holds around it); the
// table read before comes back when it ends.
class velcor_media_hold {
public:
    velcor_media_hold();
    explicit velcor_media_hold(const velcor_media_codecs_kept* codecs);
    ~velcor_media_hold();
    velcor_media_hold(const velcor_media_hold&) = delete;
    velcor_media_hold& operator=(const velcor_media_hold&) = delete;

private:
    bool outermost_;
    bool kept_;
    std::shared_ptr<const velcor_media_codec_table> before_;  // the table read before a kept one
};

#endif
