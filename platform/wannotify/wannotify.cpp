#include "platform/wannotify/wannotify.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "platform/common/pfdir.h"

namespace {

struct ServiceState {
    const char* file;
    const char* resultSetting;
    std::atomic<bool> forced{false};
    std::atomic<int> result{0};
};

ServiceState services[2] = {{"voip-wan-events.bin", "PLATFORM_VOIP_RESULT"},
                            {"cwmp-wan-events.bin", "PLATFORM_CWMP_RESULT"}};

ServiceState& state(PfWanService service)
{
    return services[service == PfWanService::Voip ? 0 : 1];
}

int answer(ServiceState& s)
{
    if (s.forced) {
        return s.result;
    }
    const char* text = std::getenv(s.resultSetting);
    return text != nullptr && *text != '\0' ? std::atoi(text) : 0;
}

int deliver(PfWanService service, const void* event)
{
    ServiceState& s = state(service);
    if (event == nullptr) {
        return -1;
    }
    std::string dir = pfStateDir();
    if (pfPrivateDirReady(dir)) {
        int fd = open((dir + "/" + s.file).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // One write per event keeps records whole.
            (void)!write(fd, event, WAN_NOTIFY_EVENT_SIZE);
            close(fd);
        }
    }
    return answer(s);
}

}  // namespace

int VOIP_setWanConnParam_F(const void* event)
{
    return deliver(PfWanService::Voip, event);
}

int CWMP_setWanConnParam_F(const void* event)
{
    return deliver(PfWanService::Cwmp, event);
}

void pfWanNotifySetResult(PfWanService service, int result)
{
    ServiceState& s = state(service);
    s.result = result;
    s.forced = true;
}

std::string pfWanNotifyPath(PfWanService service)
{
    return pfStateDir() + "/" + state(service).file;
}

std::vector<std::vector<unsigned char>> pfWanNotifyEvents(PfWanService service)
{
    std::ifstream in(pfWanNotifyPath(service), std::ios::binary);
    std::vector<unsigned char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<unsigned char>> events;
    for (size_t at = 0; at + WAN_NOTIFY_EVENT_SIZE <= all.size(); at += WAN_NOTIFY_EVENT_SIZE) {
        events.emplace_back(all.begin() + static_cast<long>(at),
                            all.begin() + static_cast<long>(at + WAN_NOTIFY_EVENT_SIZE));
    }
    return events;
}
