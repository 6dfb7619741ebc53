#include "media/voice/velcor_media_settings.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::shared_ptr<const velcor_media_codec_table> g_codecs = std::make_shared<const velcor_media_codec_table>();
std::shared_ptr<const velcor_media_local> g_local = std::make_shared<const velcor_media_local>();

// The thread's hold, and what it read outside one.
thread_local bool t_holding = false;
thread_local std::shared_ptr<const velcor_media_codec_table> t_codecs;
thread_local std::shared_ptr<const velcor_media_local> t_local;

template <typename T>
void put(std::shared_ptr<const T>* slot, std::shared_ptr<const T> next)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        slot->swap(next);
    }
    // The one replaced goes with its last holder, outside the lock.
}

template <typename T>
std::shared_ptr<const T> load(const std::shared_ptr<const T>& slot)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return slot;
}

}  // namespace

void velcor_media_put_codecs(std::shared_ptr<const velcor_media_codec_table> table)
{
    put(&g_codecs, std::move(table));
}

void velcor_media_put_local(std::shared_ptr<const velcor_media_local> local)
{
    put(&g_local, std::move(local));
}

const velcor_media_codec_table& velcor_media_codecs_read()
{
    if (!t_holding)
        t_codecs = load(g_codecs);
    return *t_codecs;
}

const velcor_media_local& velcor_media_local_read()
{
    if (!t_holding)
        t_local = load(g_local);
    return *t_local;
}

struct velcor_media_codecs_kept {
    std::shared_ptr<const velcor_media_codec_table> table;
};

velcor_media_codecs_kept* velcor_media_codecs_keep()
{
    velcor_media_codecs_read();
    return new velcor_media_codecs_kept{t_codecs};
}

void velcor_media_codecs_release(velcor_media_codecs_kept* kept)
{
    delete kept;
}

velcor_media_hold::velcor_media_hold() : velcor_media_hold(nullptr) {}

velcor_media_hold::velcor_media_hold(const velcor_media_codecs_kept* codecs) : outermost_(!t_holding)
{
    if (!outermost_)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    t_codecs = codecs != nullptr ? codecs->table : g_codecs;
    t_local = g_local;
    t_holding = true;
}

velcor_media_hold::~velcor_media_hold()
{
    if (!outermost_)
        return;
    t_holding = false;
    t_codecs.reset();
    t_local.reset();
}
