#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "core/kernel/znlog.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/log/velcor_log.h"
#include "gateway/tests/velcor_xml_fixture.h"
#include "media/voice/velcor_media_settings.h"

namespace {

// Stops the thread that logs the line it waits for, inside its print (the
// log's lock held: the thread let go logs nothing meanwhile), until let go.
struct PauseAtLine {
    const char* wanted = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;

    static void print(const ZnLogRecord* record, void* data)
    {
        auto* self = static_cast<PauseAtLine*>(data);
        std::unique_lock<std::mutex> lock(self->mutex);
        if (self->reached || std::strstr(record->text, self->wanted) == nullptr)
            return;
        self->reached = true;
        self->changed.notify_all();
        self->changed.wait(lock, [self] { return self->released; });
    }
    bool waitReached()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Bounded by a reread of a small file on a loaded machine.
        return changed.wait_for(lock, std::chrono::seconds(60), [this] { return reached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
};

std::string fileWith(const char* address, const char* codec, int pt)
{
    return std::string("<config><logging><log_level>0</log_level></logging><host_media_addr>") + address +
           "</host_media_addr><media><codecs><codec><name>" + codec + "</name><payload_type>" + std::to_string(pt) +
           "</payload_type><status>1</status></codec></codecs></media></config>";
}

// What a hold reads: the record's address, the address record's and the
// codecs of the table.
struct Read {
    std::string record;
    std::string address;
    std::string codecs;
};

Read readHeld()
{
    const velcor_media_hold hold;
    Read read;
    const velcor_config_ref config = velcor_config_get_active();
    read.record = config->host_media_addr.ptr != nullptr ? config->host_media_addr.ptr : "";
    read.address = velcor_media_local_read().address;
    for (const velcor_media_codec& entry : velcor_media_codecs_read().entries) {
        if (entry.in_use == 1)
            read.codecs += std::string(entry.info.encoding_name.ptr, entry.info.encoding_name.len) + " ";
    }
    return read;
}

// A hold taken while a reread applies its file (paused as it builds the
// codec table of the new file) reads one configuration: record, address and
// codecs of the file before, or all of the file after.
TEST(ConfigReconfigure, AHoldTakenWhileARereadAppliesReadsOneConfiguration)
{
    const int32_t savedLevel = velcor_log_get_level();
    velcor_config_set_retry_pause_max(1);
    ZnLog own;
    ZnLog* log = znLogDefault();
    if (log == nullptr) {
        log = znLogConstruct(&own);
        znLogSetDefault(log);
    }
    const uint32_t savedMask = znLogSetMask(log, 0xFFFFFFFFu);
    TempDir dir;
    const std::string path = dir.file("velcor.xml", fileWith("192.0.2.1", "PCMU", 0));
    ASSERT_EQ(tavgw_config_init(path.c_str()), 0);
    tavgw_config_do_reconfigure();
    const Read before = readHeld();
    ASSERT_EQ(before.address, "192.0.2.1");
    ASSERT_EQ(before.codecs, "PCMU ");

    std::remove(path.c_str());
    dir.file("velcor.xml", fileWith("192.0.2.2", "PCMA", 8));
    PauseAtLine pause;
    pause.wanted = "PCMA enabled";
    ZnLogListener listener;
    znLogListenerConstruct(&listener, ZN_LOG_DEBUG, PauseAtLine::print, &pause);
    znLogAddListener(log, &listener);
    std::thread reread([] { tavgw_config_do_reconfigure(); });
    const bool reached = pause.waitReached();
    Read during;
    if (reached)
        during = readHeld();
    pause.release();
    reread.join();
    znLogRemoveListener(log, &listener);
    ASSERT_TRUE(reached) << "the reread never built the new codec table";

    EXPECT_EQ(during.address, during.record) << "the address record and the record are of two files";
    EXPECT_EQ(during.codecs, during.address == "192.0.2.1" ? "PCMU " : "PCMA ")
        << "codecs " << during.codecs << "with the address " << during.address;
    const Read after = readHeld();
    EXPECT_EQ(after.record, "192.0.2.2");
    EXPECT_EQ(after.address, "192.0.2.2");
    EXPECT_EQ(after.codecs, "PCMA ");

    znLogSetMask(log, savedMask);
    if (log == &own) {
        znLogSetDefault(nullptr);
        znLogDestruct(&own);
    }
    velcor_config_set_retry_pause_max(5000);
    velcor_log_set_level(savedLevel);
}

}  // namespace
