/*
 * Holds the configuration in force as three shared, immutable parts swapped under one mutex, and
 * gives each thread a snapshot of them in the thread-local t_read. Writers build a whole Settings,
 * or one part, aside and swap it in. Readers outside a hold copy the current part into t_read
 * under the lock. Inside a hold, which only the outermost velcor_media_hold sets up, they read
 * t_read without the lock until that hold ends.
 */
#include "media/voice/velcor_media_settings.h"

#include "media/voice/velcor_media_active.h"

#include <mutex>
#include <utility>

namespace {

// One configuration: its parts are replaced together, under the lock.
struct Settings {
    std::shared_ptr<const velcor_config> config;
    std::shared_ptr<const velcor_media_codec_table> codecs;
    std::shared_ptr<const velcor_media_local> local;
};

std::mutex g_mutex;
// Cleared parts before a configuration is put in force.
Settings g_inForce{std::make_shared<const velcor_config>(), std::make_shared<const velcor_media_codec_table>(),
                   std::make_shared<const velcor_media_local>()};

// The thread's hold, and what it read outside one.
thread_local bool t_holding = false;
thread_local Settings t_read;

void put(const Settings& next)
{
    // Swapping the copy in leaves the old configuration in replaced. Its parts are released when
    // replaced goes out of scope, so a destructor that frees a last reference never runs under
    // g_mutex.
    Settings replaced = next;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        std::swap(g_inForce, replaced);
    }
    // What was replaced goes with its last holder, outside the lock.
}

Settings load()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_inForce;
}

template <typename T>
void putPart(std::shared_ptr<const T> Settings::*part, std::shared_ptr<const T> next)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        (g_inForce.*part).swap(next);
    }
}

}  // namespace

void velcor_media_reconfigure(std::shared_ptr<const velcor_config> config)
{
    // Built aside, while the configuration before stays whole in force.
    Settings next{nullptr, velcor_media_codecs_build(config.get()), velcor_media_local_build(config.get())};
    next.config = std::move(config);
    put(next);
}

void velcor_media_put_config(std::shared_ptr<const velcor_config> config)
{
    putPart(&Settings::config, std::move(config));
}

void velcor_media_put_codecs(std::shared_ptr<const velcor_media_codec_table> table)
{
    putPart(&Settings::codecs, std::move(table));
}

void velcor_media_put_local(std::shared_ptr<const velcor_media_local> local)
{
    putPart(&Settings::local, std::move(local));
}

std::shared_ptr<const velcor_config> velcor_media_config_in_force()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_inForce.config;
}

std::shared_ptr<const velcor_config> velcor_media_active_config()
{
    return t_holding ? t_read.config : velcor_media_config_in_force();
}

const velcor_media_codec_table& velcor_media_codecs_read()
{
    // Outside a hold the thread replaces its own copy, so the returned reference stays valid until
    // this thread's next read of a table outside a hold.
    if (!t_holding) {
        std::lock_guard<std::mutex> lock(g_mutex);
        t_read.codecs = g_inForce.codecs;
    }
    return *t_read.codecs;
}

const velcor_media_local& velcor_media_local_read()
{
    if (!t_holding) {
        std::lock_guard<std::mutex> lock(g_mutex);
        t_read.local = g_inForce.local;
    }
    return *t_read.local;
}

struct velcor_media_codecs_kept {
    std::shared_ptr<const velcor_media_codec_table> table;
};

velcor_media_codecs_kept* velcor_media_codecs_keep()
{
    // This sets t_read.codecs to the table this thread reads now, the held one inside a hold, and
    // the kept object shares that table.
    velcor_media_codecs_read();
    return new velcor_media_codecs_kept{t_read.codecs};
}

void velcor_media_codecs_release(velcor_media_codecs_kept* kept)
{
    delete kept;
}

velcor_media_hold::velcor_media_hold() : velcor_media_hold(nullptr) {}

velcor_media_hold::velcor_media_hold(const velcor_media_codecs_kept* codecs)
    : outermost_(!t_holding), kept_(codecs != nullptr)
{
    // Only the outermost hold takes the snapshot; nested holds share it, so the whole request sees
    // one configuration.
    if (outermost_) {
        t_read = load();
        t_holding = true;
    }
    // A kept table replaces only the codecs, and only for this hold's life; the table it displaces
    // waits in before_.
    if (kept_)
        before_ = std::exchange(t_read.codecs, codecs->table);
}

velcor_media_hold::~velcor_media_hold()
{
    // This is restored before the outermost hold clears t_read, which requires holds to end in
    // reverse order of their start, as scopes do.
    if (kept_)
        t_read.codecs = std::move(before_);
    if (!outermost_)
        return;
    t_holding = false;
    t_read = Settings{};
}
