/*
 * Builds the codec table from the enabled configured codecs and answers lookups on the table in
 * force. Each build adds a RED entry just ahead of its primary when the redundancy depth is
 * nonzero and links the two both ways. Init puts the finished table in force through the settings
 * store, and every lookup reads whatever table that store holds. Entries are claimed from the
 * front, so in-use entries form a leading run that get_next_codec walks. Codec names are interned
 * for the process's lifetime, and the ptime helpers fit packet times to each codec type's frame.
 */
#include "media/voice/velcor_media_codec.h"

#include "media/voice/velcor_media_log.h"
#include "media/voice/velcor_media_settings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>

namespace {

// The text of a codec name for as long as the process runs: a call copies
// the name's view with what it agreed, and no table put in force later, nor
// the end of the table it was read from, changes or frees what it reads.
// The names are those of the configured codecs, so few.
const char* internedName(const velcor_config_str& name)
{
    // std::less<> lets the set be searched by string_view without building a string. Set nodes
    // never move, so a returned c_str stays valid as more names are added.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> names;
    // An unset field interns as the empty string, so callers always get a non-null pointer.
    const std::string_view text = name.ptr != nullptr ? std::string_view(name.ptr, name.len) : std::string_view();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = names.find(text);
    if (found == names.end())
        found = names.emplace(text).first;
    return found->c_str();
}

bool viewEquals(const velcor_media_text_view& a, const velcor_media_text_view& b)
{
    // Two empty views are equal whatever their pointers, null included.
    return a.len == b.len && (a.len == 0 || std::memcmp(a.ptr, b.ptr, a.len) == 0);
}

// RFC 4566 encoding names compare without case.
bool viewEqualsIgnoringCase(const velcor_media_text_view& a, const velcor_media_text_view& b)
{
    return a.len == b.len && (a.len == 0 || strncasecmp(a.ptr, b.ptr, a.len) == 0);
}

// The frame, in ms, of a codec of the media processor's type: what its
// packets hold a whole number of (iLBC's 30 ms mode when ms asks for it).
uint32_t frameMs(uint32_t codecType, uint32_t ms)
{
    // For iLBC, ms 60 gives a 30 ms frame and ms 40 gives 20. Any type not listed, such as PCMU
    // (2) or G.729 (7), takes 10 ms.
    switch (codecType) {
    case 5: // G.723.1
    case 6:
        return 30;
    case 14: // iLBC
        return ms % 30 == 0 ? 30 : 20;
    case 12: // G.722.1
    case 13:
    case 15: // GSM
    case 25: // AMR
    case 26:
        return 20;
    default:
        return 10;
    }
}

bool viewIs(const velcor_media_text_view* name, const char* text)
{
    return viewEquals(*name, velcor_media_str_view(text));
}

const char* viewText(const velcor_media_text_view* name)
{
    return name != nullptr && name->ptr != nullptr ? name->ptr : "NULL";
}

// The configuration's name field as a view of its interned text; a field
// never set is empty.
velcor_media_text_view configName(const velcor_config_str& name)
{
    return velcor_media_str_view(internedName(name));
}

void fillShared(velcor_media_codec* entry, const velcor_config_codec& codec)
{
    // Fields common to a codec and its RED entry; the caller sets payload type, name, type and
    // attributes.
    entry->info.media_type = 1;
    entry->info.clock_rate = static_cast<uint32_t>(codec.clockrate);
    entry->info.channels = static_cast<uint32_t>(codec.channelcount);
    entry->info.rfc2198_pt = codec.rfc2198_pt;
    entry->info.rfc2198_depth = static_cast<uint32_t>(codec.rfc2198_depth);
    entry->info.rfc2198_use_primary_pt = codec.rfc2198_use_primary_pt;
    entry->info.rfc2198_rfc2833 = codec.rfc2198_rfc2833;
    entry->ptime = static_cast<uint16_t>(codec.ptime);
}

velcor_media_codec* allocForInit(velcor_media_codec_table* table)
{
    // Null when every table slot is taken; the caller then skips the entry.
    velcor_media_codec* entry = velcor_media_codec_alloc(table);
    if (entry == nullptr)
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): unable to allocate codec,because codec count out of bounts max: 32");
    return entry;
}

velcor_media_codec* addRed(velcor_media_codec_table* table, const velcor_config_codec& codec)
{
    velcor_media_codec* red = allocForInit(table);
    if (red == nullptr)
        return nullptr;
    VELCOR_MEDIA_LOG(VELCOR_MEDIA_LOG_DETAIL, "%s(%d): Adding Redundancy for codec: %s", configName(codec.name).ptr);
    fillShared(red, codec);
    // The RED payload number is the configured rfc2198_pt, and its fmtp repeats the primary's
    // payload type once per redundancy level.
    red->info.payload_type = codec.rfc2198_pt;
    red->info.encoding_name = velcor_media_str_view("RED");
    red->codec_type = 0;
    red->bitrate = 0;
    velcor_media_codec_red_fmtp(red->red_fmtp, codec.payload_type, red->info.rfc2198_depth);
    VELCOR_MEDIA_LOG(VELCOR_MEDIA_LOG_DETAIL, "%s(%d): %s", red->red_fmtp);
    red->attr_count = 1;
    red->attr_name = velcor_media_str_view("");
    red->attr_value = velcor_media_str_view(red->red_fmtp);
    velcor_media_codec_info_to_id(&red->info, red->id, sizeof red->id);
    return red;
}

void addCodec(velcor_media_codec_table* table, const velcor_config_codec& codec, uint32_t codecType,
              velcor_media_codec* red)
{
    // A full table skips this codec, and only allocForInit logs it.
    velcor_media_codec* entry = allocForInit(table);
    if (entry == nullptr)
        return;
    const velcor_media_text_view name = configName(codec.name);
    VELCOR_MEDIA_LOG(VELCOR_MEDIA_LOG_DETAIL, "%s(%d): adding codec: %s", name.ptr);
    fillShared(entry, codec);
    entry->info.payload_type = codec.payload_type;
    entry->info.encoding_name = name;
    entry->codec_type = codecType;
    entry->bitrate = static_cast<uint32_t>(codec.bitrate);
    // The bitrate text is written even when it is zero. Only a nonzero bitrate becomes the bitrate
    // attribute, which points at that text inside the entry.
    std::snprintf(entry->bitrate_text, sizeof entry->bitrate_text, "%u", entry->bitrate);
    if (entry->bitrate != 0) {
        entry->attr_count = 1;
        entry->attr_name = velcor_media_str_view("bitrate");
        entry->attr_value = velcor_media_str_view(entry->bitrate_text);
    }
    // A null primary marks a codec rather than a RED entry, which is what
    // velcor_media_codec_is_red tests.
    entry->primary = nullptr;
    entry->red = red;
    if (red != nullptr)
        red->primary = entry;
    velcor_media_codec_info_to_id(&entry->info, entry->id, sizeof entry->id);
}

} // namespace

velcor_media_text_view velcor_media_str_view(const char* text)
{
    // A null text stays a null view of length 0, which the lookups treat as no name.
    if (text == nullptr)
        return {nullptr, 0};
    return {text, static_cast<uint32_t>(std::strlen(text))};
}

std::shared_ptr<const velcor_media_codec_table> velcor_media_codecs_build(const velcor_config* config)
{
    auto table = std::make_shared<velcor_media_codec_table>();
    for (int i = 0; i < VELCOR_CONFIG_CODECS; ++i) {
        const velcor_config_codec& codec = config->codecs[i];
        // Only status 1 enables a codec; any other value skips it.
        if (codec.status != 1)
            continue;
        const velcor_media_text_view name = configName(codec.name);
        VELCOR_MEDIA_LOG(VELCOR_MEDIA_LOG_DETAIL, "%s(%d): Codec[%d] %s enabled pt=%u", i, name.ptr,
                         codec.payload_type);
        const uint32_t codecType = velcor_media_codec_name_to_type(&name, static_cast<uint32_t>(codec.bitrate));
        // An unknown name is logged but still added, with codec type 0.
        if (codecType == 0)
            VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): illegal codec %s in configuration", name.ptr);
        // The RED entry is claimed first, so it sits just before its primary in table order.
        velcor_media_codec* red = codec.rfc2198_depth != 0 ? addRed(table.get(), codec) : nullptr;
        addCodec(table.get(), codec, codecType, red);
    }
    return table;
}

int velcor_media_codec_init(const velcor_config* config)
{
    // Built aside and put in force whole: a lookup meanwhile reads the table
    // in force before, never an empty or half-built one.
    velcor_media_put_codecs(velcor_media_codecs_build(config));
    // Always 0, even when the table filled up and codecs were dropped.
    return 0;
}

void velcor_media_codec_shutdown()
{
    // With an empty table in force, every later lookup finds nothing.
    velcor_media_put_codecs(std::make_shared<const velcor_media_codec_table>());
}

int velcor_media_codec_reconfigure(const velcor_config* config)
{
    return velcor_media_codec_init(config);
}

velcor_media_codec* velcor_media_codec_alloc(velcor_media_codec_table* table)
{
    // First fit over the fixed array: the first entry not marked in use is claimed.
    for (velcor_media_codec& entry : table->entries) {
        if (entry.in_use != 1) {
            entry.in_use = 1;
            return &entry;
        }
    }
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): ");
    return nullptr;
}

const velcor_media_codec* velcor_media_codec_get_description(const velcor_media_text_view* name, uint32_t pt)
{
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): name: %s pt: %u", viewText(name), pt);
    // A view with a null pointer counts as no name, but an interned empty name is still a name.
    // VELCOR_MEDIA_PT_NONE means any payload type. When both are given, an entry must match both,
    // and names compare with case; the first match in table order wins.
    const bool byName = name != nullptr && name->ptr != nullptr;
    const bool byPt = pt != VELCOR_MEDIA_PT_NONE;
    if (!byName && !byPt) {
        VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): ");
        return nullptr;
    }
    for (const velcor_media_codec& entry : velcor_media_codecs_read().entries) {
        if (entry.in_use != 1)
            continue;
        if (byPt && entry.info.payload_type != pt)
            continue;
        if (byName && !viewEquals(entry.info.encoding_name, *name))
            continue;
        return &entry;
    }
    VELCOR_MEDIA_LOG(ZN_LOG_ERROR, "%s(%d): codec: name: %s pt=%u", viewText(name), pt);
    return nullptr;
}

const velcor_media_codec* velcor_media_codec_find_format(const velcor_media_text_view* name, uint32_t pt)
{
    // Without a name, this is a payload-type-only lookup. With a name, names compare without case:
    // an entry with the same name and payload type wins at once, else the first same-named entry
    // that is not RED, else null. For a table holding PCMU at payload 0, "pcmu" with 0 or with 96
    // both return that entry.
    if (name == nullptr || name->ptr == nullptr)
        return velcor_media_codec_get_description(nullptr, pt);
    const velcor_media_codec* named = nullptr;
    for (const velcor_media_codec& entry : velcor_media_codecs_read().entries) {
        if (entry.in_use != 1 || !viewEqualsIgnoringCase(entry.info.encoding_name, *name))
            continue;
        if (entry.info.payload_type == pt)
            return &entry;
        if (named == nullptr && !velcor_media_codec_is_red(&entry))
            named = &entry;
    }
    return named;
}

uint32_t velcor_media_codec_fit_ptime(const velcor_media_codec* codec, uint32_t ms)
{
    // Fits a packet time to whole frames, capped at 60 ms: G.729 with 45 gives 40, iLBC with 90
    // gives 60, and G.723.1 with 25 is raised to one 30 ms frame. A RED entry uses its primary's
    // codec type. A ms of 0 or a null codec passes ms through unchanged.
    constexpr uint32_t most = 60;
    if (ms == 0 || codec == nullptr)
        return ms;
    const uint32_t frame = frameMs(velcor_media_codec_is_red(codec) ? codec->primary->codec_type : codec->codec_type, ms);
    if (ms < frame)
        return frame;
    const uint32_t fitted = (ms < most ? ms : most) / frame * frame;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): ptime %u taken as %u", ms, fitted);
    return fitted;
}

uint32_t velcor_media_codec_default_ptime(const velcor_media_codec* codec)
{
    // Takes a non-null codec. The default is 20 ms unless the codec's frame is longer: 30 for
    // G.723.1, but 20 for iLBC because 20 is not a multiple of 30.
    constexpr uint32_t usual = 20;
    const uint32_t frame = frameMs(velcor_media_codec_is_red(codec) ? codec->primary->codec_type : codec->codec_type, usual);
    return frame > usual ? frame : usual;
}

const velcor_media_codec* velcor_media_codec_get_next_codec(const velcor_media_codec* codec)
{
    // Null starts at the first entry; otherwise the walk moves to the entry after codec, by its
    // index from the array start. A pointer outside this table, such as one kept from a table
    // since replaced, returns null. The walk ends at the array's end or at the first unused entry:
    // a codec at entries[2] gives entries[3] only if that entry is in use.
    const velcor_media_codec* entries = velcor_media_codecs_read().entries;
    // Compared as addresses: an entry of another table has no defined
    // distance from these.
    const uintptr_t at = reinterpret_cast<uintptr_t>(codec);
    const uintptr_t first = reinterpret_cast<uintptr_t>(entries);
    if (codec != nullptr && (at < first || at >= first + sizeof(velcor_media_codec_table)))
        return nullptr;
    const long start = codec == nullptr ? 0 : static_cast<long>((at - first) / sizeof(velcor_media_codec)) + 1;
    VELCOR_MEDIA_LOG(ZN_LOG_DEBUG, "%s(%d): start=%d", static_cast<int>(start));
    if (start >= VELCOR_MEDIA_CODECS || entries[start].in_use != 1)
        return nullptr;
    return &entries[start];
}

void velcor_media_codec_get_vbd_params(const char* name, velcor_media_vbd_params* out)
{
    *out = {};
    const velcor_media_text_view view = velcor_media_str_view(name);
    const velcor_media_codec* entry =
        name != nullptr ? velcor_media_codec_get_description(&view, VELCOR_MEDIA_PT_NONE) : nullptr;
    // A null or unknown name falls back to codec type 1, payload type 97 and 10 ms. Type 1 is the
    // type name_to_type gives PCMA.
    if (entry == nullptr) {
        VELCOR_MEDIA_LOG(ZN_LOG_WARNING, "%s(%d): Unable to get codec info, Now, Set default value!\n");
        out->codec_type = 1;
        out->payload_type = 97;
        out->ptime = 10;
        return;
    }
    out->codec_type = entry->codec_type;
    out->payload_type = static_cast<uint8_t>(entry->info.payload_type);
    out->ptime = entry->ptime;
}

char* velcor_media_codec_info_to_id(const velcor_media_codec_info* info, char* buffer, uint32_t size)
{
    // Writes name/clock rate/channels, for example PCMU/8000/1. A zero size returns null and
    // writes nothing. Output that would be cut short leaves an empty string and returns null.
    if (size == 0)
        return nullptr;
    const int n = std::snprintf(buffer, size, "%.*s/%u/%u", static_cast<int>(info->encoding_name.len),
                                info->encoding_name.ptr != nullptr ? info->encoding_name.ptr : "", info->clock_rate,
                                info->channels);
    if (n < 0 || static_cast<uint32_t>(n) >= size) {
        buffer[0] = '\0';
        return nullptr;
    }
    return buffer;
}

uint32_t velcor_media_codec_name_to_type(const velcor_media_text_view* name, uint32_t bitrate)
{
    struct Fixed {
        const char* name;
        uint32_t type;
    };
    // Names match exactly and with case: PCMU matches, but pcmu gives 0.
    static constexpr Fixed fixed[] = {{"PCMU", 2}, {"PCMA", 1},   {"G729", 7},  {"GSM", 15},
                                      {"AMRWB", 26}, {"AMRNB", 25}, {"iLBC", 14}, {"G722", 28}};
    if (name == nullptr || name->ptr == nullptr)
        return 0;
    for (const Fixed& f : fixed) {
        if (viewIs(name, f.name))
            return f.type;
    }
    // G726 picks its type by bitrate: 24000 gives 9, 32000 gives 10, 40000 gives 11, and any other
    // bitrate, 16000 or 0 included, gives 8. G722-1 at 32000 and G723-1 at 5300 take the higher
    // type of their pair.
    if (viewIs(name, "G726")) {
        switch (bitrate) {
        case 24000:
            return 9;
        case 32000:
            return 10;
        case 40000:
            return 11;
        default:
            return 8;
        }
    }
    if (viewIs(name, "G722-1"))
        return bitrate == 32000 ? 13 : 12;
    if (viewIs(name, "G723-1"))
        return bitrate == 5300 ? 6 : 5;
    return 0;
}

uint32_t velcor_media_codec_type_to_pt(uint32_t codec_type)
{
    // PCMU's type 2 gives 0 and G.729's type 7 gives 18; every other type, unknown ones included,
    // gives 8.
    switch (codec_type) {
    case 2:
        return 0;
    case 7:
        return 18;
    default:
        return 8;
    }
}

// out must hold 32 bytes. The text is the payload number once per depth, joined by slashes: pt 96
// at depth 3 gives 96/96/96. A part that would leave no room for the terminator stops the loop, so
// the text is cut at a part boundary, and depth 0 gives an empty string.
char* velcor_media_codec_red_fmtp(char* out, uint32_t pt, uint32_t depth)
{
    constexpr size_t size = 32;
    size_t used = 0;
    out[0] = '\0';
    for (uint32_t i = 0; i < depth; ++i) {
        char part[16];
        const int n = std::snprintf(part, sizeof part, i == 0 ? "%u" : "/%u", pt);
        if (used + static_cast<size_t>(n) >= size)
            break;
        std::memcpy(out + used, part, static_cast<size_t>(n) + 1);
        used += static_cast<size_t>(n);
    }
    return out;
}

bool velcor_media_codec_is_red(const velcor_media_codec* codec)
{
    // RED entries are those with a primary, as addCodec links them.
    return codec != nullptr && codec->primary != nullptr;
}

const velcor_media_codec* velcor_media_codec_get_primary(const velcor_media_codec* codec)
{
    return codec != nullptr ? codec->primary : nullptr;
}

const velcor_media_codec_info* velcor_media_codec_get_info(const velcor_media_codec* codec)
{
    return codec != nullptr ? &codec->info : nullptr;
}

uint32_t velcor_media_codec_get_type(const velcor_media_codec* codec)
{
    return codec != nullptr ? codec->codec_type : 0;
}

const velcor_media_codec* velcor_media_codec_get_red(const velcor_media_codec* codec)
{
    return codec != nullptr ? codec->red : nullptr;
}

uint8_t velcor_media_codec_get_pt(const velcor_media_codec* codec)
{
    // A null codec gives VELCOR_MEDIA_PT_NONE; otherwise the payload type is cut to its low byte.
    return codec != nullptr ? static_cast<uint8_t>(codec->info.payload_type) : VELCOR_MEDIA_PT_NONE;
}
