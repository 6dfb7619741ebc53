#ifndef ZN_PLATFORM_WEBACCOUNT_WEBACCOUNT_H
#define ZN_PLATFORM_WEBACCOUNT_WEBACCOUNT_H

#include <cstddef>
#include <string>

// The web server's accounts as its client library offers them. The
// simulated web server keeps them in the state folder's "web_accounts" file
// (0600, replaced whole on each change), one account a line: user name and
// password, each as hex text, so that no byte of either can break the file.

constexpr size_t WEB_ACCOUNT_PASSWORD_FIELD = 256;
constexpr size_t WEB_ACCOUNT_REPLY_FIELD = 32;
constexpr size_t WEB_ACCOUNT_USER_MAX = 127;

// Writes the named account's password, NUL-terminated, into the 256-byte
// field; 0, or -1 with an empty field when there is no such account.
int formGetUserPasswordApi(const char* user, char* password);

// Sets the named account's password, adding the account when it is new, and
// writes "SUCCESS" or an error text into the 32-byte reply; 0 or -1. A user
// name must be 1 to 127 characters, a password at most 255.
int formUpdatePasswordApi(const char* user, const char* password, char* reply);

std::string webAccountPath();

#endif
