#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "gateway/config/velcor_config_file.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/log/velcor_log.h"

namespace {

std::atomic<uint32_t> retryPauseMax{5000};

// A stop of the reads ends the pause under way at once.
std::mutex pauseMutex;
std::condition_variable pauseWake;
bool readsStopped = false;
std::atomic<velcor_config_try_hook> tryHook{nullptr};

// The random pause before a try; false when the reads are stopped.
bool pauseBeforeTry()
{
    const int pause = velcor_random(static_cast<int>(retryPauseMax.load()));
    std::unique_lock<std::mutex> lock(pauseMutex);
    return !pauseWake.wait_for(lock, std::chrono::milliseconds(pause), [] { return readsStopped; });
}

// The file sits in a folder everyone can write, often as a link to the
// unit's stored copy: the file read, wherever the link leads, must be a
// regular file that root or the gateway's own user made and that others
// cannot change. Empty when it is; otherwise the check that failed and what
// would pass.
std::string refusal(const struct stat& st)
{
    if (S_ISDIR(st.st_mode))
        return "refused: a directory; a regular file passes";
    if (!S_ISREG(st.st_mode))
        return "refused: not a regular file; a regular file passes";
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return "refused: owned by uid " + std::to_string(st.st_uid) + "; a file of root or of this user (uid " +
               std::to_string(geteuid()) + ") passes";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if ((st.st_mode & S_IWOTH) != 0)
        return std::string("refused: writable by others (mode ") + mode + "); a file others cannot write passes";
    // Others write through a group as well: only root's and this user's may.
    if ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0 && st.st_gid != getegid())
        return "refused: writable by group " + std::to_string(st.st_gid) + " (mode " + mode +
               "); a file that only the group of root or of this user (gid " + std::to_string(getegid()) +
               ") can write passes";
    return {};
}

// The most links a chain may have: the kernel's own limit on a path's links.
constexpr int LINK_HOPS_MAX = 40;

constexpr char REPLACED[] = "refused: replaced while it was opened; the next try reads it again";

// A link in the folder everyone can write leads wherever its maker chose,
// and so does every link it leads through: the chain is followed only when
// root or the gateway's own user made each of its links. Empty when they
// did (or the name is no link) and the chain still ends at the file
// reached, the file the name led to when it was opened; otherwise the first
// link of another user's, or that the chain changed meanwhile (a link that
// came and went while it was followed). Links in the folders above the file
// are left as they are.
std::string linkRefusal(const char* name, const struct stat& reached)
{
    std::string hop = name;
    for (int hops = 0; hops <= LINK_HOPS_MAX; ++hops) {
        struct stat link;
        if (lstat(hop.c_str(), &link) != 0)
            return REPLACED;
        if (!S_ISLNK(link.st_mode))
            return link.st_dev == reached.st_dev && link.st_ino == reached.st_ino ? std::string() : REPLACED;
        if (link.st_uid != 0 && link.st_uid != geteuid()) {
            const std::string where = hop == name ? std::string() : " (" + hop + ", which " + name + " leads through)";
            return "refused: a link of uid " + std::to_string(link.st_uid) + where +
                   "; a link of root or of this user (uid " + std::to_string(geteuid()) + ") passes";
        }
        char target[PATH_MAX];
        const ssize_t length = readlink(hop.c_str(), target, sizeof target - 1);
        if (length < 0)
            return REPLACED;
        target[length] = '\0';
        // A relative target is read from the link's own folder, as the
        // kernel reads it.
        const size_t slash = hop.rfind('/');
        hop = target[0] == '/' || slash == std::string::npos ? std::string(target) : hop.substr(0, slash + 1) + target;
    }
    return "refused: more than " + std::to_string(LINK_HOPS_MAX) + " links in a chain; a shorter chain passes";
}

// Judges the file opened, from its descriptor's status: the file parsed is
// the file checked, and the chain judged is the one that led to it.
bool trustedFile(const struct stat* st, void* data)
{
    const char* name = static_cast<const char*>(data);
    std::string cause = refusal(*st);
    if (cause.empty())
        cause = linkRefusal(name, *st);
    if (cause.empty())
        return true;
    VELCOR_LOG_ERROR("configuration file %s %s", name, cause.c_str());
    return false;
}

// Why the name opens no file: a link says where it leads.
std::string unreadable(const char* name, int error)
{
    char target[256];
    const ssize_t length = readlink(name, target, sizeof target - 1);
    if (length < 0)
        return std::strerror(error);
    target[length] = '\0';
    return std::string("a link to ") + target + ", " + std::strerror(error) + "; a link to a readable file passes";
}

// Why a try failed, in words for a person starting the gateway by hand:
// the toolkit log has no listener yet, so the reader also says it on stderr.
std::string failureCause(const char* name, const char* parseError)
{
    if (name == nullptr)
        return "no configuration file provided";
    if (name[0] == '\0')
        return "empty file name";
    struct stat st;
    if (stat(name, &st) != 0)
        return "not readable: " + unreadable(name, errno);
    if (std::string cause = refusal(st); !cause.empty())
        return cause;
    if (std::string cause = linkRefusal(name, st); !cause.empty())
        return cause;
    if (st.st_size == 0)
        return "empty file";
    if (static_cast<uint64_t>(st.st_size) > VELCOR_XML_INPUT_MAX)
        return "refused: larger than " + std::to_string(VELCOR_XML_INPUT_MAX) + " bytes";
    if (parseError != nullptr && parseError[0] != '\0')
        return std::string("not valid XML: ") + parseError;
    if (access(name, R_OK) != 0)
        return std::string("not readable: ") + std::strerror(errno);
    return "could not be read (locked or changed while read)";
}

// One try: every check runs and logs; the document is returned only when
// all of them passed. cause tells why it failed.
velcor_xml_node* tryRead(const char* name, std::string* cause)
{
    bool failed = false;
    if (name != nullptr && name[0] == '\0') {
        VELCOR_LOG_ERROR("illegal configuration file");
        failed = true;
    }
    struct stat info;
    if (name != nullptr && stat(name, &info) != 0) {
        VELCOR_LOG_ERROR("file %s not readable: %s", name, unreadable(name, errno).c_str());
        failed = true;
    }
    if (name == nullptr) {
        VELCOR_LOG_ERROR("no configuration file provided");
        *cause = failureCause(name, nullptr);
        return nullptr;
    }
    velcor_xml_node* doc = velcor_xml_parse_file_checked(name, trustedFile, const_cast<char*>(name));
    if (doc == nullptr) {
        VELCOR_LOG_ERROR("unable to parse configuration file %s", name);
        *cause = failureCause(name, nullptr);
        return nullptr;
    }
    const char* error = velcor_xml_error(doc);
    if (error != nullptr && error[0] != '\0') {
        VELCOR_LOG_ERROR("Parsing error in xml file: %s", error);
        failed = true;
    }
    if (failed) {
        *cause = failureCause(name, error);
        velcor_xml_free(doc);
        return nullptr;
    }
    return doc;
}

}  // namespace

void velcor_config_set_retry_pause_max(uint32_t milliseconds)
{
    retryPauseMax.store(milliseconds == 0 ? 1 : milliseconds);
}

void velcor_config_set_try_hook(velcor_config_try_hook hook)
{
    tryHook.store(hook);
}

void velcor_config_set_reads_stopped(int stopped)
{
    {
        std::lock_guard<std::mutex> lock(pauseMutex);
        readsStopped = stopped != 0;
    }
    pauseWake.notify_all();
}

int velcor_config_init_configuration(const char* name, velcor_config* config)
{
    std::memset(config, 0, sizeof *config);
    velcor_xml_node* doc = nullptr;
    std::string reported;
    while (doc == nullptr) {
        if (!pauseBeforeTry()) {
            return -1;
        }
        if (const velcor_config_try_hook hook = tryHook.load()) {
            hook();
        }
        std::string cause;
        doc = tryRead(name, &cause);
        // Said once per cause: the reader retries every few seconds for ever.
        if (doc == nullptr && cause != reported) {
            std::fprintf(stderr, "configuration file %s: %s; retrying\n", name != nullptr ? name : "(none)",
                         cause.c_str());
            reported = cause;
        }
    }
    velcor_config_clear_strings(config);
    velcor_config_set_defaults(config);
    velcor_config_parse_sections(doc, config);
    velcor_xml_free(doc);
    return 0;
}

int velcor_config_parse_sections(velcor_xml_node* root, velcor_config* config)
{
    velcor_config_parse_logging(root, config);
    velcor_log_set_level(config->log_level);
    velcor_config_parse_mg(root, config);
    velcor_config_parse_media(root, config);
    velcor_config_parse_slic_config(root, config);
    velcor_config_parse_jitter_buffer_config(root, config);
    velcor_config_parse_accounts(root, config);
    velcor_config_parse_fax(root, config);
    velcor_config_parse_voip_call_voice(root, config);
    velcor_config_parse_advanced_params(root, config);
    velcor_config_parse_tone_time(root, config);
    return 0;
}
