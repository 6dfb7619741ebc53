/*
 * Gives log tests a fixture that swaps in its own writers and puts the old ones back. SetUp saves
 * the level, prefix mask and sink, installs captureSink for the detail road, and builds a fresh
 * toolkit log whose listener calls capturePrint, making that log the default. TearDown undoes each
 * of these steps. Sink lines land in a static vector because the sink is a bare function pointer
 * with no user data. Toolkit lines reach this instance through the listener's data pointer.
 */
#ifndef ZN_GATEWAY_TESTS_APPLOG_FIXTURE_H
#define ZN_GATEWAY_TESTS_APPLOG_FIXTURE_H

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/kernel/znlog.h"
#include "gateway/log/velcor_log.h"

// Captures both roads of the application log: the detail road through a sink,
// the ordinary road through a listener on a default toolkit log. Restores the
// process-wide log settings afterwards.

struct SinkLine {
    int32_t level;
    std::string line;
    int32_t length;
};

struct ToolkitLine {
    uint32_t mask;
    std::string text;
};

class AppLogCapture : public ::testing::Test {
protected:
    // Guards sinkLines, which several threads may append to at once.
    static inline std::mutex mutex;
    static inline std::vector<SinkLine> sinkLines;

    static int captureSink(int32_t level, const char* line, int32_t length)
    {
        std::lock_guard<std::mutex> lock(mutex);
        sinkLines.push_back({level, std::string(line, static_cast<size_t>(length)), length});
        // Returns 7 so that tests can see velcor_log_write hand back the sink's own result.
        return 7;
    }

public:
    // Public so that a free-function sink in a test can log on its own and then record through the
    // same capture.
    static int captureSinkForTest(int32_t level, const char* line, int32_t length)
    {
        return captureSink(level, line, length);
    }

protected:
    static void capturePrint(const ZnLogRecord* record, void* data)
    {
        AppLogCapture* self = static_cast<AppLogCapture*>(data);
        std::lock_guard<std::mutex> lock(self->toolkitMutex);
        self->toolkitLines.push_back({record->mask, record->text});
    }

    void SetUp() override
    {
        savedLevel = velcor_log_get_level();
        savedMask = velcor_log_get_prefix_mask();
        savedSink = velcor_log_get_sink();
        // Cleared here because the static vector outlives each test.
        sinkLines.clear();
        velcor_log_set_sink(captureSink);
        znLogConstruct(&log);
        znLogSetMask(&log, 0xFFFFFFFFu);
        znLogListenerConstruct(&listener, 0xFFFFFFFFu, &AppLogCapture::capturePrint, this);
        znLogAddListener(&log, &listener);
        previousLog = znLogDefault();
        znLogSetDefault(&log);
    }

    void TearDown() override
    {
        // The default log is put back and the listener removed before the local log is destroyed,
        // so no later log call reaches a destructed log.
        znLogSetDefault(previousLog);
        znLogRemoveListener(&log, &listener);
        znLogDestruct(&log);
        velcor_log_set_level(savedLevel);
        velcor_log_set_prefix_mask(savedMask);
        velcor_log_set_sink(savedSink);
    }

    // Whether a toolkit line holds the text; safe while other threads log.
    bool toolkitHas(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(toolkitMutex);
        for (const ToolkitLine& line : toolkitLines)
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    int32_t savedLevel = 0;
    uint32_t savedMask = 0;
    velcor_log_sink savedSink = nullptr;
    ZnLog log;
    ZnLogListener listener;
    ZnLog* previousLog = nullptr;
    std::mutex toolkitMutex;
    std::vector<ToolkitLine> toolkitLines;
};

#endif
