// The "tavrin" endpoint's requests, one at a time on the main thread; the
// indications' rereads on the reread thread.

#include "gateway/app/tavrin_mipc.h"

#include <cstdio>
#include <cstring>

#include "gateway/app/tavgw_gateway.h"
#include "gateway/app/tavgw_reconfig.h"
#include "gateway/app/tavgw_start.h"
#include "gateway/config/tavgw_text.h"
#include "unitstate/tavgw_line.h"
#include "gateway/config/velcor_config_active.h"
#include "gateway/config/velcor_config_ops.h"
#include "gateway/log/velcor_log.h"
#include "media/voice/velcor_media.h"
#include "media/voice/velcor_media_slic.h"
#include "termmgr/znmegacoregister.h"

// Set to 1 by request 1 (only once its texts pass) and by requests 3 and 4, never by request 2. It
// is cleared only by the next RECONFIG indication, which then leaves out the file reread.
std::atomic<uint8_t> tavgw_mipc_cfg_pending{0};

namespace {

// Fixed reply lengths of ids 0 to 8.
constexpr uint32_t kReplyLength[9] = {16, 4, 4, 4, 4, 4, 4, 4, 4};

// Little-endian whatever the host's byte order, read byte by byte so no alignment is needed: bytes
// 01 02 00 00 give 513.
uint32_t u32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Little-endian: bytes 0x90 0x1f give 0x1f90, 8080. The shift is done in int, so no bits are lost
// before the cast.
uint16_t u16At(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The inverse of u32At: the least significant byte goes first.
void putU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The text of an area of the request when it ends inside the area and
// fits the configuration's 127 characters; null otherwise.
const char* textIn(const uint8_t* area, uint32_t size)
{
    const char* text = reinterpret_cast<const char*>(area);
    // strnlen stops at size, so nothing past the area is read, and a length equal to size means
    // there is no terminator inside. With size 64, 63 characters pass and 64 bytes without a NUL
    // give null; the 127 limit only applies to areas over 128 bytes.
    const size_t length = strnlen(text, size);
    return length < size && length <= 127 ? text : nullptr;
}

void setText(velcor_config_str* field, const char* text)
{
    // The text goes through "%s", so a '%' in it is copied and not read as a format.
    velcor_config_set_str(field, "%s", text);
}

} // namespace

// Request 0. The three words are zeroed first, so a line outside the table is answered with zeros
// and a result of 0, not an error.
int MEGACO_getH248_Reg_IAD_PhyLinePortCodeMode_F(uint32_t line, uint32_t out[3])
{
    VELCOR_LOG_DETAIL("\n\n\nline_id:%dXXXXXXXXXX\n\n\n", static_cast<int>(line));
    out[0] = out[1] = out[2] = 0;
    if (line >= TAVGW_LINE_COUNT) {
        return 0;
    }
    out[0] = g_tavgw_line_reg[line].registered;
    out[1] = velcor_media_get_hook_status(static_cast<int>(line));
    out[2] = static_cast<uint32_t>(tavgw_media_slic_line_is_ok(static_cast<int>(line) + 1));
    return 0;
}

int MEGACO_set_h248_cfg(const uint8_t* s)
{
    // Request 1's layout (603 bytes): MG port u16 at 0, controller address in 2..263, backup
    // address in 264..519, backup port u16 at 520, registration mode u32 at 528, mId in 532..595,
    // heartbeat type u32 at 596, cycle u16 at 600, count byte at 602.
    const char* mgcIp = textIn(s + 2, 262);
    const char* bakIp = textIn(s + 264, 256);
    const char* mid = textIn(s + 532, 64);
    const uint32_t regMode = u32At(s + 528);
    // Every text goes into messages to the controller: all or nothing.
    if (mgcIp == nullptr || bakIp == nullptr || mid == nullptr ||
        (mgcIp[0] != '\0' && !tavgw_text_is_ipv4(mgcIp)) || (bakIp[0] != '\0' && !tavgw_text_is_ipv4(bakIp)) ||
        (mid[0] != '\0' && !tavgw_text_is_name(mid, 63) && !tavgw_text_is_host(mid, 63))) {
        // An empty text passes and clears its field. Only non-empty ones must be dotted IPv4 or,
        // for the mId, a name or host of up to 63 characters.
        VELCOR_LOG_ERROR("H.248 settings refused: an address or the mId is not valid");
        return -1;
    }
    // Set only after validation, so a refused request leaves the next RECONFIG to reread the file.
    tavgw_mipc_cfg_pending = 1;
    // Built aside and put in force whole: the registration thread reads the
    // controller's address, port and the mId of one configuration.
    const velcor_config_ref config = velcor_config_change([&](velcor_config& next) {
        next.mg_port = u16At(s);
        setText(&next.mgc_ip, mgcIp);
        next.bak_mgc_port = u16At(s + 520);
        setText(&next.bak_mgc_ip, bakIp);
        next.reg_mode = static_cast<int32_t>(regMode);
        setText(&next.mid, mid);
        next.heart_beat_type = static_cast<int32_t>(u32At(s + 596));
        // A zero cycle or count keeps the value the record already has, while the heartbeat type
        // is always overwritten.
        if (u16At(s + 600) != 0) {
            next.heart_beat_cycle = u16At(s + 600);
        }
        if (s[602] != 0) {
            next.heart_beat_count = s[602];
        }
    });
    VELCOR_LOG_DETAIL("\n\nconfig->mg.mg_port:%dconfig->h248_mg.h248_param.mgcip:%s\n\n", config->mg_port,
                      config->mgc_ip.ptr);
    VELCOR_LOG_DETAIL("\n\n\nconfig->mg.reg_mod:%d\n\n\n\n", config->reg_mode);
    VELCOR_LOG_DETAIL("\n\nconfig->h248_mg.h248_param.mid:%sconfig->h248_mg.h248_param.heart_beat_mode:%d"
                      "config->h248_mg.h248_param.heart_beat_cycle:%dconfig->h248_mg.h248_param.heart_beat_count:%d"
                      "\n\n",
                      config->mid.ptr, config->heart_beat_type, config->heart_beat_cycle, config->heart_beat_count);
    return 0;
}

int MEGACO_set_local_media_addr(const char* address, uint32_t size)
{
    // The caller passes the whole payload size, so the text may be up to 127 characters and must
    // end inside the payload. Unlike the other setters, this one leaves tavgw_mipc_cfg_pending
    // alone.
    const char* text = textIn(reinterpret_cast<const uint8_t*>(address), size);
    if (text == nullptr || !tavgw_text_is_ipv4(text)) {
        VELCOR_LOG_ERROR("local media address refused: not a dotted IPv4 address");
        return -1;
    }
    // The address text and the RTP and RTCP records move together, with the
    // record; a call up keeps the address it answered with.
    velcor_config_change([text](velcor_config& next) { setText(&next.host_media_addr, text); });
    return 0;
}

int MEGACO_set_h248_use_tid_cfg(const char* name, uint32_t line)
{
    const char* text = textIn(reinterpret_cast<const uint8_t*>(name), 32);
    // Set before the line and name checks, so even a request for another line or a refused name
    // makes the next RECONFIG skip the reread.
    tavgw_mipc_cfg_pending = 1;
    if (line != 1 && line != 2) {
        return 0;
    }
    if (text == nullptr || !tavgw_text_is_line_name(text)) {
        VELCOR_LOG_ERROR("termination name refused: not a line's H.248 name");
        return -1;
    }
    velcor_config_change([&](velcor_config& next) { setText(&next.accounts[line - 1].user_tid_name, text); });
    if (line == 1) {
        VELCOR_LOG_DETAIL("\n\nconfig->utidnames[LINE_ID_POST_1].user_tid_name.str.ptr:%s\n\n", text);
    } else {
        VELCOR_LOG_DETAIL("\n\n\nconfig->utidnames[LINE_ID_POST_2].user_tid_name.str.ptre:%s\n\n\n\n\n", text);
    }
    return 0;
}

int MEGACO_set_h248_pots_cfg(uint32_t active, uint32_t line)
{
    // As in request 3, set before the line check, so an ignored line still counts.
    tavgw_mipc_cfg_pending = 1;
    if (line != 1 && line != 2) {
        return 0;
    }
    const velcor_config_ref config = velcor_config_change(
        [&](velcor_config& next) { next.accounts[line - 1].active = active != 0 ? 1 : 0; });
    if (line == 1) {
        VELCOR_LOG_DETAIL("config->utidnames[LINE_ID_POST_1].active:%d\n\n", config->accounts[0].active);
    }
    return 0;
}

int MEGACO_getH248PhyLinePotsState_F(uint32_t line)
{
    VELCOR_LOG_DETAIL("--- [][][][][]MEGACO_getH248PhyLinePotsState_F,line_id is %d ---\n", static_cast<int>(line));
    // -1 for a line outside the table; the request loop sends it as the reply's first word.
    const int state = line < TAVGW_LINE_COUNT ? static_cast<int>(g_tavgw_pots_line[line].pots_state) : -1;
    VELCOR_LOG_DETAIL("--- [][][] MEGACO_getH248PhyLinePotsState_F posts_state: %d \n", state);
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET POTS STATE***** Line ID : %d, Register State : %d\n",
                     static_cast<int>(line), state);
    return state;
}

int MEGACO_getH248IADState_F()
{
    // The registration state of the whole gateway, not of one line.
    const int state = static_cast<int>(iRegisterState.load());
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET POTS STATE***** IAD Register State : %d\n", state);
    return state;
}

int MEGACO_getH248PhyLinePortServiceState_F(uint32_t line)
{
    VELCOR_LOG_DETAIL("--- [][][][][]MEGACO_getH248PhyLinePortServiceState_F,line_id is %d ---\n",
                      static_cast<int>(line));
    const int state = line < TAVGW_LINE_COUNT ? static_cast<int>(g_tavgw_port_service[line].service_state) : -1;
    VELCOR_LOG_DETAIL("--- [][][] MEGACO_getH248PhyLinePortServiceState_F Service_state: %d \n", state);
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET SERVICE STATE***** Line ID : %d, Service State : %d\n",
                     static_cast<int>(line), state);
    return state;
}

int MEGACO_getH248PhyLinePortCodeMode_F(uint32_t line)
{
    VELCOR_LOG_DETAIL("--- [][][][][]MEGACO_getH248PhyLinePortCodeMode_F,line_id is %d ---\n",
                      static_cast<int>(line));
    const int mode = line < TAVGW_LINE_COUNT ? static_cast<int>(g_tavgw_port_code_mode[line].load()) : -1;
    VELCOR_LOG_DETAIL("--- [][][] MEGACO_getH248PhyLinePortCodeMode_F Code_Mode: %d \n", mode);
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET CODE MODE***** Line ID : %d, Code Mode : %d\n", static_cast<int>(line),
                     mode);
    return mode;
}

// A line outside the table gives hook status 0 with a result of 0.
int MEGACO_getPhyLineHookState_F(uint32_t line, uint32_t* out)
{
    *out = line < TAVGW_LINE_COUNT ? velcor_media_get_hook_status(static_cast<int>(line)) : 0;
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET HOOK STATE***** Line ID : %d, Hook State : %d\n", static_cast<int>(line),
                     static_cast<int>(*out));
    return 0;
}

int MEGACO_getPhyLineRegisterState_F(uint32_t line, uint32_t* out)
{
    *out = tavgw_line_is_registered(static_cast<int>(line));
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET HOOK STATE***** Line ID : %d, Register State : %d\n",
                     static_cast<int>(line), static_cast<int>(*out));
    return 0;
}

int MEGACO_getPhyLineFaultDetectState_F(uint32_t line, uint32_t* out)
{
    *out = static_cast<uint32_t>(tavgw_media_slic_line_is_ok(static_cast<int>(line)));
    VELCOR_LOG_DEBUG("*****VOIP MEGACO GET SLIC STATE***** Line ID : %d, line State : %d\n", static_cast<int>(line),
                     static_cast<int>(*out));
    return 0;
}

void MEGACO_do_voip_ind_msg_F(uint32_t indication, uint32_t flags)
{
    VELCOR_LOG_DEBUG("MEGACO_do_voip_ind_msg_F Msg ID : %d \n", static_cast<int>(indication));
    // Only what is owed is recorded here, for the reread thread, so a burst
    // folds into a reread or two instead of holding the endpoint for one
    // each; the setters' flag is taken here, in the order of the requests.
    if (indication == MEGACO_VOIP_IND_MSG_RECONFIG) {
        VELCOR_LOG_INFO(" Deal ind msg MEGACO_VOIP_IND_MSG_RECONFIG \n");
        // Work starts empty. A RECONFIG after request 4 and before start-up owes nothing (0); one
        // after start-up owes only UPDATE; one with no setter before it owes READ, plus UPDATE
        // once started.
        uint32_t work = 0;
        if (tavgw_mipc_cfg_pending == 1) {
            tavgw_mipc_cfg_pending = 0;
        } else {
            work |= TAVGW_RECONFIG_READ;
        }
        if (tavgw_started == 1) {
            work |= TAVGW_RECONFIG_UPDATE;
        }
        tavgw_reconfig_owe(work);
    } else if (indication == MEGACO_VOIP_IND_MSG_WANCNTIND) {
        VELCOR_LOG_INFO(" Deal ind msg MEGACO_VOIP_IND_MSG_WANCNTIND \n");
        // Only bit 0 of flags counts, and only once started; before that the indication is dropped
        // with nothing owed.
        if (tavgw_started == 1 && (flags & 1) != 0) {
            tavgw_reconfig_owe(TAVGW_RECONFIG_READ | TAVGW_RECONFIG_WAN | TAVGW_RECONFIG_UPDATE);
        }
    } else {
        VELCOR_LOG_INFO(" Unknown ind msg Id %d \n", static_cast<int>(indication));
    }
}

void tavrin_mipc_server_call(mipc_sender* sender, int32_t id, uint8_t* buffer)
{
    const uint32_t which = static_cast<uint32_t>(id);
    // Ids above 9, including any negative id after the cast, get no reply at all.
    if (which > 9) {
        return;
    }
    // A request is answered once what the indications before it asked for
    // is done, as they came first: a setter writes after their rereads, and
    // a getter reads what they put in force.
    if (which != 9) {
        tavgw_reconfig_wait_idle();
    }
    // Zeroed so unused bytes go out as 0. Ids 1 to 8 send just the 4-byte result; id 0 sends the
    // result followed by three words at offsets 4, 8 and 12.
    uint8_t reply[16] = {};
    int result = 0;
    switch (which) {
    case 0: {
        uint32_t out[3];
        result = MEGACO_getH248_Reg_IAD_PhyLinePortCodeMode_F(u32At(buffer), out);
        for (int i = 0; i < 3; ++i) {
            putU32(reply + 4 + 4 * i, out[i]);
        }
        break;
    }
    case 1:
        result = MEGACO_set_h248_cfg(buffer);
        break;
    case 2:
        result = MEGACO_set_local_media_addr(reinterpret_cast<const char*>(buffer), MIPC_MAX_PAYLOAD);
        break;
    case 3:
        // Request 3: a 32-byte name, then the line number at offset 32.
        result = MEGACO_set_h248_use_tid_cfg(reinterpret_cast<const char*>(buffer), u32At(buffer + 32));
        break;
    case 4:
        // Request 4: the active flag at offset 0, the line at offset 4.
        result = MEGACO_set_h248_pots_cfg(u32At(buffer), u32At(buffer + 4));
        break;
    case 5:
        result = MEGACO_getH248PhyLinePotsState_F(u32At(buffer));
        break;
    case 6:
        result = MEGACO_getH248IADState_F();
        break;
    case 7:
        result = MEGACO_getH248PhyLinePortServiceState_F(u32At(buffer));
        break;
    case 8:
        result = MEGACO_getH248PhyLinePortCodeMode_F(u32At(buffer));
        break;
    default:
        // Request 9: the indication id at offset 0, its flags at offset 4. It returns before any
        // reply is built.
        MEGACO_do_voip_ind_msg_F(u32At(buffer), u32At(buffer + 4));
        return;
    }
    // A negative result goes out as its two's-complement word: -1 as 0xFFFFFFFF.
    putU32(reply, static_cast<uint32_t>(result));
    if (mipc_response_msg(sender, id, reply, kReplyLength[which]) != 0) {
        // A failed send is only printed; the request is not retried.
        std::printf("%s: failed to send response message\n", "tavrin_mipc_server_call");
    }
}

void mipc_server_run()
{
    // Each received request is passed to tavrin_mipc_server_call on this thread, one after
    // another. As the header's noreturn declares, this does not return.
    mipc_receive_loop(tavrin_mipc_server_call);
}
