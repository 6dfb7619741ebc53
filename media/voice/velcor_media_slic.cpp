/*
 * Starts the SLIC library with the configured line count, line bitmap, sample size, codec and
 * event callback, and records which of the two lines failed. It then runs one thread that waits
 * with select on the library's descriptor and passes each event to libslic_handle_event. Shutdown
 * cancels and joins that thread before the library is shut down.
 */
#include "media/voice/velcor_media_slic.h"

#include "media/slic/libslic.h"
#include "media/voice/velcor_media_log.h"

#include <atomic>
#include <pthread.h>
#include <sys/select.h>

namespace {

// Never cleared: a line that failed to start stays unusable. Written by the
// start-up's thread while the requests' thread may read them already: each
// word is read whole.
std::atomic<int> g_failedLine0{0};
std::atomic<int> g_failedLine1{0};

pthread_t g_thread;
bool g_threadExists = false;
std::atomic<bool> g_threadRunning{false};

} // namespace

int tavgw_media_slic_init(const velcor_config* config)
{
    const velcor_config_slic& slic = config->slic;
    const libslic_params params{static_cast<uint32_t>(slic.number_of_lines),
                                static_cast<uint32_t>(slic.bitmap_of_lines), static_cast<uint32_t>(slic.sample_size),
                                slic.codec, slic.event_cb};
    uint32_t failed = 0;
    const int ret = libslic_init(&params, &failed);
    if (ret < 0) {
        if ((failed & 1u) != 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the  slic init  error line_id= %d", static_cast<int>(failed));
            g_failedLine0 = 1;
        }
        if ((failed & 2u) != 0) {
            g_failedLine1 = 2;
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the  slic init   error line_id = %d", static_cast<int>(failed));
        }
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in slic init ret=%d", ret);
    }
    // Start-up fails only when both lines failed; with one bad line the other stays in service.
    if (g_failedLine0 == 1 && g_failedLine1 == 2) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): the slic is error ");
        return -1;
    }
    // Without the event thread no line event would be handled, so the library started above is
    // shut down again.
    if (velcor_media_slic_init_event_thread() != 0) {
        libslic_shutdown();
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): error in slic init");
        return -1;
    }
    return 0;
}

int velcor_media_slic_init_event_thread()
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    const int rc = pthread_create(&g_thread, nullptr, tavgw_media_slic_event_thread_function, nullptr);
    if (rc == 0)
        g_threadExists = true;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): rc=%d", rc);
    return rc;
}

void* tavgw_media_slic_event_thread_function(void*)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ");
    const int fd = libslic_get_file_descriptor();
    g_threadRunning = true;
    // Cancelled only where it waits: a cancel inside the event handling
    // could leave the application's handler holding a lock.
    if (pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr) != 0) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to set thread cancel type");
        return nullptr;
    }
    // FD_SET is undefined for a descriptor outside 0 to FD_SETSIZE - 1, so such a descriptor ends
    // the thread.
    if (fd < 0 || fd >= FD_SETSIZE) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Error");
        return nullptr;
    }
    for (;;) {
        fd_set readable;
        fd_set exceptional;
        // The sets are rebuilt on each pass because select overwrites them; select has no timeout
        // and is a cancellation point, so a deferred cancel takes effect here.
        FD_ZERO(&readable);
        FD_ZERO(&exceptional);
        FD_SET(fd, &readable);
        FD_SET(fd, &exceptional);
        if (select(fd + 1, &readable, nullptr, &exceptional, nullptr) < 0) {
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): Error");
            return nullptr;
        }
        if (FD_ISSET(fd, &readable) || FD_ISSET(fd, &exceptional)) {
            int oldState = 0;
            // Cancellation is off while the library handles the event, so a cancel that arrives
            // meanwhile waits for the next select.
            pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &oldState);
            libslic_handle_event(fd);
            pthread_setcancelstate(oldState, nullptr);
        }
    }
}

int tavgw_media_slic_shutdown()
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Shutting down slic event thread");
    if (g_threadExists) {
        g_threadRunning = false;
        // Joining after the cancel ensures the thread has left its loop before libslic_shutdown
        // runs.
        pthread_cancel(g_thread);
        pthread_join(g_thread, nullptr);
        g_threadExists = false;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): Shutting down libslic");
    return libslic_shutdown();
}

int tavgw_media_slic_line_is_ok(int n)
{
    return n != g_failedLine0 && n != g_failedLine1 ? 1 : 0;
}
