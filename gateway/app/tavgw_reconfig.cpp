// The reread thread of the RECONFIG and WAN change indications.

#include "gateway/app/tavgw_reconfig.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/log/velcor_log.h"

namespace {

std::mutex mutex;
// Woken by work owed and by the stop.
std::condition_variable wake;
// Woken when the thread has nothing left and once the stop has joined it.
std::condition_variable idle;
// Everything below is read and written under the mutex.
std::thread thread;
bool serving = false;
bool stopping = false;
// Asked for and not yet taken by the thread.
uint32_t owed = 0;
// Taken by the thread: what the reread under way serves.
uint32_t taken = 0;
bool running = false;

// What follows a reread (or stands alone): the WAN move, then the update.
void followUp(uint32_t work)
{
    if ((work & TAVGW_RECONFIG_WAN) != 0) {
        MegacoGatewayDealWanAddrChg();
    }
    if ((work & TAVGW_RECONFIG_UPDATE) != 0) {
        MegacoGatewayUpdateEntityConfig();
    }
}

// As a try of the thread's reread begins, what was asked for during its
// pause is served by that read too.
void takeOwedAsTheReadBegins()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (running && thread.get_id() == std::this_thread::get_id()) {
        taken |= std::exchange(owed, 0u);
    }
}

void serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [] { return stopping || owed != 0; });
        if (stopping) {
            return;
        }
        taken = std::exchange(owed, 0u);
        running = true;
        if ((taken & TAVGW_RECONFIG_READ) != 0) {
            lock.unlock();
            tavgw_config_do_reconfigure();
            lock.lock();
        }
        const uint32_t work = std::exchange(taken, 0u);
        if (!stopping) {
            lock.unlock();
            followUp(work);
            lock.lock();
        }
        running = false;
        idle.notify_all();
    }
}

} // namespace

void tavgw_reconfig_start()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (serving) {
        return;
    }
    try {
        thread = std::thread(serve);
        serving = true;
        velcor_config_set_try_hook(takeOwedAsTheReadBegins);
    } catch (const std::system_error& error) {
        VELCOR_LOG_ERROR("unable to start the reread thread (%s): indications are handled as they arrive",
                         error.what());
    }
}

void tavgw_reconfig_stop()
{
    // Joined outside the mutex (the thread takes it to finish), so taken out
    // of the record the try hook reads under it: a try begun meanwhile, by
    // whatever thread, is no try of the thread stopping.
    std::thread stopped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!serving) {
            return;
        }
        stopping = true;
        stopped = std::move(thread);
    }
    wake.notify_all();
    // A reread waiting for its pause or for a readable file gives up.
    velcor_config_set_reads_stopped(1);
    stopped.join();
    velcor_config_set_reads_stopped(0);
    velcor_config_set_try_hook(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex);
        serving = false;
        stopping = false;
        owed = 0;
    }
    // A request waiting goes on only now: a read under way when the stop
    // came may still have put its record in force.
    idle.notify_all();
}

void tavgw_reconfig_owe(uint32_t work)
{
    if (work == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (serving) {
            owed |= work;
            wake.notify_one();
            return;
        }
    }
    if ((work & TAVGW_RECONFIG_READ) != 0) {
        tavgw_config_do_reconfigure();
    }
    followUp(work);
}

void tavgw_reconfig_wait_idle()
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [] { return !serving || (owed == 0 && !running); });
}
