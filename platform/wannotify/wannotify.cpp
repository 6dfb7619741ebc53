#include "platform/wannotify/wannotify.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// Appends the event as one whole record, under the file's lock so that
// writers at once neither mix nor cut each other's records. A write that does
// not complete is cut back, and a tail shorter than a record (a power loss
// mid-write, or a cut-back that failed) is cut off before the next one, so
// every record stays on its boundary. 0, or the errno of what failed.
int append(int fd, const void* event)
{
    struct stat st;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0) {
        return errno;
    }
    const off_t end = st.st_size - st.st_size % static_cast<off_t>(WAN_NOTIFY_EVENT_SIZE);
    if (end != st.st_size && ftruncate(fd, end) != 0) {
        return errno;
    }
    const auto* bytes = static_cast<const unsigned char*>(event);
    size_t done = 0;
    while (done < WAN_NOTIFY_EVENT_SIZE) {
        ssize_t n = pwrite(fd, bytes + done, WAN_NOTIFY_EVENT_SIZE - done, end + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            int error = n == 0 ? ENOSPC : errno;
            // When even this fails, the next append cuts the tail off.
            (void)!ftruncate(fd, end);
            return error;
        }
    }
    return 0;
}

int deliver(PfWanService service, const void* event)
{
    ServiceState& s = state(service);
    if (event == nullptr) {
        return -1;
    }
    std::string path = pfWanNotifyPath(service);
    if (!pfPrivateDirReady(pfStateDir())) {
        std::fprintf(stderr,
                     "wannotify: event not recorded in %s: its folder is missing, not this user's or open to others\n",
                     path.c_str());
        return -1;
    }
    // Not waiting: a pipe put in the file's place has no reader to wait for.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    int error = fd >= 0 ? append(fd, event) : errno;
    if (fd >= 0) {
        close(fd);
    }
    if (error != 0) {
        std::fprintf(stderr, "wannotify: event not recorded in %s: %s\n", path.c_str(), std::strerror(error));
        return -1;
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
