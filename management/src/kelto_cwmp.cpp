/*
 * Dispatches the CWMP entry requests (get, set, list, add, delete and delete from the database) by
 * table id through one constant route table. Each route gives every request kind one outcome:
 * refuse, answer 0 without work, or call a converter. kindOf turns a converter outcome without a
 * converter into a refusal, and an id with no route is refused. A compile-time check keeps the
 * routes rising by id within 72 to 151 and keeps converters on converter outcomes only. Successful
 * sets, other than on table 72, notify the midware of the table.
 */
#include "management/src/kelto_cwmp.h"

#include <array>
#include <cstdio>

#include "management/src/kelto_api.h"
#include "management/src/kelto_cwmp_convert.h"
#include "management/src/kelto_cwmp_convert_voip.h"
#include "management/src/kelto_wan_trace.h"
#include "platform/midware/midware.h"

namespace {

// What a request does for a table id: refuse it, answer 0 at once, or run
// the converter (a route without one refuses).
enum class R : uint8_t { refused, zero, conv };

// One route per table id; the four R fields choose the outcome of each request kind, and the
// converter fields are what a conv outcome calls.
struct CwmpRoute {
    uint32_t id;
    R get;
    R set;
    R list;
    R entry;  // add, delete and delete from the database alike
    KeltoCwmpGet getConv;
    KeltoCwmpSet setConv;
    KeltoCwmpList listConv;
    KeltoCwmpEntryOp add;
    KeltoCwmpEntryOp del;
    KeltoCwmpEntryOp delDb;
};

// These bounds are checked only by routesSound; lookup itself searches the table.
constexpr uint32_t FIRST = 72;
constexpr uint32_t LAST = 151;
// The table whose set result goes back unchanged and without a midware notification.
constexpr uint32_t TR069_INIT_PARA = 72;

using enum R;

// The voice converters of the profile, line, capability and interface
// objects take their table id first.
template <uint32_t id, int32_t (*f)(uint32_t, uint8_t*, int32_t)>
int32_t G(uint8_t* entry, int32_t arg)
{
    // Binds the table id as the first argument so a shared voice getter can sit in a route's get
    // slot; G<79, f>(entry, arg) calls f(79, entry, arg).
    return f(id, entry, arg);
}

template <uint32_t id, int32_t (*f)(uint32_t, const uint8_t*, uint32_t)>
int32_t S(const uint8_t* entry, uint32_t bitmap)
{
    // The same binding for setters, with the bitmap passed through.
    return f(id, entry, bitmap);
}

// Ids with no route here, such as 120, 123 to 126, 128 to 143 and 145 to 150, are refused for
// every request. A zero outcome answers 0 with nothing run; for example, a set on table 98
// succeeds without any change or notification.
constexpr CwmpRoute ROUTES[] = {
    {72, conv, conv, refused, refused, kelto_cwmp_get_tr069_init_para, kelto_cwmp_set_tr069_init_para, nullptr,
     nullptr, nullptr, nullptr},
    {73, zero, zero, refused, refused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {74, conv, zero, refused, refused, G<74, kelto_cwmp_get_voip_service>, nullptr, nullptr, nullptr, nullptr, nullptr},
    {75, conv, conv, zero, zero, G<75, kelto_cwmp_get_voip_profile_sip>, S<75, kelto_cwmp_set_voip_profile_sip>,
     nullptr, nullptr, nullptr, nullptr},
    {76, conv, conv, zero, zero, G<76, kelto_cwmp_get_voip_line_sip>, S<76, kelto_cwmp_set_voip_line_sip>, nullptr,
     nullptr, nullptr, nullptr},
    {77, conv, conv, zero, zero, G<77, kelto_cwmp_get_voip_fax_t38>, S<77, kelto_cwmp_set_voip_fax_t38>, nullptr,
     nullptr, nullptr, nullptr},
    {78, conv, conv, zero, zero, G<78, kelto_cwmp_get_voip_numberingplan>, S<78, kelto_cwmp_set_voip_numberingplan>,
     nullptr, nullptr, nullptr, nullptr},
    {79, conv, conv, conv, zero, G<79, kelto_cwmp_get_voip_line>, S<79, kelto_cwmp_set_voip_line>,
     kelto_cwmp_list_voip_lines, nullptr, nullptr, nullptr},
    {80, conv, conv, conv, zero, G<80, kelto_cwmp_get_voip_codec_list>, S<80, kelto_cwmp_set_voip_codec_list>,
     kelto_cwmp_list_voip_codec_list, nullptr, nullptr, nullptr},
    {81, conv, conv, zero, zero, G<81, kelto_cwmp_get_voip_processing>, S<81, kelto_cwmp_set_voip_processing>, nullptr,
     nullptr, nullptr, nullptr},
    {82, conv, conv, zero, zero, G<82, kelto_cwmp_get_voip_iad_diagnostic>, S<82, kelto_cwmp_set_voip_iad_diagnostic>,
     nullptr, nullptr, nullptr, nullptr},
    {83, conv, zero, zero, zero, G<83, kelto_cwmp_get_voip_line_stats>, nullptr, nullptr, nullptr, nullptr, nullptr},
    {84, conv, zero, zero, zero, G<84, kelto_cwmp_get_voip_capabilities>, nullptr, nullptr, nullptr, nullptr, nullptr},
    {85, conv, zero, conv, zero, G<85, kelto_cwmp_get_voip_capabilities_codec>, nullptr,
     kelto_cwmp_list_voip_capabilities_codecs, nullptr, nullptr, nullptr},
    {86, conv, conv, conv, zero, G<86, kelto_cwmp_get_voip_profile>, S<86, kelto_cwmp_set_voip_profile>,
     kelto_cwmp_list_voip_profiles, nullptr, nullptr, nullptr},
    {87, conv, conv, zero, zero, G<87, kelto_cwmp_get_voip_rtp>, S<87, kelto_cwmp_set_voip_rtp>, nullptr, nullptr,
     nullptr, nullptr},
    {88, conv, conv, zero, zero, G<88, kelto_cwmp_get_voip_g711fax>, S<88, kelto_cwmp_set_voip_g711fax>, nullptr,
     nullptr, nullptr, nullptr},
    {89, conv, conv, zero, zero, G<89, kelto_cwmp_get_voip_h248>, S<89, kelto_cwmp_set_voip_h248>, nullptr, nullptr,
     nullptr, nullptr},
    {90, conv, conv, zero, zero, G<90, kelto_cwmp_get_voip_line_h248>, S<90, kelto_cwmp_set_voip_line_h248>, nullptr,
     nullptr, nullptr, nullptr},
    {91, conv, conv, conv, zero, G<91, kelto_cwmp_get_voip_phyinterface>, S<91, kelto_cwmp_set_voip_phyinterface>,
     kelto_cwmp_list_voip_phyinterfaces, nullptr, nullptr, nullptr},
    {92, conv, conv, zero, zero, G<92, kelto_cwmp_get_voip_phyinterface_test>, S<92,
     kelto_cwmp_set_voip_phyinterface_test>, nullptr, nullptr, nullptr, nullptr},
    {93, conv, zero, refused, refused, kelto_cwmp_get_voip_status, nullptr, nullptr, nullptr, nullptr, nullptr},
    {94, conv, conv, refused, refused, kelto_cwmp_get_voip_servermanagement, kelto_cwmp_set_voip_servermanagement,
     nullptr, nullptr, nullptr, nullptr},
    {95, conv, conv, refused, refused, kelto_cwmp_get_voip_protocol, kelto_cwmp_set_voip_protocol, nullptr, nullptr,
     nullptr, nullptr},
    {96, conv, conv, refused, refused, kelto_cwmp_get_voip_volume, kelto_cwmp_set_voip_volume, nullptr, nullptr,
     nullptr, nullptr},
    {97, conv, conv, refused, refused, kelto_cwmp_get_voip_advanced, kelto_cwmp_set_voip_advanced, nullptr, nullptr,
     nullptr, nullptr},
    {98, conv, zero, refused, refused, kelto_get_landevice, nullptr, nullptr, nullptr, nullptr, nullptr},
    {99, conv, zero, refused, refused, kelto_get_landevice_wlan_r, nullptr, nullptr, nullptr, nullptr, nullptr},
    {100, conv, conv, refused, refused, kelto_get_landevice_wlancfg_w_1, kelto_set_landevice_wlancfg_w_1, nullptr,
     nullptr, nullptr, nullptr},
    {101, conv, conv, refused, refused, kelto_get_landevice_wlancfg_w_2, kelto_set_landevice_wlancfg_w_2, nullptr,
     nullptr, nullptr, nullptr},
    {102, conv, zero, zero, zero, kelto_cwmp_get_igd_info, nullptr, nullptr, nullptr, nullptr, nullptr},
    {103, conv, conv, refused, refused, kelto_cwmp_get_deviceinfo, kelto_cwmp_set_deviceinfo, nullptr, nullptr,
     nullptr, nullptr},
    {104, conv, conv, refused, refused, kelto_cwmp_get_wan_voip_bind, kelto_cwmp_set_wan_voip_bind, nullptr,
     nullptr, nullptr, nullptr},
    {105, zero, zero, zero, zero, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {106, conv, conv, zero, zero, kelto_cwmp_get_com_if_cfg, kelto_cwmp_set_com_if_cfg, nullptr, nullptr, nullptr,
     nullptr},
    {107, conv, zero, zero, zero, kelto_cwmp_get_com_if_cfg_connection, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {108, conv, zero, conv, conv, kelto_cwmp_get_con_device, nullptr, kelto_cwmp_list_con_device,
     kelto_cwmp_add_con_device, kelto_cwmp_delete_con_device, kelto_cwmp_delete_con_device_from_db},
    {109, conv, conv, zero, zero, kelto_cwmp_get_epon_link_cfg, kelto_epon_link_cfg_set, nullptr, nullptr, nullptr,
     nullptr},
    {110, conv, conv, zero, conv, kelto_cwmp_get_ip_connection_cfg, kelto_cwmp_set_ip_connection_cfg, nullptr,
     kelto_cwmp_add_ip_connection, kelto_cwmp_delete_ip_connection, kelto_cwmp_delete_ip_connection_from_db},
    {111, conv, zero, conv, zero, kelto_cwmp_get_ip_connection_status, nullptr, kelto_cwmp_list_ip_connection,
     nullptr, nullptr, nullptr},
    {112, zero, zero, zero, zero, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {113, conv, zero, zero, zero, kelto_cwmp_get_ip_connection_stats, nullptr, nullptr, nullptr, nullptr, nullptr},
    {114, zero, zero, zero, zero, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {115, conv, conv, zero, conv, kelto_cwmp_get_ppp_connection_cfg, kelto_cwmp_set_ppp_connection_cfg, nullptr,
     kelto_cwmp_add_ppp_connection, kelto_cwmp_delete_ppp_connection, kelto_cwmp_delete_ppp_connection_from_db},
    {116, conv, zero, conv, zero, kelto_cwmp_get_ppp_connection_status, nullptr, kelto_cwmp_list_ppp_connection,
     nullptr, nullptr, nullptr},
    {117, zero, zero, zero, zero, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {118, conv, zero, zero, zero, kelto_cwmp_get_ppp_connection_stats, nullptr, nullptr, nullptr, nullptr, nullptr},
    {119, zero, zero, zero, zero, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {121, conv, zero, zero, zero, kelto_cwmp_get_epon_if_cfg, nullptr, nullptr, nullptr, nullptr, nullptr},
    {122, conv, zero, zero, zero, kelto_cwmp_get_epon_if_cfg_stats, nullptr, nullptr, nullptr, nullptr, nullptr},
    {127, conv, conv, refused, refused, kelto_cwmp_get_iptv, kelto_cwmp_set_iptv, nullptr, nullptr, nullptr,
     nullptr},
    {144, conv, conv, refused, refused, kelto_cwmp_get_telecom_account, kelto_cwmp_set_telecom_account, nullptr,
     nullptr, nullptr, nullptr},
    {151, conv, conv, refused, refused, kelto_cwmp_get_userinfo, kelto_cwmp_set_userinfo, nullptr, nullptr, nullptr,
     nullptr},
};

// Evaluated by the static_assert below, so a route outside 72 to 151, out of rising order,
// duplicated, or carrying a converter its outcome would not call stops the build. Of the entry
// converters, only add is compared with the entry outcome.
constexpr bool routesSound()
{
    for (size_t i = 0; i < std::size(ROUTES); ++i) {
        const CwmpRoute& r = ROUTES[i];
        if (r.id < FIRST || r.id > LAST || (i > 0 && ROUTES[i - 1].id >= r.id)) {
            return false;
        }
        // A converter only where the request runs one.
        if ((r.getConv != nullptr && r.get != conv) || (r.setConv != nullptr && r.set != conv) ||
            (r.listConv != nullptr && r.list != conv) || (r.add != nullptr && r.entry != conv)) {
            return false;
        }
    }
    return true;
}
static_assert(routesSound(), "routes rise by table id and converters sit on converter routes");

// A linear scan that returns null for an id without a route, which every caller turns into a
// refusal.
const CwmpRoute* routeOf(uint32_t table_id)
{
    for (const CwmpRoute& r : ROUTES) {
        if (r.id == table_id) {
            return &r;
        }
    }
    return nullptr;
}

// Logs the id and gives the general error code for every refused request.
int32_t refuse(uint32_t table_id)
{
    std::printf("invalid table id [%d]\r\n", static_cast<int>(table_id));
    return KELTO_API_ERR_GENERAL;
}

// The route's kind for the request, refused where no converter is built.
template <typename F>
R kindOf(R kind, F converter)
{
    // Only conv is checked: route 83's list outcome is zero with no list converter and still
    // answers 0, while a conv outcome with a null converter is refused rather than called.
    return kind == R::conv && converter == nullptr ? R::refused : kind;
}

// The three entry requests share the route's one entry outcome and differ only in the member op
// selects. For example, &CwmpRoute::del on table 110 calls kelto_cwmp_delete_ip_connection, on
// table 111 it answers 0, and on table 72 it is refused.
int32_t entryOp(uint32_t table_id, uint8_t* entry, KeltoCwmpEntryOp CwmpRoute::*op)
{
    const CwmpRoute* r = routeOf(table_id);
    if (r == nullptr) {
        return refuse(table_id);
    }
    switch (kindOf(r->entry, r->*op)) {
    case R::zero:
        return 0;
    case R::conv:
        return (r->*op)(entry);
    default:
        return refuse(table_id);
    }
}

}  // namespace

// The trailing size argument is ignored; arg reaches the converter unchanged.
int32_t cwmp_api_get_entry_para_info(uint32_t table_id, int32_t arg, uint8_t* entry, uint32_t)
{
    const CwmpRoute* r = routeOf(table_id);
    if (r == nullptr) {
        return refuse(table_id);
    }
    switch (kindOf(r->get, r->getConv)) {
    case R::zero:
        return 0;
    case R::conv:
        // The converter's code goes back as it is, so each getter's own results reach the caller.
        return r->getConv(entry, arg);
    default:
        return refuse(table_id);
    }
}

// A set runs the converter and, on success, tells the midware which table changed; zero routes
// return 0 without doing either.
int32_t cwmp_api_set_entry_para_info(uint32_t table_id, uint32_t bitmap, const uint8_t* entry, uint32_t)
{
    KELTO_API_TRACE(" table_id:%d\r\n", table_id);
    const CwmpRoute* r = routeOf(table_id);
    if (r == nullptr) {
        return refuse(table_id);
    }
    switch (kindOf(r->set, r->setConv)) {
    case R::zero:
        return 0;
    case R::conv:
        break;
    default:
        return refuse(table_id);
    }
    int32_t ret = r->setConv(entry, bitmap);
    // Table 72 passes the converter's code back as it is and sends no notification.
    if (table_id == TR069_INIT_PARA) {
        return ret;
    }
    // Every other failure code collapses to -1, and the notification is skipped.
    if (ret != 0) {
        return -1;
    }
    midware_notify_cwmp(static_cast<int32_t>(table_id));
    return 0;
}

int32_t cwmp_api_add_entry(uint32_t table_id, uint8_t* entry, uint32_t)
{
    // Only tables 108, 110 and 115 have a converter entry outcome; an add on any other route
    // answers 0 or is refused.
    return entryOp(table_id, entry, &CwmpRoute::add);
}

int32_t cwmp_api_delete_entry(uint32_t table_id, uint8_t* entry, uint32_t)
{
    return entryOp(table_id, entry, &CwmpRoute::del);
}

int32_t cwmp_api_delete_entry_from_db(uint32_t table_id, uint8_t* entry, uint32_t)
{
    return entryOp(table_id, entry, &CwmpRoute::delDb);
}

// Fills out through the route's list converter, ignoring the trailing int32. Tables whose list
// outcome is zero, such as 110, answer 0 and leave out untouched.
int32_t cwmp_api_get_instance_list(uint32_t table_id, uint8_t* out, int32_t)
{
    const CwmpRoute* r = routeOf(table_id);
    if (r == nullptr) {
        return refuse(table_id);
    }
    switch (kindOf(r->list, r->listConv)) {
    case R::zero:
        return 0;
    case R::conv:
        return r->listConv(out);
    default:
        return refuse(table_id);
    }
}
