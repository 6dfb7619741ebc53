// The gateway program's start-up: command line, signals, background switch
// and the start thread.

#include "gateway/app/tavgw_start.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/kernel/znthread.h"
#include "gateway/app/tavgw_gateway.h"
#include "gateway/app/tavgw_reconfig.h"
#include "gateway/config/tavgw_text.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_file.h"
#include "gateway/line/tavgw_mg_line.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media_core.h"
#include "termmgr/znmegacoregister.h"
#include "megaco/common/parser/znmegacoencoderoptions.h"
#include "megaco/common/transport/znmegacosystem.h"

std::atomic<uint8_t> tavgw_started{0};
uint8_t tavgw_no_daemon = 1;
const char* tavgw_config_file = VELCOR_CONFIG_DEFAULT_FILE;

namespace {

char versionText[128];

const int kSignals[] = {SIGUSR1, SIGUSR2, SIGTERM, SIGINT, SIGHUP};

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) {
        sigaddset(&set, s);
    }
    return set;
}

// The signals are taken here, on an ordinary thread, so that what they do
// (logging, exit) never runs inside an asynchronous handler.
void* signalThread(void*)
{
    const sigset_t set = handledSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) == 0) {
            tavgw_signal_handler(signal);
        }
    }
    return nullptr;
}

void startSignalThread()
{
    pthread_t thread;
    if (pthread_create(&thread, nullptr, signalThread, nullptr) == 0) {
        pthread_detach(thread);
    } else {
        VELCOR_LOG_ERROR("unable to start the signal thread");
    }
}

// Every toolkit log line passes here first: values of "key" settings are
// masked before the line reaches the stream or the files.
void maskedPrint(const ZnLogRecord* record, void* data)
{
    auto* inner = static_cast<ZnLogListener*>(data);
    char text[2048];
    tavgw_text_mask_keys(record->text != nullptr ? record->text : "", text, sizeof text);
    ZnLogRecord masked = *record;
    masked.text = text;
    inner->print(&masked, inner->data);
}

ZnLogListener streamInner;
ZnLogListener streamListener;
ZnLogFileListener fileInner;
ZnLogListener fileListener;
char logPrefix[128];

// Creates the two files owner-only, never through a symbolic link, so that
// the listener's later opens find a private regular file.
void prepareLogFiles(const char* prefix)
{
    for (int n = 1; n <= 2; ++n) {
        char name[160];
        std::snprintf(name, sizeof name, "%s%d.txt", prefix, n);
        const int fd = open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fchmod(fd, 0600);
            close(fd);
        }
    }
}

const char* viewOr(const velcor_config_str& field, const char* fallback)
{
    return field.ptr != nullptr ? field.ptr : fallback;
}

// The controller address text: "192.192.192.192" for a field never set or
// "0.0.0.0", the field itself otherwise; a text that is no address is
// refused (empty).
const char* mgcText(const velcor_config_str& field)
{
    if (field.ptr == nullptr || std::strcmp(field.ptr, "0.0.0.0") == 0) {
        return "192.192.192.192";
    }
    if (field.ptr[0] != '\0' && !tavgw_text_is_host(field.ptr, 127)) {
        VELCOR_LOG_ERROR("controller address is not an address: not used");
        return "";
    }
    return field.ptr;
}

} // namespace

int tavgw_parse_args(int argc, char** argv, int* useFlag, int* simTerms, int* startDelay)
{
    int i = 1;
    while (i < argc) {
        if (std::strcmp(argv[i], "-u") == 0) {
            *useFlag = 0;
            ++i;
        } else if (std::strcmp(argv[i], "-sim") == 0 && argc - i >= 3) {
            *simTerms = std::atoi(argv[i + 2]);
            i += 3;
        } else if (std::strcmp(argv[i], "-f") == 0 && argc - i >= 2) {
            tavgw_config_file = argv[i + 1];
            i += 2;
        } else {
            break;
        }
    }
    // After the options: nothing, or mgIp and mgcFileName with an optional
    // start delay. An option left over ("-d", "-f" without its file) is a
    // misuse too.
    const int left = argc - i;
    if (left == 3) {
        *startDelay = std::atoi(argv[i + 2]);
    }
    if ((left != 0 && left != 2 && left != 3) || (left > 0 && argv[i][0] == '-')) {
        std::fprintf(stderr, "Usage: %s [-u][-sim prefix #terms][-f configurationFile] [mgIp mgcFileName [startDelay]]\n",
                     argv[0]);
        tavgw_print_usage(argc, argv);
    }
    return 0;
}

void tavgw_print_usage(int, char** argv)
{
    std::printf("\ntavrin version %s", tavgw_version_string());
    std::printf("\nUsage:");
    std::printf("\n%s <options>", argv[0]);
    std::printf("\n\t-f configuration file [%s]", tavgw_config_file);
    std::printf("\n\t-u clear the use flag");
    std::printf("\n\t-sim prefix #terms simulated terminals");
    std::puts("\n");
}

const char* tavgw_version_string()
{
    std::snprintf(versionText, sizeof versionText, "%u.%u.%u BUILD DATE: %s %s", 1u, 0u, 0u, "Jun 30 2014",
                  "10:50:44");
    return versionText;
}

void tavgw_signals_block()
{
    const sigset_t set = handledSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void tavgw_signals_install()
{
    tavgw_signals_block();
    startSignalThread();
}

void tavgw_signal_handler(int signal)
{
    switch (signal) {
    case SIGHUP:
    case SIGINT:
        // Other threads are still at work: the process ends without running
        // static destructors under them.
        std::fflush(nullptr);
        _exit(1);
    case SIGUSR1:
        VELCOR_LOG_INFO(" Deal ind msg SIGUSR1 ");
        break;
    case SIGUSR2:
        VELCOR_LOG_INFO(" Deal ind msg SIGUSR2 \n");
        break;
    case SIGTERM:
        if (tavgw_started == 1) {
            VELCOR_LOG_INFO(" Deal MG destroy ind by SIGTERM \n");
        }
        break;
    default:
        break;
    }
}

int tavgw_syslog_sink(int32_t level, const char* line, int32_t)
{
    syslog(level, "%s", line);
    return 0;
}

void tavgw_daemonize()
{
    if (tavgw_no_daemon == 1) {
        velcor_log_set_prefix_mask(velcor_log_get_prefix_mask() | VELCOR_LOG_END_CR | VELCOR_LOG_END_LF);
        return;
    }
    velcor_log_set_sink(tavgw_syslog_sink);
    const pid_t pid = fork();
    if (pid < 0) {
        VELCOR_LOG_FATAL("daemonize unable to fork new process");
        std::exit(1);
    }
    if (pid > 0) {
        std::exit(0);
    }
    umask(0);
    if (setsid() < 0) {
        VELCOR_LOG_FATAL("daemonize unable to set sid");
        std::exit(1);
    }
    // Descriptors 0-2 stay open on /dev/null, so no later file or socket
    // takes their numbers and receives stray output.
    const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) {
            close(fd);
        }
    }
    // Only the forking thread lives on in the child.
    startSignalThread();
}

int tavgw_init()
{
    if (tavgw_config_init(tavgw_config_file) < 0) {
        VELCOR_LOG_ERROR("error in configuration file");
    }
    if (tavgw_mg_init(nullptr) < 0) {
        VELCOR_LOG_ERROR("error in megaco media gateway initialization");
    }
    if (velcor_log_init() < 0) {
        VELCOR_LOG_ERROR("error in megaco log initialization");
    }
    return 0;
}

int tavgw_osTaskCreate(pthread_t* thread, const char*, void* (*entry)(void*), uint32_t, void* argument,
                       uint8_t priority, uint32_t stackSize)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_RR);
    sched_param param{};
    param.sched_priority = priority;
    pthread_attr_setschedparam(&attr, &param);
    if (stackSize < static_cast<uint32_t>(PTHREAD_STACK_MIN)) {
        stackSize = static_cast<uint32_t>(PTHREAD_STACK_MIN);
    }
    pthread_attr_setstacksize(&attr, stackSize);
    int rc = pthread_create(thread, &attr, entry, argument);
    if (rc == EPERM) {
        // Without the right to real-time scheduling the thread still runs,
        // under the ordinary policy.
        pthread_attr_setinheritsched(&attr, PTHREAD_INHERIT_SCHED);
        rc = pthread_create(thread, &attr, entry, argument);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        VELCOR_LOG_ERROR("osTaskCreate, pthread_create failed\n\r");
        return 4096;
    }
    return 0;
}

void tavgw_start_gateway()
{
    tavgw_reconfig_start();
    MegacoGatewayStartBySig2();
    tavgw_started = 1;
}

void* TavrinStartThreadMain(void*)
{
    tavgw_start(0, 3);
    return nullptr;
}

void tavgw_log_listeners_add(ZnLog* log)
{
    znLogSetMask(log, ZN_LOG_FATAL);
    znLogStreamListenerConstruct(&streamInner, 0xFFFFFFFFu, stderr);
    znLogListenerConstruct(&streamListener, 0xFFFFFFFFu, maskedPrint, &streamInner);
    znLogAddListener(log, &streamListener);
    const char* prefix = std::getenv("TAVRIN_LOG_PREFIX");
    std::snprintf(logPrefix, sizeof logPrefix, "%s", prefix != nullptr ? prefix : TAVGW_LOG_PREFIX);
    prepareLogFiles(logPrefix);
    znLogFileListenerConstruct(&fileInner, 0xFFFFFFFFu, logPrefix, 5000);
    znLogListenerConstruct(&fileListener, 0xFFFFFFFFu, maskedPrint, &fileInner.listener);
    znLogAddListener(log, &fileListener);
}

void tavgw_log_listeners_remove(ZnLog* log)
{
    znLogRemoveListener(log, &streamListener);
    znLogRemoveListener(log, &fileListener);
    znLogFileListenerDestruct(&fileInner);
}

int tavgw_start(int first, int)
{
    (void)first;
    const velcor_config_ref config = velcor_config_get_active();
    const uint16_t mgcPort = config->mgc_port != 0 ? config->mgc_port : 2944;
    const uint16_t bakPort = config->bak_mgc_port != 0 ? config->bak_mgc_port : 2944;
    const uint16_t mgPort = config->mg_port;

    if (znMegacoSystemInit() == 0) {
        VELCOR_LOG_ERROR(" znCore initialize Failed!");
        return -1;
    }
    iHeartBeatMode = static_cast<uint32_t>(config->heart_beat_type);
    iHeartBeatCycle = static_cast<uint32_t>(config->heart_beat_cycle);
    iHeartBeatCnt = static_cast<uint32_t>(config->heart_beat_count);
    for (int line = 0; line < TAVGW_LINE_COUNT; ++line) {
        g_tavgw_pots_line[line].dial_ind_enable = 0;
        tavgw_line_set_in_use(line, config->accounts[line].active != 0);
    }
    tavgw_log_listeners_add(znLogDefault());
    VELCOR_LOG_INFO("MGC init ip addr is %s bakaddr is %s ", viewOr(config->mgc_ip, ""),
                    viewOr(config->bak_mgc_ip, ""));

    ZnMegacoEntityAddress mgc;
    ZnMegacoEntityAddress bakMgc;
    znMegacoEntityAddressConstruct(&mgc, mgcText(config->mgc_ip), "", mgcPort);
    znMegacoEntityAddressConstruct(&bakMgc, mgcText(config->bak_mgc_ip), "", bakPort);

    const char* host = config->host_addr.ptr;
    if (host == nullptr || host[0] == '\0' || std::strcmp(host, "0.0.0.0") == 0) {
        host = "127.0.0.1";
    } else if (!tavgw_text_is_host(host, 127)) {
        VELCOR_LOG_ERROR("host address is not an address: 127.0.0.1 is used");
        host = "127.0.0.1";
    }
    const char* mId;
    if (config->reg_mode != 0) {
        mId = config->mid.ptr != nullptr ? config->mid.ptr : "onu";
        if (!tavgw_text_is_name(mId, 63)) {
            VELCOR_LOG_ERROR("mId is not a name: \"onu\" is used");
            mId = "onu";
        }
        znMegacoEncoderSetMidAsName(1);
        VELCOR_LOG_INFO("MG reg to MGC with DNS name or device name :%s !", mId);
    } else {
        mId = config->host_addr.ptr != nullptr ? host : "onu";
        znMegacoEncoderSetMidAsName(0);
        VELCOR_LOG_INFO("MG reg to MGC with device ip :%s !", mId);
    }
    const uint32_t delay = static_cast<uint32_t>(velcor_random(20));
    MegacoGatewayConstruct(&g_tavgw_gateway, mId, host, mgPort, TAVGW_TRANSPORT_UDP, &mgc, delay, &bakMgc);
    znMegacoEntityAddressDestruct(&mgc);
    znMegacoEntityAddressDestruct(&bakMgc);

    // The line timers exist before the media layer can report a hook change.
    tavgw_mg_line_timers_construct();
    // The media layer starts as a writer, from the record in force then
    // (the reread thread runs already: a reread before it is not undone).
    // It sets the line chip's event handler in the record it is given: a
    // copy, whose handler then goes in force as a change like any other.
    // Nothing more of it on this thread's small stack.
    velcor_config_writers_hold();
    const std::unique_ptr<velcor_config> started = velcor_config_copy_in_force();
    const int mediaStarted = tavgw_media_init(started.get());
    velcor_config_change([&started](velcor_config& next) { next.slic.event_cb = started->slic.event_cb; });
    velcor_config_writers_release();
    if (mediaStarted < 0) {
        VELCOR_LOG_ERROR("error in media stack initialization");
        return -1;
    }
    // Before the gateway starts, so the first hook-state check meets a phone
    // that was off hook before the start as off hook.
    tavgw_mg_line_read_hook_states();
    VELCOR_LOG_INFO(" START MG register event\n");
    MegacoGatewayStart(&g_tavgw_gateway);
    for (;;) {
        znThreadSleep(3600000);
    }
}

int tavgw_shutdown()
{
    VELCOR_LOG_DEBUG("Shutting Down");
    tavgw_reconfig_stop();
    tavgw_media_shutdown();
    const int result = tavgw_mg_shutdown();
    tavgw_config_shutdown();
    return result;
}
