#ifndef ZN_GATEWAY_APP_TAVGW_START_H
#define ZN_GATEWAY_APP_TAVGW_START_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "core/kernel/znlog.h"

// Start-up of the gateway program: its command line, its signals, the
// optional switch to the background, and the start thread that brings up
// the toolkit, the stack, the gateway engine, the media layer and the
// per-line timers.

extern std::atomic<uint8_t> tavgw_started;
extern uint8_t tavgw_no_daemon;
extern const char* tavgw_config_file;

int tavgw_parse_args(int argc, char** argv, int* useFlag, int* simTerms, int* startDelay);
void tavgw_print_usage(int argc, char** argv);
const char* tavgw_version_string();

// Blocks the handled signals in the calling thread, so that every thread it
// creates from now on leaves them to the signal thread. Run first in main.
void tavgw_signals_block();
// Blocks the handled signals in the calling thread (and so in every thread
// it creates) and starts the thread that takes them with sigwait.
void tavgw_signals_install();
// What a received signal does: SIGHUP and SIGINT end the process with 1,
// SIGUSR1, SIGUSR2 and SIGTERM (once started) write their log lines.
void tavgw_signal_handler(int signal);

int tavgw_syslog_sink(int32_t level, const char* line, int32_t length);
void tavgw_daemonize();
int tavgw_init();
int tavgw_osTaskCreate(pthread_t* thread, const char* name, void* (*entry)(void*), uint32_t ignored, void* argument,
                       uint8_t priority, uint32_t stackSize);
void tavgw_start_gateway();
int tavgw_start(int first, int second);
void* TavrinStartThreadMain(void* argument);
void tavgw_log_listeners_add(ZnLog* log);
void tavgw_log_listeners_remove(ZnLog* log);
int tavgw_shutdown();

// Prefix of the two toolkit log files ("1.txt" and "2.txt" follow);
// TAVRIN_LOG_PREFIX overrides it.
constexpr const char* TAVGW_LOG_PREFIX = "/tmp/log_mg_";

#endif
