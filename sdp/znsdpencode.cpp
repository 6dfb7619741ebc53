/*
 * Turns a ZnSdpMsg into SDP text on a ZnTextStream. A small Writer wraps the stream calls, and
 * free functions each write one kind of line. znSdpMsgEncode writes the session lines in a fixed
 * order (v, o, s, i, u, e, p, c, b, t with its r lines, z, k, a), then each media description's m,
 * i, c, b, k and a lines. A separator is often written after every item, and the last one is taken
 * back with dropLast. A refused text sets the stream state to -1 but writing carries on, and only
 * the final state decides the result.
 */
#include "sdp/znsdpencode.h"

#include <cstring>

namespace {

class Writer {
public:
    explicit Writer(ZnTextStream* ts) : ts_(ts) {}

    void head(char letter)
    {
        znTextStreamPutChar(ts_, letter);
        znTextStreamPutChar(ts_, '=');
    }
    void put(char c) { znTextStreamPutChar(ts_, c); }
    void blank() { put(' '); }
    void number(uint32_t value) { znTextStreamWriteUint(ts_, value); }
    void endLine() { znTextStreamWriteCrLf(ts_); }
    // Moves back over the last character so that the next write replaces it.
    void dropLast() { znTextStreamAdvance(ts_, -1); }
    void literal(const char* text) { znTextStreamWriteStr(ts_, text); }

    // Outside text, refused when it would break the line structure.
    void text(const char* value)
    {
        if (std::strpbrk(value, "\r\n") != nullptr) {
            znTextStreamSetState(ts_, -1);
            return;
        }
        znTextStreamWriteStr(ts_, value);
    }

    void keyword(ZnSdpKeywordCode code, const ZnString* otherText, ZnSdpKeywordCode otherCode)
    {
        // A code equal to the field's "other" code has no table text, so the text stored beside it
        // is written instead; for example, netType 156 writes netTypeText.
        if (code == otherCode) {
            text(*otherText);
            return;
        }
        // The flag is not read: for a code outside 101-154 the empty table text is written.
        int error = 0;
        literal(znSdpKeywordText(code, &error));
    }

    void unit(ZnSdpKeywordCode code)
    {
        // Seconds are written as a bare number, so 30 seconds gives "30" while 2 hours gives "2h".
        if (code != znSdpKwSeconds) {
            int error = 0;
            literal(znSdpKeywordText(code, &error));
        }
    }

    void typedTime(const ZnSdpTypedTime* t)
    {
        number(t->value);
        unit(t->unit);
    }

    ZnTextStream* stream() const { return ts_; }

private:
    ZnTextStream* ts_;
};

void writeConnection(Writer& w, const ZnSdpConnection* c)
{
    w.head('c');
    w.keyword(c->netType, &c->netTypeText, znSdpKwOtherNetType);
    w.blank();
    w.keyword(c->addrType, &c->addrTypeText, znSdpKwOtherAddrType);
    w.blank();
    w.text(c->address);
    if (c->ttl != -1) {
        w.put('/');
        w.number(static_cast<uint32_t>(c->ttl));
        if (c->numOfAddresses != 1) {
            w.put('/');
            w.number(c->numOfAddresses);
        }
    }
    w.endLine();
}

void writeBandwidth(Writer& w, const ZnSdpBandwidth* b)
{
    w.head('b');
    w.text(b->modifier);
    w.put(':');
    w.number(b->value);
    w.endLine();
}

void writeKey(Writer& w, const ZnSdpKey* k)
{
    w.head('k');
    w.keyword(k->method, &k->methodText, znSdpKwOtherKeyMethod);
    if (znStringLength(k->data) != 0) {
        w.put(':');
        w.text(k->data);
    }
    w.endLine();
}

void writeInformation(Writer& w, const ZnSdpCommonFields* f)
{
    if (znStringLength(f->information) != 0) {
        w.head('i');
        w.text(f->information);
        w.endLine();
    }
}

// Attributes, rtpmaps and the send mode of a block.
void writeAttributes(Writer& w, const ZnSdpCommonFields* f)
{
    znSdpListForEach(&f->attributes, [&](const ZnSdpAttribute* a) {
        w.head('a');
        w.text(a->name);
        if (znStringLength(a->value) != 0) {
            w.put(':');
            w.text(a->value);
        }
        w.endLine();
    });
    znSdpListForEach(&f->rtpMaps, [&](const ZnSdpRtpMap* r) {
        w.head('a');
        w.literal("rtpmap:");
        w.number(r->payload);
        w.blank();
        w.text(r->encodingName);
        w.put('/');
        w.number(r->clockRate);
        if (znStringLength(r->encodingParameters) != 0) {
            w.put('/');
            w.text(r->encodingParameters);
        }
        w.endLine();
    });
    // Send mode 0 means none and writes no line; any other code is written as its table text, such
    // as "a=sendonly".
    if (f->sendMode != 0) {
        w.head('a');
        int error = 0;
        w.literal(znSdpKeywordText(f->sendMode, &error));
        w.endLine();
    }
}

void writeMediaLine(Writer& w, const ZnSdpMediaDescr* m)
{
    w.head('m');
    // The network-access-server form skips port, protocol and formats and writes "m=nas/" followed
    // by its text or "none".
    if (m->mediaType == znSdpKwNas) {
        w.literal("nas/");
        if (znStringLength(m->nasText) != 0) {
            w.text(m->nasText);
        } else {
            w.literal("none");
        }
        w.endLine();
        return;
    }
    w.keyword(m->mediaType, &m->otherMediaType, znSdpKwOtherMediaType);
    w.blank();
    // With port None nothing is written for the port, not even its trailing blank, so the protocol
    // follows the media type directly.
    if (m->port != znSdpPortNone) {
        if (m->port == znSdpPortAny) {
            w.put('$');
        } else if (m->port == znSdpPortNotGiven) {
            w.put('-');
        } else if (m->port >= 0) {
            w.number(static_cast<uint32_t>(m->port));
        } else if (m->port == znSdpPortVcId) {
            // Each part writes TYPE-value/ and i counts the parts. Two parts, VPI 1 and VCI 32,
            // give "VPI-1/VCI-32/" before the last slash is dropped. With no parts nothing is
            // written and nothing is dropped.
            uint32_t i = 0;
            znSdpListForEach(&m->vcIdValues, [&](const ZnString* value) {
                int error = 0;
                w.literal(znSdpKeywordText(m->vcIdTypes[i++], &error));
                w.put('-');
                w.text(*value);
                w.put('/');
            });
            if (i > 0) {
                w.dropLast();
            }
        }
        // A port count of 0 means none: port 49170 with 2 ports gives "49170/2".
        if (m->numOfPorts != 0) {
            w.put('/');
            w.number(m->numOfPorts);
        }
        w.blank();
    }
    w.keyword(m->protocol, &m->otherProtocol, znSdpKwOtherProtocol);
    w.blank();
    znSdpListForEach(&m->formats, [&](const ZnString* format) {
        w.text(*format);
        w.blank();
    });
    // Removes the blank after the last format or, when there are no formats, the blank after the
    // protocol.
    w.dropLast();
    w.endLine();
}

void writeMedia(Writer& w, const ZnSdpMediaDescr* m)
{
    writeMediaLine(w, m);
    writeInformation(w, &m->common);
    if (m->common.connection != nullptr) {
        writeConnection(w, m->common.connection);
    }
    if (m->common.bandwidth != nullptr) {
        writeBandwidth(w, m->common.bandwidth);
    }
    if (m->common.key != nullptr) {
        writeKey(w, m->common.key);
    }
    writeAttributes(w, &m->common);
}

void writeOrigin(Writer& w, const ZnSdpOrigin* o)
{
    w.head('o');
    w.text(o->userName);
    w.blank();
    w.text(o->sessionId);
    w.blank();
    w.text(o->version);
    w.blank();
    w.keyword(o->netType, &o->netTypeText, znSdpKwOtherNetType);
    w.blank();
    w.keyword(o->addrType, &o->addrTypeText, znSdpKwOtherAddrType);
    w.blank();
    w.text(o->address);
    w.endLine();
}

void writeTimes(Writer& w, const ZnSdpMsg* msg)
{
    // Each t= line is followed by its own r= lines, so repeats stay grouped under their session
    // time.
    znSdpListForEach(&msg->sessionTimes, [&](const ZnSdpSessionTime* t) {
        w.head('t');
        w.number(t->start);
        w.blank();
        w.number(t->stop);
        w.endLine();
        znSdpListForEach(&t->repeatIntervals, [&](const ZnSdpRepeatInterval* r) {
            w.head('r');
            w.typedTime(&r->interval);
            w.blank();
            w.typedTime(&r->duration);
            w.blank();
            znSdpListForEach(&r->offsets, [&](const ZnSdpTypedTime* offset) {
                w.typedTime(offset);
                w.blank();
            });
            // Drops the blank after the last offset, or after the duration when there are no
            // offsets.
            w.dropLast();
            w.endLine();
        });
    });
    // With no adjustments the z= head is never written; otherwise the dropLast below would take
    // back its '='.
    if (msg->zoneAdjustments.size == 0) {
        return;
    }
    w.head('z');
    znSdpListForEach(&msg->zoneAdjustments, [&](const ZnSdpTimeZoneAdjust* z) {
        w.number(z->time);
        w.blank();
        // The magnitude is taken in unsigned arithmetic: offset -3600 casts to 2^32 - 3600, and 0u
        // minus that gives 3600, which is written after '-' as "-3600". This also works for the
        // most negative int32.
        uint32_t magnitude = static_cast<uint32_t>(z->offset);
        if (z->offset < 0) {
            w.put('-');
            magnitude = 0u - magnitude;
        }
        w.number(magnitude);
        w.unit(z->offsetUnit);
        w.blank();
    });
    w.dropLast();
    w.endLine();
}

} // namespace

int znSdpMsgEncode(const ZnSdpMsg* msg, ZnTextStream* ts)
{
    Writer w(ts);
    w.head('v');
    w.text(msg->version);
    w.endLine();
    if (msg->origin != nullptr) {
        writeOrigin(w, msg->origin);
    }
    if (znStringLength(msg->sessionName) != 0) {
        w.head('s');
        w.text(msg->sessionName);
        w.endLine();
    }
    writeInformation(w, &msg->common);
    if (znStringLength(msg->uri) != 0) {
        w.head('u');
        w.text(msg->uri);
        w.endLine();
    }
    znSdpListForEach(&msg->emails, [&](const ZnSdpEmail* e) {
        w.head('e');
        w.text(e->address);
        if (znStringLength(e->text) != 0) {
            w.put('(');
            w.text(e->text);
            w.put(')');
        }
        w.endLine();
    });
    znSdpListForEach(&msg->phones, [&](const ZnSdpPhone* p) {
        w.head('p');
        w.text(p->number);
        if (znStringLength(p->text) != 0) {
            w.put('(');
            w.text(p->text);
            w.put(')');
        }
        w.endLine();
    });
    if (msg->common.connection != nullptr) {
        writeConnection(w, msg->common.connection);
    }
    if (msg->common.bandwidth != nullptr) {
        writeBandwidth(w, msg->common.bandwidth);
    }
    writeTimes(w, msg);
    if (msg->common.key != nullptr) {
        writeKey(w, msg->common.key);
    }
    writeAttributes(w, &msg->common);
    znSdpListForEach(&msg->mediaDescriptions, [&](const ZnSdpMediaDescr* m) { writeMedia(w, m); });
    // The NUL is written and then stepped back over, so it ends the text in the buffer while the
    // stream length excludes it and a later write lands on it.
    znTextStreamWriteNul(ts);
    znTextStreamAdvance(ts, -1);
    // Returns 1 only when nothing along the way set the stream state, for example a text holding
    // CR or LF.
    return znTextStreamGetState(ts) == 0 ? 1 : 0;
}

char* znSdpMsgEncodeToBuffer(const ZnSdpMsg* msg, char* buffer, uint32_t size, int32_t* state)
{
    ZnTextStream ts;
    // The stream writes into the caller's buffer and size; its state and length are read before it
    // is destructed.
    znTextStreamConstructBuffer(&ts, size, buffer);
    znSdpMsgEncode(msg, &ts);
    *state = znTextStreamGetState(&ts);
    // The end is the buffer plus the stream length, which excludes the closing NUL.
    char* end = buffer + znTextStreamGetLength(&ts);
    znTextStreamDestruct(&ts);
    return end;
}
