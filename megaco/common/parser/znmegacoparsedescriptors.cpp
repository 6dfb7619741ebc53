/*
 * Parses the bodies of Megaco descriptors with the scanner held in the Ctl, starting just after
 * the descriptor keyword. A rule returns false as soon as a scanner check or a nested rule fails,
 * and the error is reported through the scanner's own calls. Each braced list is a do/while loop
 * that runs until nextOrClose says the list is over, and the flag it sets becomes the rule's
 * result. Items are appended to their vectors with AllocBack and constructed with the parse
 * allocator before their own parameters are read. Names and values arrive as string_views and
 * become NUL-terminated through ZnMegacoCText, and temporary keys and values are destroyed right
 * after they are handed on.
 */
#include "megaco/common/parser/znmegacoparsegrammar.h"

// The descriptor rules of the grammar. Each fills the descriptor it is given
// in place: children are built straight inside their parents, never built
// aside and copied in.
namespace znmegacoparse {

namespace {

// These keywords are handled by name inside a requested event; any other parameter is read by
// eventOther.
constexpr ZnMegacoKeywordSet kEventParameters =
    znMegacoKeywords({ZN_KW_KEEPACTIVE, ZN_KW_EMBED, ZN_KW_DIGITMAP, ZN_KW_STREAM});

// "=" and a stream id.
bool streamParameter(Ctl& c, uint32_t* id)
{
    // The stream id is read only when the '=' was found.
    return c.scan.punct('=') && streamId(c, id);
}

// NAME parmValue of an event, observed event or requested event: stored by its
// item name alone.
bool eventOther(Ctl& c, ZnMegacoEvent* e)
{
    PkgdName name;
    ZnMegacoParameterValue v;
    if (!eventParameterName(c, &name) || !parmValue(c, &v)) {
        return false;
    }
    // Only the item part is kept, so the package written before it is dropped.
    const ZnMegacoCText item(name.item, c.alloc);
    znMegacoEventSetParameter(e, item.c_str(), &v);
    znMegacoParameterValueDestruct(&v);
    return true;
}

// eventStream / eventOther, the parameters of EventBuffer events and observed
// events.
bool eventSpecParameters(Ctl& c, ZnMegacoEvent* e)
{
    ZnMegacoScanner& s = c.scan;
    // An event without a brace has no parameters, and that counts as success.
    if (!s.peekOpen()) {
        return true;
    }
    if (!s.enter()) {
        return false;
    }
    bool ok = true;
    do {
        // Only Stream is treated as a keyword here; every other entry is read as a named
        // parameter.
        if (s.keyword(znMegacoKeywords({ZN_KW_STREAM}), ZN_CONT_SLASH) == ZN_KW_STREAM) {
            uint32_t id = 0;
            if (!streamParameter(c, &id)) {
                return false;
            }
            znMegacoEventSetStreamId(e, id);
        } else if (!eventOther(c, e)) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

// The string_views are not NUL-terminated, so the pointer and length forms of the constructor are
// used.
void constructName(Ctl& c, ZnMegacoPackageItem* item, const PkgdName& name)
{
    znMegacoPackageItemConstructN(item, name.package.data(), static_cast<uint32_t>(name.package.size()),
                                  name.item.data(), static_cast<uint32_t>(name.item.size()), c.alloc);
}

// propertyParm: a package-qualified name and its value, kept with the package.
template <typename SetFn>
bool propertyParm(Ctl& c, SetFn set)
{
    PkgdName name;
    ZnMegacoParameterValue v;
    if (!pkgdName(c, &name) || !parmValue(c, &v)) {
        return false;
    }
    ZnMegacoPackageItem item;
    constructName(c, &item, name);
    set(&item, &v);
    // set only borrows item and v, since both are destroyed here once it returns.
    znMegacoPackageItemDestruct(&item);
    znMegacoParameterValueDestruct(&v);
    return true;
}

bool localControl(Ctl& c, ZnMegacoStreamDescriptor* stream)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        const ZnMegacoKeyword k = s.keyword(
            znMegacoKeywords({ZN_KW_MODE, ZN_KW_RESERVEDVALUE, ZN_KW_RESERVEDGROUP}), ZN_CONT_SLASH);
        if (k == ZN_KW_MODE) {
            if (!s.punct('=')) {
                return false;
            }
            static constexpr ZnMegacoKeywordSet kModes = znMegacoKeywords(
                {ZN_KW_SENDONLY, ZN_KW_RECEIVEONLY, ZN_KW_SENDRECEIVE, ZN_KW_INACTIVE, ZN_KW_LOOPBACK});
            // Any word outside the five modes ends the rule through unexpected.
            switch (s.keyword(kModes)) {
            case ZN_KW_SENDONLY:
                znMegacoStreamDescriptorSetMode(stream, ZN_MEGACOSTREAMMODE_SENDONLY);
                break;
            case ZN_KW_RECEIVEONLY:
                znMegacoStreamDescriptorSetMode(stream, ZN_MEGACOSTREAMMODE_RECVONLY);
                break;
            case ZN_KW_SENDRECEIVE:
                znMegacoStreamDescriptorSetMode(stream, ZN_MEGACOSTREAMMODE_SENDRECV);
                break;
            case ZN_KW_INACTIVE:
                znMegacoStreamDescriptorSetMode(stream, ZN_MEGACOSTREAMMODE_INACTIVE);
                break;
            case ZN_KW_LOOPBACK:
                znMegacoStreamDescriptorSetMode(stream, ZN_MEGACOSTREAMMODE_LOOPBACK);
                break;
            default:
                return s.unexpected();
            }
        } else if (k == ZN_KW_RESERVEDVALUE || k == ZN_KW_RESERVEDGROUP) {
            if (!s.punct('=')) {
                return false;
            }
            const ZnMegacoKeyword toggle = s.keyword(znMegacoKeywords({ZN_KW_ON, ZN_KW_OFF}));
            if (toggle == ZN_KW_NONE) {
                return s.unexpected();
            }
            // NONE was already rejected, so everything other than On counts as Off.
            const uint32_t on = toggle == ZN_KW_ON ? 1 : 0;
            if (k == ZN_KW_RESERVEDVALUE) {
                znMegacoStreamDescriptorSetReserveValue(stream, on);
                // The presence flag is set next to the value, so a value of zero can still be seen
                // as written.
                znMegacoStreamDescriptorMarkGiven(stream, ZN_MEGACOSTREAM_GIVEN_RESERVEVALUE);
            } else {
                znMegacoStreamDescriptorSetReserveGroup(stream, on);
                znMegacoStreamDescriptorMarkGiven(stream, ZN_MEGACOSTREAM_GIVEN_RESERVEGROUP);
            }
        } else if (!propertyParm(c, [stream](ZnMegacoPackageItem* n, ZnMegacoParameterValue* v) {
                       znMegacoStreamDescriptorSetLocalControlParameter(stream, n, v);
                   })) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

// Local, Remote or LocalControl, the keyword already read.
bool streamParm(Ctl& c, ZnMegacoKeyword k, ZnMegacoStreamDescriptor* stream)
{
    ZnMegacoScanner& s = c.scan;
    if (k == ZN_KW_LOCALCONTROL) {
        return localControl(c, stream);
    }
    s.skipLwsp();
    // Local and Remote need their brace. It is only checked here, not consumed, so octetString
    // reads the braced body from its start.
    if (*s.p != '{') {
        return s.missing(ZnMegacoScanner::charName('{'));
    }
    std::string_view body;
    // k chooses between the local and remote SDP of the stream.
    return octetString(c, &body) && addSdp(c, stream, body, k == ZN_KW_LOCAL);
}

constexpr ZnMegacoKeywordSet kStreamParms = znMegacoKeywords({ZN_KW_LOCAL, ZN_KW_REMOTE, ZN_KW_LOCALCONTROL});

bool terminationState(Ctl& c, ZnMegacoTerminationStateDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        const ZnMegacoKeyword k =
            s.keyword(znMegacoKeywords({ZN_KW_SERVICESTATES, ZN_KW_BUFFER}), ZN_CONT_SLASH);
        if (k == ZN_KW_SERVICESTATES) {
            if (!s.punct('=')) {
                return false;
            }
            // The presence flag is set before the state word is read.
            znMegacoTerminationStateDescriptorMarkGiven(d, ZN_MEGACOTERMSTATE_GIVEN_SERVICESTATE);
            switch (s.keyword(znMegacoKeywords({ZN_KW_TEST, ZN_KW_OUTOFSERVICE, ZN_KW_INSERVICE}))) {
            case ZN_KW_TEST:
                znMegacoTerminationStateDescriptorSetServiceState(d, 2);
                break;
            case ZN_KW_OUTOFSERVICE:
                znMegacoTerminationStateDescriptorSetServiceState(d, 1);
                break;
            case ZN_KW_INSERVICE:
                znMegacoTerminationStateDescriptorSetServiceState(d, 0);
                break;
            default:
                return s.unexpected();
            }
        } else if (k == ZN_KW_BUFFER) {
            if (!s.punct('=')) {
                return false;
            }
            znMegacoTerminationStateDescriptorMarkGiven(d, ZN_MEGACOTERMSTATE_GIVEN_EVENTBUFFERCONTROL);
            switch (s.keyword(znMegacoKeywords({ZN_KW_OFF, ZN_KW_LOCKSTEP}))) {
            case ZN_KW_OFF:
                znMegacoTerminationStateDescriptorSetEventBufferControl(d, 0);
                break;
            case ZN_KW_LOCKSTEP:
                znMegacoTerminationStateDescriptorSetEventBufferControl(d, 1);
                break;
            default:
                return s.unexpected();
            }
        } else if (!propertyParm(c, [d](ZnMegacoPackageItem* n, ZnMegacoParameterValue* v) {
                       znMegacoTerminationStateDescriptorSetParameter(d, n, v);
                   })) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

} // namespace

bool errorDescriptor(Ctl& c, ZnMegacoErrorDescriptor* e)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t code = 0;
    // The code must lie between 0 and 9999 and be followed by an opening brace.
    if (!s.punct('=') || !s.bounded(9999, "Illegal error code", &code) || !s.open()) {
        return false;
    }
    std::string_view text;
    // The quoted text is optional. Without it, text stays empty and the descriptor gets an empty
    // string.
    if (*s.p == '"' && !s.quotedString(&text)) {
        return false;
    }
    if (!s.close()) {
        return false;
    }
    const ZnMegacoCText t(text, c.alloc);
    // Everything is read before e is touched, so a failed parse leaves the earlier error
    // descriptor unchanged.
    znMegacoErrorDescriptorDestruct(e);
    znMegacoErrorDescriptorConstructWithCodeA(e, static_cast<int32_t>(code), t.c_str(), c.alloc);
    return true;
}

bool mediaDescriptor(Ctl& c, ZnMegacoMediaDescriptor* m)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        const ZnMegacoKeyword k = s.keyword(
            znMegacoKeywords({ZN_KW_LOCAL, ZN_KW_REMOTE, ZN_KW_LOCALCONTROL, ZN_KW_STREAM, ZN_KW_TERMINATIONSTATE}));
        switch (k) {
        case ZN_KW_LOCAL:
        case ZN_KW_REMOTE:
        case ZN_KW_LOCALCONTROL:
            // Stream parameters written outside a Stream block belong to the descriptor's default
            // stream.
            if (!streamParm(c, k, znMegacoMediaDescriptorGetDefaultStream(m))) {
                return false;
            }
            break;
        case ZN_KW_STREAM: {
            uint32_t id = 0;
            if (!streamParameter(c, &id) || !s.open()) {
                return false;
            }
            // The callback is optional and is called once for each Stream block, before its body
            // is read.
            if (c.callbacks->onStreamWrapper != nullptr) {
                c.callbacks->onStreamWrapper(c.user);
            }
            // The stream is appended and constructed before its body is read, so a failure part
            // way through leaves a partly filled stream in m->streams.
            ZnMegacoStreamDescriptor* stream = _ZnVectorZnMegacoStreamDescriptorAllocBack(&m->streams);
            znMegacoModelCheckAlloc(stream, "mediaDescriptor");
            znMegacoStreamDescriptorConstructA(stream, id, c.alloc);
            bool inner = true;
            do {
                const ZnMegacoKeyword p = s.keyword(kStreamParms);
                // Inside a Stream block only Local, Remote and LocalControl are accepted.
                if (p == ZN_KW_NONE) {
                    return s.unexpected();
                }
                if (!streamParm(c, p, stream)) {
                    return false;
                }
            } while (s.nextOrClose(&inner));
            // inner is false when the stream's own list failed, which aborts the whole media
            // descriptor.
            if (!inner) {
                return false;
            }
            break;
        }
        case ZN_KW_TERMINATIONSTATE: {
            ZnMegacoTerminationStateDescriptor* ts = znMegacoMediaDescriptorGetTerminationState(m);
            // A later TerminationState replaces an earlier one: the old one is destroyed and an
            // empty one is built before it is read.
            znMegacoTerminationStateDescriptorDestruct(ts);
            znMegacoTerminationStateDescriptorConstructA(ts, c.alloc);
            if (!terminationState(c, ts)) {
                return false;
            }
            break;
        }
        default:
            return s.unexpected();
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool modemDescriptor(Ctl& c, ZnMegacoModemDescriptor* m)
{
    ZnMegacoScanner& s = c.scan;
    static constexpr ZnMegacoKeywordSet kTypes = znMegacoKeywords({ZN_KW_V32B, ZN_KW_V22B, ZN_KW_V18, ZN_KW_V22,
                                                                   ZN_KW_V32, ZN_KW_V34, ZN_KW_V90, ZN_KW_V91,
                                                                   ZN_KW_SYNCHISDN});
    // Known modem types are added as single-bit codes. Any other type must be an extension name,
    // and its first character is overwritten with 'X' before it is stored, so names that differ
    // only there are stored alike.
    auto modemType = [&]() {
        switch (s.keyword(kTypes)) {
        case ZN_KW_V32B:
            znMegacoModemDescriptorAddType(m, 1);
            return true;
        case ZN_KW_V22B:
            znMegacoModemDescriptorAddType(m, 2);
            return true;
        case ZN_KW_V18:
            znMegacoModemDescriptorAddType(m, 4);
            return true;
        case ZN_KW_V22:
            znMegacoModemDescriptorAddType(m, 8);
            return true;
        case ZN_KW_V32:
            znMegacoModemDescriptorAddType(m, 16);
            return true;
        case ZN_KW_V34:
            znMegacoModemDescriptorAddType(m, 32);
            return true;
        case ZN_KW_V90:
            znMegacoModemDescriptorAddType(m, 64);
            return true;
        case ZN_KW_V91:
            znMegacoModemDescriptorAddType(m, 128);
            return true;
        case ZN_KW_SYNCHISDN:
            znMegacoModemDescriptorAddType(m, 256);
            return true;
        default: {
            std::string_view ext;
            if (!extensionName(c, &ext)) {
                return false;
            }
            ZnMegacoCText name(ext, c.alloc);
            name.data()[0] = 'X';
            znMegacoModemDescriptorAddOtherType(m, name.c_str());
            return true;
        }
        }
    };
    s.skipLwsp();
    // Two forms are accepted: a bracketed list such as [V18, V34], or '=' followed by a single
    // type.
    if (*s.p == '[') {
        ++s.p;
        s.skipLwsp();
        for (;;) {
            if (!modemType()) {
                return false;
            }
            s.skipLwsp();
            // The list ends at the first item not followed by a comma, and then the ']' is
            // required.
            if (*s.p != ',') {
                break;
            }
            ++s.p;
            s.skipLwsp();
        }
        if (!s.expect(']')) {
            return false;
        }
    } else if (!s.punct('=') || !modemType()) {
        return false;
    }
    // The brace of properties is optional; without it the descriptor holds only its types.
    if (!s.peekOpen()) {
        return true;
    }
    if (!s.enter()) {
        return false;
    }
    // The properties keep their package, as those of the other descriptors,
    // so that they are written back as read.
    bool ok = true;
    do {
        if (!propertyParm(c, [m](ZnMegacoPackageItem* n, ZnMegacoParameterValue* v) {
                znMegacoParameterListSet(znMegacoModemDescriptorGetParameters(m), n, v);
            })) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool muxDescriptor(Ctl& c, ZnMegacoMuxDescriptor* m)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.punct('=')) {
        return false;
    }
    // OTHER marks that no known multiplex keyword matched, and only then is an extension name
    // read.
    ZnMegacoMuxType type = ZN_MEGACOMUXTYPE_OTHER;
    switch (s.keyword(znMegacoKeywords({ZN_KW_H221, ZN_KW_H223, ZN_KW_H226, ZN_KW_V76}))) {
    case ZN_KW_H221:
        type = ZN_MEGACOMUXTYPE_H221;
        break;
    case ZN_KW_H223:
        type = ZN_MEGACOMUXTYPE_H223;
        break;
    case ZN_KW_H226:
        type = ZN_MEGACOMUXTYPE_H226;
        break;
    case ZN_KW_V76:
        type = ZN_MEGACOMUXTYPE_V76;
        break;
    default:
        break;
    }
    std::string_view ext;
    if (type == ZN_MEGACOMUXTYPE_OTHER && !extensionName(c, &ext)) {
        return false;
    }
    // The old descriptor is destroyed only once the type or extension name has been read.
    znMegacoMuxDescriptorDestruct(m);
    if (type == ZN_MEGACOMUXTYPE_OTHER) {
        ZnMegacoCText name(ext, c.alloc);
        name.data()[0] = 'X';
        znMegacoMuxDescriptorConstructOtherA(m, name.c_str(), c.alloc);
    } else {
        znMegacoMuxDescriptorConstructA(m, type, c.alloc);
    }
    // The termination ids follow in a braced list, and each one is copied into the descriptor and
    // then destroyed here.
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        ZnMegacoTerminationId id;
        if (!terminationId(c, &id)) {
            return false;
        }
        znMegacoMuxDescriptorAddTerminationId(m, &id);
        znMegacoTerminationIdDestruct(&id);
    } while (s.nextOrClose(&ok));
    return ok;
}

namespace {

// Declared ahead because requestedEvents, embed and eventsBody call each other for embedded
// events.
bool requestedEvents(Ctl& c, ZnMegacoEventsDescriptor* e, bool second);

// [EQUAL RequestID LBRKT requestedEvent *(COMMA requestedEvent) RBRKT]
bool eventsBody(Ctl& c, ZnMegacoEventsDescriptor* e, bool second)
{
    ZnMegacoScanner& s = c.scan;
    // A bare Events with no '=' only marks the descriptor as set and keeps whatever it already
    // held.
    if (!s.accept('=')) {
        znMegacoEventsDescriptorMarkSet(e);
        return true;
    }
    uint32_t id = 0;
    if (!requestId(c, &id) || !s.open()) {
        return false;
    }
    // The descriptor is rebuilt with the new request id before its events are read.
    znMegacoEventsDescriptorDestruct(e);
    znMegacoEventsDescriptorConstructA(e, id, c.alloc);
    znMegacoEventsDescriptorMarkSet(e);
    return requestedEvents(c, e, second);
}

// Embed { Signals [, Events] } or Embed { Events }; the second level takes
// signals only.
bool embed(Ctl& c, ZnMegacoRequestedEvent* r, bool second)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    // At the second level only Signals is accepted, which caps the nesting. In
    // Events=1{a{Embed{Events=2{b{Embed{Signals{c}}}}}}}, the inner Embed is parsed with second
    // true and so may not hold Events.
    ZnMegacoKeyword k = s.keyword(second ? znMegacoKeywords({ZN_KW_SIGNALS})
                                         : znMegacoKeywords({ZN_KW_SIGNALS, ZN_KW_EVENTS}));
    if (k == ZN_KW_SIGNALS) {
        ZnMegacoSignalsDescriptor sig;
        znMegacoSignalsDescriptorConstructA(&sig, c.alloc);
        // Unlike the other rules, the embedded signals are parsed into a local descriptor. It is
        // handed to r on success and destroyed in both cases.
        const bool ok = signalsDescriptor(c, &sig);
        if (ok) {
            znMegacoRequestedEventSetEmbeddedSignals(r, &sig);
        }
        znMegacoSignalsDescriptorDestruct(&sig);
        if (!ok) {
            return false;
        }
        // After the signals, a comma may introduce Events at the first level only. Otherwise the
        // Embed must close.
        if (second || !s.accept(',')) {
            return s.close();
        }
        k = s.keyword(znMegacoKeywords({ZN_KW_EVENTS}));
        if (k == ZN_KW_NONE) {
            return s.missing(znMegacoKeywordName(ZN_KW_EVENTS));
        }
    }
    // Reached with NONE, when neither keyword matched at first, or with Events.
    if (k != ZN_KW_EVENTS) {
        return s.unexpected();
    }
    ZnMegacoEventsDescriptor events;
    // The id 0 is only a starting value; eventsBody rebuilds the descriptor with the real id when
    // '=' follows.
    znMegacoEventsDescriptorConstructA(&events, 0, c.alloc);
    const bool ok = eventsBody(c, &events, true);
    if (ok) {
        znMegacoRequestedEventSetEmbeddedEvents(r, &events);
    }
    znMegacoEventsDescriptorDestruct(&events);
    return ok && s.close();
}

bool eventDigitMap(Ctl& c, ZnMegacoRequestedEvent* r)
{
    ZnMegacoScanner& s = c.scan;
    // "DM{...}" without the "=" is how some controllers write a value.
    if (!s.accept('=') && !s.peekOpen()) {
        return s.missing(ZnMegacoScanner::charName('='));
    }
    ZnMegacoDigitMapDescriptor dm;
    if (*s.p == '{') {
        if (!s.enter()) {
            return false;
        }
        znMegacoDigitMapDescriptorConstructA(&dm, c.alloc);
        if (!digitMapValue(c, znMegacoDigitMapDescriptorGetDigitMap(&dm)) || !s.close()) {
            // dm was constructed above, so it is destroyed before the failure is returned.
            znMegacoDigitMapDescriptorDestruct(&dm);
            return false;
        }
    } else {
        std::string_view name;
        if (!s.name(&name)) {
            return false;
        }
        // A map given by name carries no body, so an empty digit map is built just to fill the
        // constructor's argument and destroyed after.
        ZnMegacoDigitMap empty;
        znMegacoDigitMapConstructA(&empty, c.alloc);
        const ZnMegacoCText text(name, c.alloc);
        znMegacoDigitMapDescriptorConstructWithMapA(&dm, text.c_str(), &empty, c.alloc);
        znMegacoDigitMapDestruct(&empty);
    }
    znMegacoRequestedEventSetDigitMap(r, &dm);
    znMegacoDigitMapDescriptorDestruct(&dm);
    return true;
}

// requestedEvent *(COMMA requestedEvent) RBRKT, after the opening brace.
bool requestedEvents(Ctl& c, ZnMegacoEventsDescriptor* e, bool second)
{
    ZnMegacoScanner& s = c.scan;
    bool ok = true;
    do {
        PkgdName name;
        if (!pkgdName(c, &name)) {
            return false;
        }
        // Each requested event is appended and constructed before its parameters are read. A later
        // failure leaves it in the vector.
        ZnMegacoRequestedEvent* r = _ZnVectorZnMegacoRequestedEventAllocBack(&e->events);
        znMegacoModelCheckAlloc(r, "requestedEvents");
        {
            ZnMegacoPackageItem item;
            constructName(c, &item, name);
            znMegacoRequestedEventConstructA(r, &item, c.alloc);
            znMegacoPackageItemDestruct(&item);
        }
        if (!s.peekOpen()) {
            // A continue in a do/while jumps to the loop condition, so an event without a brace
            // still moves on through nextOrClose.
            continue;
        }
        if (!s.enter()) {
            return false;
        }
        bool inner = true;
        do {
            switch (s.keyword(kEventParameters, ZN_CONT_SLASH)) {
            case ZN_KW_KEEPACTIVE:
                // KeepActive takes no value; its presence sets the flag.
                znMegacoRequestedEventSetKeepActive(r, 1);
                break;
            case ZN_KW_EMBED:
                if (!embed(c, r, second)) {
                    return false;
                }
                break;
            case ZN_KW_DIGITMAP:
                if (!eventDigitMap(c, r)) {
                    return false;
                }
                break;
            case ZN_KW_STREAM: {
                uint32_t id = 0;
                if (!streamParameter(c, &id)) {
                    return false;
                }
                znMegacoEventSetStreamId(r, id);
                break;
            }
            default:
                if (!eventOther(c, r)) {
                    return false;
                }
                break;
            }
        } while (s.nextOrClose(&inner));
        if (!inner) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool signalRequest(Ctl& c, ZnMegacoSignal* sig)
{
    ZnMegacoScanner& s = c.scan;
    // A signal without a brace keeps the values its constructor gave it.
    if (!s.peekOpen()) {
        return true;
    }
    if (!s.enter()) {
        return false;
    }
    static constexpr ZnMegacoKeywordSet kSigParameters = znMegacoKeywords(
        {ZN_KW_STREAM, ZN_KW_SIGNALTYPE, ZN_KW_DURATION, ZN_KW_NOTIFYCOMPLETION, ZN_KW_KEEPACTIVE});
    bool ok = true;
    do {
        // n is scratch space shared by the stream id and the duration.
        uint32_t n = 0;
        switch (s.keyword(kSigParameters, ZN_CONT_SLASH)) {
        case ZN_KW_STREAM:
            if (!streamParameter(c, &n)) {
                return false;
            }
            znMegacoEventSetStreamId(sig, n);
            break;
        case ZN_KW_SIGNALTYPE:
            if (!s.punct('=')) {
                return false;
            }
            switch (s.keyword(znMegacoKeywords({ZN_KW_ONOFF, ZN_KW_TIMEOUT, ZN_KW_BRIEF}))) {
            case ZN_KW_ONOFF:
                znMegacoSignalSetType(sig, ZN_MEGACOSIGNALTYPE_ONOFF);
                break;
            case ZN_KW_TIMEOUT:
                znMegacoSignalSetType(sig, ZN_MEGACOSIGNALTYPE_TIMEOUT);
                break;
            case ZN_KW_BRIEF:
                znMegacoSignalSetType(sig, ZN_MEGACOSIGNALTYPE_BRIEF);
                break;
            default:
                return s.unexpected();
            }
            break;
        case ZN_KW_DURATION:
            // A duration must lie between 0 and 65535.
            if (!s.punct('=') || !s.bounded(65535, "Integer out of range", &n)) {
                return false;
            }
            znMegacoSignalSetDuration(sig, n);
            break;
        case ZN_KW_NOTIFYCOMPLETION: {
            if (!s.punct('=') || !s.open()) {
                return false;
            }
            static constexpr ZnMegacoKeywordSet kReasons = znMegacoKeywords(
                {ZN_KW_TIMEOUT, ZN_KW_INTBYEVENT, ZN_KW_INTBYSIGDESCR, ZN_KW_OTHERREASON});
            // Each reason sets its own bit. NotifyCompletion={TimeOut, IntByEvent} gives 1|2 = 3,
            // and a repeated reason changes nothing.
            uint32_t reasons = 0;
            bool inner = true;
            do {
                switch (s.keyword(kReasons)) {
                case ZN_KW_TIMEOUT:
                    reasons |= 1;
                    break;
                case ZN_KW_INTBYEVENT:
                    reasons |= 2;
                    break;
                case ZN_KW_INTBYSIGDESCR:
                    reasons |= 4;
                    break;
                case ZN_KW_OTHERREASON:
                    reasons |= 8;
                    break;
                default:
                    return s.unexpected();
                }
            } while (s.nextOrClose(&inner));
            if (!inner) {
                return false;
            }
            znMegacoSignalSetNotifyCompletion(sig, reasons);
            break;
        }
        case ZN_KW_KEEPACTIVE:
            znMegacoSignalSetKeepActive(sig, 1);
            break;
        // Any other parameter is a name and a value, stored under the item name with no package.
        default: {
            std::string_view name;
            ZnMegacoParameterValue v;
            if (!s.name(&name) || !parmValue(c, &v)) {
                return false;
            }
            const ZnMegacoCText item(name, c.alloc);
            znMegacoEventSetParameter(sig, item.c_str(), &v);
            znMegacoParameterValueDestruct(&v);
            break;
        }
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

// Appends a signal named by name and constructs it, so that signalRequest can fill it in place.
// The call aborts through znMegacoModelCheckAlloc when the append fails.
ZnMegacoSignal* newSignal(Ctl& c, _ZnVectorZnMegacoSignal* signals, const PkgdName& name)
{
    ZnMegacoSignal* sig = _ZnVectorZnMegacoSignalAllocBack(signals);
    znMegacoModelCheckAlloc(sig, "signalsDescriptor");
    ZnMegacoPackageItem item;
    constructName(c, &item, name);
    znMegacoSignalConstructA(sig, &item, c.alloc);
    znMegacoPackageItemDestruct(&item);
    return sig;
}

} // namespace

bool eventsDescriptor(Ctl& c, ZnMegacoEventsDescriptor* e)
{
    return eventsBody(c, e, false);
}

bool signalsDescriptor(Ctl& c, ZnMegacoSignalsDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    // The descriptor is marked before any brace is looked at, so a bare Signals and Signals{} both
    // give a set, empty descriptor.
    znMegacoSignalsDescriptorMarkSet(d);
    if (!s.peekOpen()) {
        return true;
    }
    if (!s.enter()) {
        return false;
    }
    // An empty brace pair is accepted here and closes the descriptor.
    if (*s.p == '}') {
        return s.close();
    }
    bool ok = true;
    do {
        // SignalList=id{...} collects its signals into a new list. Any other entry is a single
        // signal of the descriptor itself.
        if (s.keyword(znMegacoKeywords({ZN_KW_SIGNALLIST}), ZN_CONT_SLASH) == ZN_KW_SIGNALLIST) {
            uint32_t id = 0;
            if (!s.punct('=') || !s.bounded(65535, "Integer out of range", &id) || !s.open()) {
                return false;
            }
            ZnMegacoSignalList* list = _ZnVectorZnMegacoSignalListAllocBack(&d->signalLists);
            znMegacoModelCheckAlloc(list, "signalsDescriptor");
            znMegacoSignalListConstructA(list, id, c.alloc);
            bool inner = true;
            do {
                PkgdName name;
                // Because of short-circuiting, newSignal is called only after the name was read.
                if (!pkgdName(c, &name) || !signalRequest(c, newSignal(c, &list->signals, name))) {
                    return false;
                }
            } while (s.nextOrClose(&inner));
            if (!inner) {
                return false;
            }
        } else {
            PkgdName name;
            if (!pkgdName(c, &name) || !signalRequest(c, newSignal(c, &d->signals, name))) {
                return false;
            }
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool digitMapDescriptor(Ctl& c, ZnMegacoDigitMapDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    // Accepted forms: DigitMap=name, DigitMap=name{...}, DigitMap={...} and DigitMap{...}.
    // DigitMap=dm1 sets the name and returns at once, while DigitMap{(0|1)} goes straight to the
    // braced map.
    const bool equal = s.accept('=');
    if (equal && *s.p != '{') {
        std::string_view name;
        if (!s.name(&name)) {
            return false;
        }
        const ZnMegacoCText text(name, c.alloc);
        // A named map keeps its name in d->name, and the assignment's result goes through the
        // allocation check.
        znMegacoModelCheckAlloc(znStringAssign(&d->name, text.c_str()), "digitMapDescriptor");
        if (!s.peekOpen()) {
            return true;
        }
    }
    return s.open() && digitMapValue(c, znMegacoDigitMapDescriptorGetDigitMap(d)) && s.close();
}

bool eventBufferDescriptor(Ctl& c, ZnMegacoEventBufferDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    // Marked before the brace check, as with Signals, so a bare EventBuffer counts as given.
    znMegacoEventBufferDescriptorMarkSet(d);
    if (!s.peekOpen()) {
        return true;
    }
    if (!s.enter()) {
        return false;
    }
    bool ok = true;
    do {
        PkgdName name;
        if (!pkgdName(c, &name)) {
            return false;
        }
        ZnMegacoEvent* e = _ZnVectorZnMegacoEventAllocBack(&d->events);
        znMegacoModelCheckAlloc(e, "eventBufferDescriptor");
        ZnMegacoPackageItem item;
        constructName(c, &item, name);
        znMegacoEventConstructA(e, &item, c.alloc);
        znMegacoPackageItemDestruct(&item);
        // A failing event stays appended with the parameters read so far.
        if (!eventSpecParameters(c, e)) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

namespace {

constexpr ZnMegacoKeywordSet kAuditItems =
    znMegacoKeywords({ZN_KW_MUX, ZN_KW_MODEM, ZN_KW_MEDIA, ZN_KW_SIGNALS, ZN_KW_EVENTBUFFER, ZN_KW_DIGITMAP,
                      ZN_KW_STATISTICS, ZN_KW_EVENTS, ZN_KW_OBSERVEDEVENTS, ZN_KW_PACKAGES});

} // namespace

// Each audit keyword maps to its own bit, and every other keyword maps to 0. Audit{Media, Events}
// gives 4|128 = 132.
uint32_t auditItemBit(ZnMegacoKeyword k)
{
    switch (k) {
    case ZN_KW_MUX:
        return 1;
    case ZN_KW_MODEM:
        return 2;
    case ZN_KW_MEDIA:
        return 4;
    case ZN_KW_SIGNALS:
        return 8;
    case ZN_KW_EVENTBUFFER:
        return 16;
    case ZN_KW_DIGITMAP:
        return 32;
    case ZN_KW_STATISTICS:
        return 64;
    case ZN_KW_EVENTS:
        return 128;
    case ZN_KW_OBSERVEDEVENTS:
        return 256;
    case ZN_KW_PACKAGES:
        return 512;
    default:
        return 0;
    }
}

bool auditDescriptor(Ctl& c, uint32_t* mask)
{
    ZnMegacoScanner& s = c.scan;
    *mask = 0;
    if (!s.open()) {
        return false;
    }
    if (*s.p == '}') {
        return s.close();
    }
    bool ok = true;
    do {
        const ZnMegacoKeyword k = s.keyword(kAuditItems);
        if (k == ZN_KW_NONE) {
            return s.unexpected();
        }
        *mask |= auditItemBit(k);
    } while (s.nextOrClose(&ok));
    return ok;
}

bool observedEventsDescriptor(Ctl& c, ZnMegacoObservedEventsDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    uint32_t id = 0;
    if (!s.punct('=') || !requestId(c, &id) || !s.open()) {
        return false;
    }
    // The descriptor is rebuilt with the request id before any event is read.
    znMegacoObservedEventsDescriptorDestruct(d);
    znMegacoObservedEventsDescriptorConstructA(d, id, c.alloc);
    bool ok = true;
    do {
        ZnMegacoTimeStamp ts;
        // A fresh timestamp for each event. It is filled only when the entry begins with a digit,
        // which then has to be followed by ':'.
        znMegacoTimeStampConstruct(&ts);
        if (znMegacoIs(*s.p, ZN_CC_DIGIT)) {
            if (!timeStamp(c, &ts)) {
                return false;
            }
            s.skipLwsp();
            if (!s.expect(':')) {
                return false;
            }
            s.skipLwsp();
        }
        PkgdName name;
        if (!pkgdName(c, &name)) {
            return false;
        }
        ZnMegacoObservedEvent* e = _ZnVectorZnMegacoObservedEventAllocBack(&d->events);
        znMegacoModelCheckAlloc(e, "observedEventsDescriptor");
        ZnMegacoPackageItem item;
        constructName(c, &item, name);
        znMegacoObservedEventConstructA(e, &item, &ts, c.alloc);
        znMegacoPackageItemDestruct(&item);
        if (!eventSpecParameters(c, e)) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

namespace {

// A ServiceChange Reason: a decimal reason code at the start of the value,
// after optional blanks; the rest of the text is not kept.
bool reasonCode(std::string_view text, uint32_t* code)
{
    // Leading spaces and tabs are skipped and the following digits are read. " 901 Cold Boot"
    // gives 901 and true, while "0", "abc" and a value above UINT32_MAX give false. The check runs
    // after each digit, and v is 64-bit, so it cannot wrap before the limit is tested.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        if (v > UINT32_MAX) {
            return false;
        }
    }
    *code = static_cast<uint32_t>(v);
    return digits > 0 && v != 0;
}

} // namespace

bool serviceChangeDescriptor(Ctl& c, ZnMegacoServiceChangeDescriptor* d, bool reply)
{
    ZnMegacoScanner& s = c.scan;
    static constexpr ZnMegacoKeywordSet kRequestParms =
        znMegacoKeywords({ZN_KW_METHOD, ZN_KW_REASON, ZN_KW_DELAY, ZN_KW_SERVICECHANGEADDRESS, ZN_KW_PROFILE,
                          ZN_KW_MGCIDTOTRY, ZN_KW_VERSION});
    static constexpr ZnMegacoKeywordSet kReplyParms = znMegacoKeywords(
        {ZN_KW_SERVICECHANGEADDRESS, ZN_KW_PROFILE, ZN_KW_MGCIDTOTRY, ZN_KW_VERSION});
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        // A reply accepts only the address, profile, MgcIdToTry and version parameters.
        const ZnMegacoKeyword k = s.keyword(reply ? kReplyParms : kRequestParms);
        if (k == ZN_KW_NONE) {
            // An entry that is not a keyword but starts with a digit is a timestamp. The continue
            // goes to nextOrClose.
            if (znMegacoIs(*s.p, ZN_CC_DIGIT)) {
                ZnMegacoTimeStamp ts;
                if (!timeStamp(c, &ts)) {
                    return false;
                }
                znMegacoServiceChangeDescriptorSetTimeStamp(d, &ts);
                continue;
            }
            // Extension parameters are accepted only in a request.
            if (reply) {
                return s.unexpected();
            }
            std::string_view ext;
            ZnMegacoParameterValue v;
            if (!extensionName(c, &ext) || !parmValue(c, &v)) {
                return false;
            }
            // As with other extension names, the first character is overwritten with 'X' before
            // the name is stored.
            ZnMegacoCText name(ext, c.alloc);
            name.data()[0] = 'X';
            znMegacoServiceChangeDescriptorSetParameter(d, name.c_str(), &v);
            znMegacoParameterValueDestruct(&v);
            continue;
        }
        // Every keyword parameter here is followed by '='.
        if (!s.punct('=')) {
            return false;
        }
        uint32_t n = 0;
        switch (k) {
        case ZN_KW_METHOD: {
            static constexpr ZnMegacoKeywordSet kMethods =
                znMegacoKeywords({ZN_KW_FAILOVER, ZN_KW_FORCED, ZN_KW_GRACEFUL, ZN_KW_RESTART, ZN_KW_DISCONNECTED,
                                  ZN_KW_HANDOFF});
            switch (s.keyword(kMethods)) {
            case ZN_KW_FAILOVER:
                znMegacoServiceChangeDescriptorSetMethod(d, ZN_MEGACOSERVICECHANGEMETHOD_FAILOVER);
                break;
            case ZN_KW_FORCED:
                znMegacoServiceChangeDescriptorSetMethod(d, ZN_MEGACOSERVICECHANGEMETHOD_FORCED);
                break;
            case ZN_KW_GRACEFUL:
                znMegacoServiceChangeDescriptorSetMethod(d, ZN_MEGACOSERVICECHANGEMETHOD_GRACEFUL);
                break;
            case ZN_KW_RESTART:
                znMegacoServiceChangeDescriptorSetMethod(d, ZN_MEGACOSERVICECHANGEMETHOD_RESTART);
                break;
            case ZN_KW_DISCONNECTED:
                znMegacoServiceChangeDescriptorSetMethod(d, ZN_MEGACOSERVICECHANGEMETHOD_DISCONNECTED);
                break;
            case ZN_KW_HANDOFF:
                znMegacoServiceChangeDescriptorSetMethod(d, ZN_MEGACOSERVICECHANGEMETHOD_HANDOFF);
                break;
            default: {
                std::string_view ext;
                if (!extensionName(c, &ext)) {
                    return false;
                }
                ZnMegacoCText name(ext, c.alloc);
                name.data()[0] = 'X';
                znMegacoServiceChangeDescriptorSetOtherMethod(d, name.c_str());
                break;
            }
            }
            break;
        }
        case ZN_KW_REASON: {
            std::string_view text;
            // The whole value is read first, and then only its leading code is kept. A value with
            // no nonzero code is a semantic error.
            if (!s.value(&text)) {
                return false;
            }
            if (!reasonCode(text, &n)) {
                return s.semantic("Bad service change reason");
            }
            znMegacoServiceChangeDescriptorSetReason(d, n);
            break;
        }
        case ZN_KW_DELAY:
            if (!s.integer(&n)) {
                return false;
            }
            znMegacoServiceChangeDescriptorSetDelay(d, n);
            break;
        case ZN_KW_SERVICECHANGEADDRESS: {
            // The address is either a port number or a mid. Either way the exact text between b
            // and the scanner's new position is stored, and the parsed mid is dropped.
            const char* b = s.p;
            if (znMegacoIs(*s.p, ZN_CC_DIGIT)) {
                if (!s.bounded(65535, "Integer out of range", &n)) {
                    return false;
                }
            } else {
                MidText m;
                if (!mid(c, &m)) {
                    return false;
                }
            }
            const ZnMegacoCText text(std::string_view(b, static_cast<size_t>(s.p - b)), c.alloc);
            znMegacoServiceChangeDescriptorSetAddress(d, text.c_str());
            break;
        }
        case ZN_KW_PROFILE: {
            std::string_view name;
            // Written as name/version, with the version limited to 0 to 99.
            if (!s.name(&name) || !s.expect('/') || !s.bounded(99, "Bad version number", &n)) {
                return false;
            }
            const ZnMegacoCText text(name, c.alloc);
            znMegacoServiceChangeDescriptorSetProfile(d, text.c_str());
            znMegacoServiceChangeDescriptorSetProfileVersion(d, n);
            break;
        }
        case ZN_KW_MGCIDTOTRY: {
            MidText m;
            if (!mid(c, &m)) {
                return false;
            }
            ZnMegacoEntityAddress a;
            // The address is built from the parsed mid, handed to the descriptor, and destroyed
            // here.
            constructMid(c, &a, m);
            znMegacoServiceChangeDescriptorSetMgcIdToTry(d, &a);
            znMegacoEntityAddressDestruct(&a);
            break;
        }
        case ZN_KW_VERSION:
            if (!s.bounded(99, "Bad version number", &n)) {
                return false;
            }
            // The version is limited to 0 to 99, so the cast to int32_t keeps its value.
            znMegacoServiceChangeDescriptorSetVersion(d, static_cast<int32_t>(n));
            break;
        default:
            return s.unexpected();
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

bool statisticsDescriptor(Ctl& c, ZnMegacoStatisticsDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        PkgdName name;
        if (!pkgdName(c, &name)) {
            return false;
        }
        std::string_view text;
        // The '=value' part is optional. Without it text stays empty and the statistic is stored
        // with an empty string.
        if (s.accept('=') && !s.value(&text)) {
            return false;
        }
        ZnMegacoPackageItem item;
        constructName(c, &item, name);
        const ZnMegacoCText value(text, c.alloc);
        znMegacoStatisticsDescriptorSet(d, &item, value.c_str());
        znMegacoPackageItemDestruct(&item);
    } while (s.nextOrClose(&ok));
    return ok;
}

bool packagesDescriptor(Ctl& c, ZnMegacoPackagesDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        std::string_view name;
        uint32_t version = 0;
        // Each package is written as name-version, with the version from 0 to 99.
        if (!s.name(&name) || !s.expect('-') || !s.bounded(99, "Bad version number", &version)) {
            return false;
        }
        const ZnMegacoCText text(name, c.alloc);
        znMegacoPackagesDescriptorAddPackage(d, text.c_str(), static_cast<int32_t>(version));
    } while (s.nextOrClose(&ok));
    return ok;
}

bool topologyDescriptor(Ctl& c, ZnMegacoTopologyDescriptor* d)
{
    ZnMegacoScanner& s = c.scan;
    if (!s.open()) {
        return false;
    }
    bool ok = true;
    do {
        ZnMegacoTerminationId from;
        if (!terminationId(c, &from)) {
            return false;
        }
        ZnMegacoTerminationId to;
        // from was already built, so it is destroyed when the comma or the second id fails.
        if (!s.punct(',') || !terminationId(c, &to)) {
            znMegacoTerminationIdDestruct(&from);
            return false;
        }
        uint32_t direction = 0;
        // The third field is required: a missing comma or an unknown direction leaves known false.
        // Both ids are destroyed whatever happens, and only then does the rule fail.
        bool known = s.punct(',');
        if (known) {
            switch (s.keyword(znMegacoKeywords({ZN_KW_BOTHWAY, ZN_KW_ONEWAY, ZN_KW_ISOLATE}))) {
            case ZN_KW_BOTHWAY:
                direction = 0;
                break;
            case ZN_KW_ONEWAY:
                direction = 1;
                break;
            case ZN_KW_ISOLATE:
                direction = 2;
                break;
            default:
                known = s.unexpected();
                break;
            }
        }
        if (known) {
            znMegacoTopologyDescriptorAdd(d, &from, &to, direction);
        }
        znMegacoTerminationIdDestruct(&from);
        znMegacoTerminationIdDestruct(&to);
        if (!known) {
            return false;
        }
    } while (s.nextOrClose(&ok));
    return ok;
}

} // namespace znmegacoparse
