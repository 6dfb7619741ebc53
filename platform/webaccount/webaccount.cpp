/*
 * Keeps user name and password pairs in one private file of the state folder. Each call reads the
 * whole file into a sorted map with load. An update changes one entry and writes the whole map
 * back through save, which replaces the file by renaming a fully written, synced temporary file
 * beside it. A missing file counts as no accounts, while an unreadable or malformed one makes both
 * calls fail.
 */
#include "platform/webaccount/webaccount.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/common/pfdir.h"
#include "platform/common/pfhex.h"

namespace {

using Accounts = std::map<std::string, std::string>;

void say(char* reply, const char* text)
{
    // snprintf cuts the text to fit the 32-byte reply together with its NUL.
    std::snprintf(reply, WEB_ACCOUNT_REPLY_FIELD, "%s", text);
}

bool parseHex(const std::string& text, std::string* out)
{
    std::vector<uint8_t> bytes;
    if (!pfHexParse(text.c_str(), &bytes)) {
        return false;
    }
    out->assign(bytes.begin(), bytes.end());
    return true;
}

// False when the file exists but cannot be read back whole.
bool load(Accounts* accounts)
{
    // With O_NOFOLLOW the open fails when the last path part is a symbolic link; errno is then not
    // ENOENT, so that case counts as a failure.
    int fd = open(webAccountPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file reads as an empty account set; any other open error is a failure.
        return errno == ENOENT;
    }
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    // n is 0 at end of file. A negative n means a read failed part way, and the partial text is
    // thrown away.
    if (n < 0) {
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string userHex;
        std::string passwordHex;
        std::string user;
        std::string password;
        // Every line needs at least the user field, so an empty line fails here and the whole file
        // counts as unreadable.
        if (!(fields >> userHex) || !parseHex(userHex, &user)) {
            return false;
        }
        fields >> passwordHex;
        // When a user name repeats in the file, the later line wins through the map assignment
        // below.
        if (!parseHex(passwordHex, &password)) {
            return false;
        }
        (*accounts)[user] = password;
    }
    return true;
}

bool save(const Accounts& accounts)
{
    std::string dir = pfStateDir();
    if (!pfPrivateDirReady(dir)) {
        return false;
    }
    std::string text;
    // std::map iterates in user name order, so the saved lines come out sorted by name.
    for (const auto& [user, password] : accounts) {
        text += pfHexFormat(reinterpret_cast<const uint8_t*>(user.data()), user.size()) + " " +
                pfHexFormat(reinterpret_cast<const uint8_t*>(password.data()), password.size()) + "\n";
    }
    std::string temporary = webAccountPath() + ".new";
    // O_TRUNC empties any temporary left over from an earlier failed save. The 0600 mode applies
    // only when the file is created.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // One short write counts as a failure; it is not retried.
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync runs even after a failed write, and both must succeed before the rename.
    written = fsync(fd) == 0 && written;
    // Renaming over the old file replaces it in one step, so a reader sees either the old set or
    // the new one. On any failure the temporary file is removed and the old file stays as it was.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), webAccountPath().c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string webAccountPath()
{
    return pfStateDir() + "/web_accounts";
}

int formGetUserPasswordApi(const char* user, char* password)
{
    // The field is emptied first so that every failure path below leaves it empty.
    password[0] = '\0';
    Accounts accounts;
    if (user == nullptr || !load(&accounts)) {
        return -1;
    }
    auto found = accounts.find(user);
    if (found == accounts.end()) {
        return -1;
    }
    // Passwords saved through the update are at most 255 bytes; a longer stored one would be cut
    // by snprintf to fit the 256-byte field.
    std::snprintf(password, WEB_ACCOUNT_PASSWORD_FIELD, "%s", found->second.c_str());
    return 0;
}

int formUpdatePasswordApi(const char* user, const char* password, char* reply)
{
    if (user == nullptr || password == nullptr) {
        say(reply, "ERROR: missing argument");
        return -1;
    }
    // strnlen reads at most 128 bytes, which is enough to detect an over-long name without
    // scanning the rest.
    size_t userLength = strnlen(user, WEB_ACCOUNT_USER_MAX + 1);
    if (userLength == 0 || userLength > WEB_ACCOUNT_USER_MAX) {
        say(reply, "ERROR: bad user name");
        return -1;
    }
    // A password of 256 or more bytes would not fit the read-back field with its NUL.
    if (strnlen(password, WEB_ACCOUNT_PASSWORD_FIELD) >= WEB_ACCOUNT_PASSWORD_FIELD) {
        say(reply, "ERROR: password too long");
        return -1;
    }
    Accounts accounts;
    // The whole set is read first so that saving the changed map keeps every other account.
    if (!load(&accounts)) {
        say(reply, "ERROR: accounts unreadable");
        return -1;
    }
    accounts[user] = password;
    if (!save(accounts)) {
        say(reply, "ERROR: accounts not saved");
        return -1;
    }
    say(reply, "SUCCESS");
    return 0;
}
