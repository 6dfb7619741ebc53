/*
 * Writes and resets the record's text fields and checks numeric text from the configuration file.
 * Each text field holds its characters in its own fixed area, plus a pointer and a length onto it;
 * velcor_config_set_str keeps the three in step, and the clear functions reuse it with an empty
 * text.
 */
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/config/velcor_config_ops.h"
#include "gateway/log/velcor_log.h"

void velcor_config_set_str(velcor_config_str* field, const char* format, ...)
{
    if (field == nullptr || format == nullptr) {
        VELCOR_LOG_ERROR("illegal value,input params is NULL!");
        return;
    }
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(field->text, sizeof field->text, format, args);
    va_end(args);
    // A formatting error makes the field empty instead of storing a negative length.
    if (written < 0)
        written = 0;
    // The recorded length is what the field holds, so that readers using the
    // length never run past the text.
    if (written > static_cast<int>(sizeof field->text) - 1)
        written = static_cast<int>(sizeof field->text) - 1;
    field->text[written] = '\0';
    field->ptr = field->text;
    field->len = static_cast<uint32_t>(written);
}

void velcor_config_clear_strings(velcor_config* config)
{
    velcor_config_str* fields[] = {&config->host_name, &config->host_addr, &config->mgc_ip, &config->bak_mgc_ip,
                                   &config->mid};
    for (velcor_config_str* field : fields)
        velcor_config_set_str(field, "%s", "");
}

void velcor_config_clear_codecs(velcor_config* config)
{
    for (velcor_config_codec& codec : config->codecs) {
        velcor_config_set_str(&codec.name, "%s", "");
        codec.status = 0;
    }
}

int velcor_config_check_number(const char* text, int32_t minimum, int32_t maximum)
{
    if (text == nullptr || text[0] == '\0')
        return 0;
    // Scanning at most 33 bytes rejects a long text without reading all of it. Up to 32 digits
    // pass, and strtoll saturates on them, so the INT32_MAX test below still rejects them.
    size_t length = strnlen(text, 33);
    if (length > 32)
        return 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < '0' || text[i] > '9')
            return 0;
    // A value past the 32-bit range cannot be stored in the field.
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX || value < minimum)
        return 0;
    // With minimum 5 and maximum 3600, "4000" gives 0; a maximum of 0 sets no upper bound.
    if (maximum > minimum && maximum >= 1 && value > maximum)
        return 0;
    return 1;
}

velcor_config_view velcor_config_text_view(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return {nullptr, 0};
    // The length leaves out the last character, so "abc" gives {text, 2}.
    return {text, static_cast<uint32_t>(std::strlen(text) - 1)};
}
